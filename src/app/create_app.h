#pragma once
// Window creation: builds the window's state in a fixed order — GUI
// context, fonts, zoom, theme, audio engine and output, first document,
// device names, recent files, link, defaults, preferences, document to the
// engine, a file from the command line, the output error on the status
// line. Nothing here keeps the window from opening: every step that fails
// falls back to a working default.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// Where main decided the window opens. Creation keeps only `placed`.
struct PlacementRequest {
  uint32_t placed = 0;  // 1 when the position was chosen next to another window
  float x = 0.0f;
  float y = 0.0f;
};

// The services creation calls, replaceable in tests.
struct CreationServices {
  // An engine already made elsewhere (its output opened); without it the
  // engine is made here and `open_output` opens its output.
  std::function<AudioEngine()> take_engine;
  std::function<void(AudioEngine&)> open_output;
  std::function<std::vector<std::string>()> input_device_names;
  std::function<std::vector<std::string>()> recent_files;
  // The link endpoint for `pid`, or null when it cannot be set up.
  std::function<std::unique_ptr<LinkEndpoint>(uint32_t pid, std::function<void()> wake)> start_link;
  std::function<void(AppState&)> load_prefs;
  std::function<void(AppState&, const std::string& path)> open_file;
  // Whether the window reads the files it opens off its own thread
  // (AppState::open_in_background); a real window's do.
  bool open_in_background = false;
  std::function<std::unique_ptr<FileDialogs>()> file_dialogs;
  // The window's thread pool; none: the window makes its own.
  std::function<std::unique_ptr<ThreadPool>()> thread_pool;
  std::shared_ptr<const MonotonicClock> clock;
  uint32_t pid = 0;
  // The update site and the program file (resolved once, at start).
  std::function<UpdateSetup()> update_setup;
};

// The services of a real window of this process.
CreationServices default_creation_services();

// `args` is the command line with the program path first; the first
// argument after it is opened, further ones are ignored.
std::unique_ptr<AppState> create_app(CreationContext& ctx, const PlacementRequest& placement,
                                     const std::vector<std::string>& args, const CreationServices& services);

}  // namespace korvane
