// Commands through the window's path (dispatch_queue, each in the failure
// boundary) together with the window frame that follows them, on an hour of
// stereo 48 kHz in a whole window (window_frame_bench.h), undo for large
// samples on, the engine holding the document:
// - undo_through_window_hour_with_frame, redo_through_window_hour_with_frame:
//   Undo and Redo of a Normalize and the next frame, against the same frame
//   with nothing changed;
// - properties_ok_text_only_hour: Sample properties -> OK with a changed
//   title and the next frame, against Add marker and the next frame
//   (figure: the fresh memory the OK faulted in, in MB).
// Each side takes turns with the other, timed by the processor time of the
// window's thread; the medians are compared.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/failure_boundary.h"
#include "app/dialogs/document_dialogs.h"
#include "hour_window.h"
#include "menu/imgui/popup_menu.h"
#include "window/window_panels.h"
#include "ratio_main.h"
#include "window_frame_bench.h"
#include "window_queue.h"

namespace korvane {
namespace {

// Memory this process has faulted in so far (minor page faults), in MB.
double faulted_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Window {
  bench::WindowFrames frames{"undo-frame"};
  bench::WindowQueue queue;
  Window() {
    std::unique_ptr<AppState> hour(new_hour_window());
    AppState& app = frames.app;
    app.draw_panels = imgui_window_panels();
    app.show_open_menu = imgui_open_menu();
    app.doc = hour->doc;
    app.undo_large = true;
    publish_document_to_engine(app.shared(), app.doc);
    publish_document_to_engine(hour->shared(), std::make_shared<SampleDoc>());
    app.view_start = 0;
    app.view_len = static_cast<double>(kHourFrames);
    for (int i = 0; i < 3; ++i) frames.frame();
  }
  // A command and the frame after it, in seconds of this thread.
  double command_and_frame(const std::function<void()>& command) {
    const double t0 = bench::thread_seconds();
    command();
    frames.frame();
    return bench::thread_seconds() - t0;
  }
  double still_frame() {
    return command_and_frame([] {});
  }
};

Window& window() {
  static Window* w = new Window;
  return *w;
}

struct Times {
  double undo = 0, redo = 0, still = 0;
};

const Times& undo_redo() {
  static const Times t = [] {
    Window& w = window();
    w.queue.run(w.frames.app, CommandKind::Normalize);
    w.frames.frame();  // the normalized audio's summaries, made once
    std::vector<double> undos, redos, stills;
    for (int turn = 0; turn < 12; ++turn) {
      undos.push_back(w.command_and_frame([&] { w.queue.run(w.frames.app, CommandKind::Undo); }));
      stills.push_back(w.still_frame());
      redos.push_back(w.command_and_frame([&] { w.queue.run(w.frames.app, CommandKind::Redo); }));
      stills.push_back(w.still_frame());
    }
    return Times{median(undos), median(redos), median(stills)};
  }();
  return t;
}

struct PropertiesTimes {
  double ok = 0, add_marker = 0;
};

const PropertiesTimes& properties() {
  static const PropertiesTimes t = [] {
    Window& w = window();
    AppState& app = w.frames.app;
    std::vector<double> oks, marks;
    double fresh = 0;
    for (int turn = 0; turn < 12; ++turn) {
      const SampleDoc& d = *app.doc;
      const Dialog::SampleProperties props{"Title " + std::to_string(turn), d.comments, d.filename, d.rate,
                                           d.beats, app.bpm, false, d.tempo_synced};
      const double mb = faulted_mb();
      oks.push_back(w.command_and_frame(
          [&] { run_guarded(app, "change the sample's properties", [&] { accept_sample_properties(app, props); }); }));
      if (turn > 0) fresh = std::max(fresh, faulted_mb() - mb);
      if (app.doc->title != props.title) std::abort();
      app.shared().position = static_cast<double>(turn + 1) * 48'000.0;
      marks.push_back(w.command_and_frame([&] { w.queue.run(app, CommandKind::AddMarker); }));
    }
    report_figure("properties_ok_text_only_hour_fresh_mb", fresh);
    return PropertiesTimes{median(oks), median(marks)};
  }();
  return t;
}

void report(benchmark::State& state, double seconds) {
  for (auto _ : state) state.SetIterationTime(seconds);
}
void undo_ours(benchmark::State& s) { report(s, undo_redo().undo); }
void undo_base(benchmark::State& s) { report(s, undo_redo().still); }
void redo_ours(benchmark::State& s) { report(s, undo_redo().redo); }
void redo_base(benchmark::State& s) { report(s, undo_redo().still); }
void props_ours(benchmark::State& s) { report(s, properties().ok); }
void props_base(benchmark::State& s) { report(s, properties().add_marker); }

#define KORVANE_PAIR(fn, name) \
  BENCHMARK(fn)->Name(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond)
KORVANE_PAIR(undo_ours, "undo_through_window_hour_with_frame/ours");
KORVANE_PAIR(undo_base, "undo_through_window_hour_with_frame/base");
KORVANE_PAIR(redo_ours, "redo_through_window_hour_with_frame/ours");
KORVANE_PAIR(redo_base, "redo_through_window_hour_with_frame/base");
KORVANE_PAIR(props_ours, "properties_ok_text_only_hour/ours");
KORVANE_PAIR(props_base, "properties_ok_text_only_hour/base");

}  // namespace
}  // namespace korvane
