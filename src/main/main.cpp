// Program entry: every window is a process of its own. Main places the new
// window beside the newest window of the program that reports a position,
// describes it to the shell and hands over the creator of its state; the
// shell then owns the thread until the window closes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/create_app.h"
#include "app/early_start.h"
#include "window/mini_window.h"
#include "ui/imgui/audio_settings_panel.h"
#include "ui/imgui/dialog_windows.h"
#include "ui/imgui/toolkit_chrome.h"
#include "window/window_panels.h"
#include "ui/peak_summary.h"
#include "ui/theme_visuals.h"
#include "app/window_placement.h"
#include "doc/fresh_audio.h"
#include "menu/imgui/popup_menu.h"
#include "link/link_registry.h"
#include "platform/first_paint.h"
#include "platform/gl_driver_preload.h"
#include "platform/gtk_file_dialogs.h"
#include "platform/memory_room.h"
#include "platform/sdl_shell.h"
#include "platform/window_icon.h"

int main(int argc, char** argv) {
  // A file chooser of this window: its own process, nothing of the window.
  if (argc >= 2 && argv[1] == korvane::kFileChooserArgument) return korvane::run_file_chooser_process(argc, argv);
  using namespace korvane;
  try {
    hold_program_files();
    // Large fresh audio memory is made only within what the system (its
    // swap too) and the window's cgroup leave: past them the kernel kills
    // the window instead of refusing the memory.
    set_fresh_room([] { return memory_room("/", true); });
    auto pid = static_cast<uint32_t>(getpid());
    PlacementRequest placement = choose_placement(list_linked_windows(pid));
    WindowDescription desc = window_description(placement, window_icon());

    ShellOptions options;
    // For start-up measurements: close once the first frame is on screen
    // (with a file named, the first one that shows it opened; with "paint",
    // the first one drawn at all).
    const char* exit_env = std::getenv("KORVANE_EXIT_AFTER_FIRST_FRAME");
    options.exit_after_first_paint = exit_env && std::strcmp(exit_env, "paint") == 0;
    options.exit_after_first_frame = options.exit_after_first_paint || (exit_env && std::strcmp(exit_env, "1") == 0);
    options.visuals = window_theme_visuals();
    options.paint_over_toolkit = paint_toolkit_chrome;
    // For tests of a slow machine: every frame lasts at least this many ms.
    if (const char* slow = std::getenv("KORVANE_MIN_FRAME_MS")) options.min_frame_time = std::chrono::milliseconds(std::atoi(slow));
    // For tests of an idle window: tells each frame drawn.
    const char* frames_env = std::getenv("KORVANE_REPORT_DRAWN_FRAMES");
    options.report_drawn_frames = frames_env && std::strcmp(frames_env, "1") == 0;
    // For tests of the fonts: tells when texts are drawn with "?" or boxes.
    const char* glyphs_env = std::getenv("KORVANE_REPORT_FALLBACK_GLYPHS");
    options.report_fallback_glyphs = glyphs_env && std::strcmp(glyphs_env, "1") == 0;

    std::vector<std::string> args(argv, argv + argc);
    // The audio devices answer, and a file named on the command line is
    // read, while the window system starts. The read's threads are made
    // first (no thread starts while the GL driver loads), then wait for the
    // driver: its loading maps and protects memory hundreds of times, each
    // waiting for the page faults of every running thread of the process,
    // and the read's fresh memory is nothing but page faults. Where most
    // cores are taken they wait for the window's first frame on screen too
    // (its name and "Opening…"): the read's threads would hold the cores the
    // window's thread needs and leave it black for seconds. A window that
    // never paints lets the read start anyway.
    const CreationServices services =
        with_file_read_early(with_audio_started_early(default_creation_services()), args, summarise_channels,
                             [] {
                               wait_for_gl_driver(std::chrono::milliseconds(300));
                               wait_for_first_paint_if_busy(std::chrono::milliseconds(2000));
                             });
    auto error = run_sdl_shell(
        desc,
        [&](CreationContext& ctx) -> std::unique_ptr<ShellApp> {
          auto app = create_app(ctx, placement, args, services);
          app->draw_panels = imgui_window_panels();
          app->draw_mini = imgui_mini_view();
          app->draw_dialog = imgui_dialogs();
          app->draw_record_options = imgui_record_options();
          app->show_open_menu = imgui_open_menu();
          // For tests of the window: what it shows, as it changes.
          if (const char* report = std::getenv("KORVANE_REPORT_STATE"); report && std::strcmp(report, "1") == 0)
            app->report_state = [](const std::string& line) { std::fprintf(stderr, "state: %s\n", line.c_str()); };
          return std::make_unique<AppWindow>(std::move(app));
        },
        options);
    if (error) {
      std::fprintf(stderr, "Error: %s\n", error->c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
}
