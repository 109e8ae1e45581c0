#include "app/early_start.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "app/commands/open_file.h"
#include "app/commands/open_job.h"
#include "doc/program_module.h"
#include "io/audio_loader.h"
#include "io/path_names.h"
#include "project/utf8_text.h"
#include "update/install_start.h"

namespace korvane {

void hold_program_files() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  hold_program_modules(ec ? open_program_modules({}) : open_whole_install(program, kProgramVersion));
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
                                      Summarise summarise, std::function<void()> before_read) {
  if (args.size() < 2 || !opens_as_audio(args[1])) return services;
  // The read keeps a pool of its own: the window makes its own at once
  // rather than wait for the read, which may take seconds or never end.
  struct Early {
    ThreadPool pool;
    std::string path;
    std::optional<AudioOpenRead> read;
    std::shared_ptr<PeakSummaries> summaries;
    uint64_t summarised_generation = 0;
    std::promise<void> finished;
    std::shared_future<void> done = finished.get_future().share();
    std::atomic<bool> given_up{false};  // the open it was read for was given up
  };
  auto early = std::make_shared<Early>();
  early->path = args[1];
  // Let go at once: a read that never ends must not hold the program's end.
  std::thread([early, summarise, before_read = std::move(before_read)] {
    Early& e = *early;
    if (before_read) before_read();
    e.read.emplace(read_audio_to_open(e.path, &e.pool, summarise != nullptr, keep_while_wanted(e.given_up)));
    if (summarise && e.read->read.doc) {
      e.summaries = summarise(e.read->read.doc.value(), std::move(e.read->read.block_peaks), e.pool);
      e.summarised_generation = e.read->read.doc.value().audio_generation;
    }
    e.finished.set_value();
  }).detach();
  // The file named is opened as any open is, its reading already under way.
  services.open_file = [early, open = services.open_file](AppState& app, const std::string& path) {
    if (path != early->path) {
      if (open) open(app, path);
      return;
    }
    const std::optional<std::string> name = path_file_name(path);
    OpenWork work = [early, path](const std::atomic<bool>& given_up) -> OpenApply {
      // Escape before the read ends stops it within a block.
      while (early->done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (given_up.load()) {
          early->given_up = true;
          return {};
        }
      }
      if (!early->read) return {};
      // Taken out of the early read: an open given up frees it with its job.
      auto read = std::make_shared<AudioOpenRead>(std::move(*early->read));
      early->read.reset();
      return [read, path, summaries = std::move(early->summaries), generation = early->summarised_generation](
                 AppState& app) mutable {
        open_read_audio(app, path, std::move(*read));
        if (summaries && app.doc->audio_generation == generation) app.peak_cache.summaries = std::move(summaries);
      };
    };
    start_open_job(app, {path, name ? utf8_lossy(*name) : path, {}, std::move(work)});
  };
  return services;
}

}  // namespace korvane
