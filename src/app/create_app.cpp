#include "app/create_app.h"

#include <unistd.h>

#include "app/commands/open_file.h"
#include "engine/audio_devices.h"
#include "platform/gtk_file_dialogs.h"
#include "prefs/prefs_apply.h"
#include "project/recent_files.h"
#include "update/version_check.h"

namespace korvane {

CreationServices default_creation_services() {
  CreationServices s;
  s.open_output = [](AudioEngine& engine) { open_output_stream(engine); };
  s.input_device_names = [] { return list_input_device_names(); };
  s.recent_files = [] { return load_recent_files(recent_files_path()); };
  s.start_link = [](uint32_t pid, std::function<void()> wake) {
    return LinkEndpoint::start(pid, registry_folder(), std::move(wake));
  };
  s.load_prefs = [](AppState& app) { load_prefs(app); };
  s.open_file = [](AppState& app, const std::string& path) { open_file(app, path); };
  s.open_in_background = true;
  s.file_dialogs = [] { return make_gtk_file_dialogs(); };
  s.clock = steady_clock_source();
  s.pid = static_cast<uint32_t>(getpid());
  s.update_setup = [] {
    UpdateSetup u;
    u.site = default_update_site();
    std::error_code ec;
    u.program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return u;
  };
  return s;
}

std::unique_ptr<AppState> create_app(CreationContext& ctx, const PlacementRequest& placement,
                                     const std::vector<std::string>& args, const CreationServices& services) {
  auto clock = services.clock ? services.clock : steady_clock_source();

  // GUI context: the listener wakes the loop through it.
  std::function<void()> wake = ctx.waker();
  ctx.install_fonts();
  ctx.set_zoom(kGuiZoom);
  bool dark = ctx.system_dark();

  // The engine starts with its own copy of the first document and the
  // 120 BPM tempo map; then the output opens.
  AudioEngine engine = services.take_engine ? services.take_engine() : AudioEngine();
  if (!services.take_engine && services.open_output) services.open_output(engine);

  // The window's own first document, separate from the engine's.
  DocPtr doc = std::make_shared<SampleDoc>(new_sample_doc());

  std::vector<std::string> input_names;
  if (services.input_device_names) input_names = services.input_device_names();

  Moment created = clock->now();

  std::vector<std::string> recent;
  if (services.recent_files) recent = services.recent_files();
  if (recent.size() > 10) recent.resize(10);

  std::unique_ptr<LinkEndpoint> link;
  if (services.start_link) link = services.start_link(services.pid, wake);

  // A pool comes from a file still being read early: its wait is where the
  // shell prepares the first frame's drawing.
  std::unique_ptr<ThreadPool> pool;
  if (services.thread_pool) {
    ctx.prepare_drawing();
    pool = services.thread_pool();
  }
  auto app = std::make_unique<AppState>(AppParts{clock, std::move(engine), std::move(doc), created, std::move(pool)});
  app->dark = dark;
  app->input_device_names = std::move(input_names);
  app->recent_files = std::move(recent);
  app->link = std::move(link);
  if (services.update_setup) app->update_status = std::make_shared<UpdateWorker>(services.update_setup(), wake);
  app->wake = std::move(wake);
  app->open_in_background = services.open_in_background;
  if (services.file_dialogs) app->file_dialogs = services.file_dialogs();

  // Preferences go over the defaults, before the engine sees the document.
  if (services.load_prefs) services.load_prefs(*app);
  publish_document_to_engine(app->shared(), app->doc);

  if (args.size() > 1 && services.open_file) services.open_file(*app, args[1]);

  if (app->engine.output_error) set_status(*app, *app->engine.output_error);
  app->placed = placement.placed == 1;
  return app;
}

}  // namespace korvane
