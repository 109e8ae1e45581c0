#include "app/early_start.h"

#include <filesystem>
#include <future>
#include <optional>

#include "app/commands/open_file.h"
#include "doc/program_module.h"
#include "io/audio_loader.h"
#include "update/install_switch.h"

namespace korvane {

void hold_program_files() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) settle_interrupted_install(program);
  hold_program_modules();
}

CreationServices with_audio_started_early(CreationServices services) {
  struct Found {
    AudioEngine engine;
    std::vector<std::string> input_names;
  };
  auto started = std::make_shared<std::shared_future<std::shared_ptr<Found>>>(
      std::async(std::launch::async, [open = services.open_output, names = services.input_device_names] {
        auto found = std::make_shared<Found>();
        if (open) open(found->engine);
        if (names) found->input_names = names();
        return found;
      }).share());
  // Taken over whole: a second engine made only to be replaced would fill
  // its rings once more on the way to the first frame.
  services.take_engine = [started] { return std::move(started->get()->engine); };
  services.input_device_names = [started] { return std::move(started->get()->input_names); };
  return services;
}

CreationServices with_file_read_early(CreationServices services, const std::vector<std::string>& args,
                                      Summarise summarise) {
  if (args.size() < 2 || !opens_as_audio(args[1])) return services;
  struct Early {
    std::unique_ptr<ThreadPool> pool = std::make_unique<ThreadPool>();
    std::string path;
    std::optional<AudioFileRead> read;
    std::shared_ptr<PeakSummaries> summaries;
    uint64_t summarised_generation = 0;
    std::future<void> done;  // last: the reading ends before anything else goes
  };
  auto early = std::make_shared<Early>();
  early->path = args[1];
  early->done = std::async(std::launch::async, [e = early.get(), pool = early->pool.get(), summarise] {
    e->read.emplace(read_audio_file(e->path, pool, summarise != nullptr));
    if (summarise && e->read->doc) {
      e->summaries = summarise(e->read->doc.value(), std::move(e->read->block_peaks), *pool);
      e->summarised_generation = e->read->doc.value().audio_generation;
    }
  });
  // The pool goes to the window once nothing runs on it any more.
  services.thread_pool = [early] {
    early->done.wait();
    return std::move(early->pool);
  };
  services.open_file = [early, open = services.open_file](AppState& app, const std::string& path) {
    early->done.wait();
    if (path != early->path || !early->read) {
      if (open) open(app, path);
      return;
    }
    AudioFileRead read = std::move(*early->read);
    early->read.reset();
    open_read_audio(app, path, std::move(read));
    if (early->summaries && app.doc->audio_generation == early->summarised_generation)
      app.peak_cache.summaries = std::move(early->summaries);
  };
  return services;
}

}  // namespace korvane
