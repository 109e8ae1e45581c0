// A marker dragged on the canvas over one hour of stereo audio at 48 kHz,
// frame by frame through the pointer record and the canvas's pointer
// handling, against one memcpy of the same audio:
// - the press, and the frame in which the drag starts, which takes the undo
//   entry and makes the one copy of the document (copy on write);
// - each later frame only moves the marker: a hundred of them together
//   against the one memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/edit_frame.h"
#include "hour_window.h"
#include "ratio_main.h"
#include "ui/canvas_pointer.h"
#include "ui/pointer_frame.h"

namespace korvane {
namespace {

constexpr uint64_t kFrames = kHourFrames;
constexpr UiRect kLanes{58, 22, 1058, 382};
constexpr UiRect kRuler{58, 0, 1058, 22};
constexpr Modifiers kAlt{.alt = true};

class NoText : public TextMeasurer {
 public:
  Pt measure(std::string_view, float, FontFace) const override { return {}; }
};

// One window holding the hour with a marker in its middle, shared by the
// benchmarks of this program.
AppState& window() {
  static AppState* app = [] {
    AppState* a = new_hour_window();
    Marker m;
    m.pos = kFrames / 2;
    a->doc->markers.push_back(m);  // before any copy: the engine holds this one
    a->show_regions = true;
    a->view_start = 0;
    a->view_len = static_cast<double>(kFrames);
    return a;
  }();
  return *app;
}

// The canvas's pointer handling fed with one frame of events each call.
struct Pointer {
  PointerTracker tracker;
  NoText measurer;
  void frame(PointerEvent::Kind kind, float x) {
    FrameEvents events;
    events.push(PointerEvent{kind, {x, 200}, kind == PointerEvent::Kind::Move ? 0 : 1, {}, kAlt, 1});
    PointerFrame& f = tracker.update(events, 1.0f, false);
    handle_canvas_pointer(window(), f, measurer, kLanes, kRuler);
    collect_engine_leftovers(window());  // as every frame of the window does
  }
};

constexpr float kMarkerX = 558;  // the middle of the lanes

// One memcpy of the hour into `dst`, in seconds.
double copy_once(ChannelBuffers& dst) {
  const auto& src = window().doc->channels;
  const auto t0 = std::chrono::steady_clock::now();
  for (size_t c = 0; c < src.size(); ++c) std::memcpy(dst.write(c).data(), src[c].data(), kFrames * sizeof(float));
  benchmark::DoNotOptimize(dst[0].data());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_memcpy(benchmark::State& state) {
  ChannelBuffers dst(window().doc->channels.size(), std::vector<float>(kFrames));
  for (auto _ : state) copy_once(dst);
}

struct StartTimes {
  double drag = 0;  // median seconds of the press and the frame the drag starts in
  double copy = 0;  // median seconds of one memcpy of the hour
  bool took_marker = true;
};

// The machine may be shared: a drag start and a memcpy take turns, and each
// reports its median. Every drag is released, which hands the document to
// the engine, and goes back where it came from the next time.
const StartTimes& start_times() {
  static const StartTimes times = [] {
    AppState& app = window();
    Pointer p;
    ChannelBuffers dst(app.doc->channels.size(), std::vector<float>(kFrames));
    float from = kMarkerX, to = kMarkerX + 10;
    StartTimes t;
    std::vector<double> drags, copies;
    // The first two turns only settle: the history then drops documents
    // whose memory is reused.
    for (int turn = 0; turn < 17; ++turn) {
      const double copy = copy_once(dst);
      const auto t0 = std::chrono::steady_clock::now();
      p.frame(PointerEvent::Kind::Press, from);
      p.frame(PointerEvent::Kind::Move, to);
      const double drag = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      p.frame(PointerEvent::Kind::Release, to);
      if (app.drag_kind != CanvasDrag::None || app.undo_stack.empty() || app.undo_stack.back().label != "Move marker")
        t.took_marker = false;
      std::swap(from, to);
      if (turn < 2) continue;
      drags.push_back(drag);
      copies.push_back(copy);
    }
    t.drag = median(drags);
    t.copy = median(copies);
    return t;
  }();
  return times;
}

void report(benchmark::State& state, double seconds) {
  if (!start_times().took_marker) state.SkipWithError("the press did not take the marker");
  for (auto _ : state) state.SetIterationTime(seconds);
}

void BM_drag_start(benchmark::State& state) { report(state, start_times().drag); }
void BM_drag_start_base(benchmark::State& state) { report(state, start_times().copy); }

// A hundred follow frames of a drag in progress.
void BM_follow(benchmark::State& state) {
  AppState& app = window();
  Pointer p;
  p.frame(PointerEvent::Kind::Press, kMarkerX);
  p.frame(PointerEvent::Kind::Move, kMarkerX + 10);
  float x = kMarkerX + 10;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      x = x > kMarkerX + 100 ? kMarkerX + 10 : x + 1;
      p.frame(PointerEvent::Kind::Move, x);
    }
    benchmark::DoNotOptimize(app.doc->markers[0].pos);
  }
  p.frame(PointerEvent::Kind::Release, x);
}

BENCHMARK(BM_drag_start_base)
    ->Name("marker_drag_start/base")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_drag_start)->Name("marker_drag_start/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_memcpy)->Name("marker_drag_100_follow_frames/base")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_follow)->Name("marker_drag_100_follow_frames/ours")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
