// Marks edits right after opening a file, the way the window runs them: the
// file opened through the command queue (the engine holds the document, the
// spare buffers as opening leaves them, default settings), then
// - add_marker_hour_vs_minute: M through the command queue;
// - marker_drag_start_hour_vs_minute: the press on a marker and the frame in
//   which its drag starts, through the pointer record and the canvas;
// each on one hour of stereo 48 kHz audio against the same on one minute. A
// marks edit shares the audio with the undo entry, so the hour should cost
// what the minute costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/command_gui.h"
#include "app/commands/edit_frame.h"
#include "app/dispatcher.h"
#include "hour_window.h"
#include "io/wav_writer.h"
#include "ratio_main.h"
#include "ui/canvas_pointer.h"
#include "ui/pointer_frame.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kMinuteFrames = uint64_t{kRate} * 60;
constexpr UiRect kLanes{58, 22, 1058, 382};
constexpr UiRect kRuler{58, 0, 1058, 22};
constexpr Modifiers kAlt{.alt = true};
constexpr float kMarkerX = 558;  // the middle of the lanes
constexpr int kTurns = 5;

class NullGui final : public CommandGui {
 public:
  void set_clipboard_text(const std::string&) override {}
  void close_window() override {}
  void set_always_on_top(bool) override {}
  const WindowFacts& window_facts() const override { return facts_; }
  void unmaximize() override {}
  void set_min_inner_size(Vec2) override {}
  void set_inner_size(Vec2) override {}
  void set_outer_position(Vec2) override {}
  void request_redraw() override {}
  FileDialogs& file_dialogs() override { return dialogs_; }

 private:
  WindowFacts facts_;
  NoFileDialogs dialogs_;
};

class NoText : public TextMeasurer {
 public:
  Pt measure(std::string_view, float, FontFace) const override { return {}; }
};

void run_queued(AppState& app, NullGui& gui, Command c) {
  CommandQueue queue{std::move(c)};
  dispatch_queue(app, queue, gui);
  collect_engine_leftovers(app);  // as every frame of the window does
}

// The two files, written once: an hour and a minute of stereo, 16-bit.
struct Files {
  fs::path dir;
  std::string hour, minute;
  bool written = false;
  Files() {
    char tmpl[] = "/tmp/korvane-bench-marks-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir = tmpl;
    hour = (dir / "hour.wav").string();
    minute = (dir / "minute.wav").string();
    ChannelBuffers audio = ChannelBuffers(2, std::vector<float>(kMinuteFrames, 0.25f));
    written = !write_wav(minute, kRate, audio, 16, false);
    std::unique_ptr<AppState> source(new_hour_window());
    written = written && !write_wav(hour, kRate, source->doc->channels, 16, false);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Files& files() {
  static const Files f;
  return f;
}

// The canvas's pointer handling fed with one frame of events each call.
struct Pointer {
  PointerTracker tracker;
  NoText measurer;
  void frame(AppState& app, PointerEvent::Kind kind, float x) {
    FrameEvents events;
    events.push(PointerEvent{kind, {x, 200}, kind == PointerEvent::Kind::Move ? 0 : 1, {}, kAlt, 1});
    PointerFrame& f = tracker.update(events, 1.0f, false);
    handle_canvas_pointer(app, f, measurer, kLanes, kRuler);
    collect_engine_leftovers(app);
  }
};

// Seconds of `step` on a window that has just opened `path`.
using Step = std::function<bool(AppState&, NullGui&)>;
double time_after_opening(const std::string& path, const Step& prepare, const Step& step, bool& ok) {
  auto app = std::make_unique<AppState>();
  NullGui gui;
  run_queued(*app, gui, Command::open_file(path));
  if (!app->doc || app->doc->length() == 0 || !prepare(*app, gui)) {
    ok = false;
    return 0;
  }
  const auto t0 = std::chrono::steady_clock::now();
  ok = step(*app, gui) && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Pair {
  double hour = 0, minute = 0;
  bool ok = true;
};

// The hour and the minute take turns (the machine may be shared); each
// reports its median.
Pair measure(const Step& prepare, const Step& step) {
  Pair p;
  if (!files().written) {
    p.ok = false;
    return p;
  }
  std::vector<double> hours, minutes;
  for (int turn = 0; turn < kTurns; ++turn) {
    minutes.push_back(time_after_opening(files().minute, prepare, step, p.ok));
    hours.push_back(time_after_opening(files().hour, prepare, step, p.ok));
  }
  p.hour = median(hours);
  p.minute = median(minutes);
  return p;
}

bool nothing(AppState&, NullGui&) { return true; }

const Pair& add_marker_times() {
  static const Pair p = measure(nothing, [](AppState& app, NullGui& gui) {
    run_queued(app, gui, Command(CommandKind::AddMarker));
    return app.doc->markers.size() == 1 && !app.undo_stack.empty();
  });
  return p;
}

// A marker in the middle of the view, put there as the file opened (no undo
// entry, the engine holding the document with it).
bool marker_in_view(AppState& app, NullGui&) {
  SampleDoc& doc = make_doc_unique(app.doc);
  Marker m;
  m.pos = doc.length() / 2;
  doc.markers.push_back(m);
  stamp_marks_change(doc);
  hand_document_to_engine(app);
  app.show_regions = true;
  app.view_start = 0;
  app.view_len = static_cast<double>(doc.length());
  return true;
}

const Pair& drag_start_times() {
  static const Pair p = measure(marker_in_view, [](AppState& app, NullGui&) {
    Pointer pointer;
    pointer.frame(app, PointerEvent::Kind::Press, kMarkerX);
    pointer.frame(app, PointerEvent::Kind::Move, kMarkerX + 10);
    const bool took = app.drag_kind != CanvasDrag::None && !app.undo_stack.empty() &&
                      app.undo_stack.back().label == "Move marker";
    pointer.frame(app, PointerEvent::Kind::Release, kMarkerX + 10);
    return took;
  });
  return p;
}

void report(benchmark::State& state, const Pair& p, double seconds) {
  if (!p.ok) state.SkipWithError("the edit did not happen");
  for (auto _ : state) state.SetIterationTime(seconds);
}

void BM_add_marker_hour(benchmark::State& s) { report(s, add_marker_times(), add_marker_times().hour); }
void BM_add_marker_minute(benchmark::State& s) { report(s, add_marker_times(), add_marker_times().minute); }
void BM_drag_start_hour(benchmark::State& s) { report(s, drag_start_times(), drag_start_times().hour); }
void BM_drag_start_minute(benchmark::State& s) { report(s, drag_start_times(), drag_start_times().minute); }

BENCHMARK(BM_add_marker_minute)
    ->Name("add_marker_hour_vs_minute/base")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_add_marker_hour)
    ->Name("add_marker_hour_vs_minute/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_drag_start_minute)
    ->Name("marker_drag_start_hour_vs_minute/base")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_drag_start_hour)
    ->Name("marker_drag_start_hour_vs_minute/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace korvane
