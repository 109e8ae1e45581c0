// Whole window frames (window_frame_bench.h) over a document holding 10,000
// markers and regions, 20 of them in view, against the same frames over the
// same document holding only the marks that show (the 20 and the one left
// of the view whose label reaches in):
// - the pointer moving along the label strip over the lanes, with nothing,
//   Alt or Shift held in turn;
// - the follow frames of a marker dragged with Alt, without takes and with
//   one kept take (whose shared-marker sync runs on each such frame);
// - the menu bar open at its Regions menu.
// What the window does in such frames should cost what the view shows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/buffer_pool.h"
#include "menu/imgui/popup_menu.h"
#include "menu/menu_open.h"
#include "toolbar/imgui/toolbar_rows.h"
#include "ui/canvas_layout.h"
#include "ui/main_canvas.h"
#include "window/window_panels.h"
#include "bench_marks.h"
#include "window_frame_bench.h"

namespace korvane {
namespace {

constexpr uint64_t kMarks = 10'000;
constexpr uint64_t kSpacing = bench::kFrames / kMarks;
constexpr uint64_t kInView = 20;
constexpr uint64_t kFirstInView = 5'000;
// The plain marker the drag takes: in view, and first in both lists so
// that the drag holds it whichever list the document has.
constexpr uint64_t kDragged = kFirstInView + 9;

Marker mark(uint64_t n) { return bench::spaced_mark(n, kSpacing); }

std::vector<Marker> marks(bool all) {
  std::vector<Marker> out{mark(kDragged)};
  for (uint64_t n = 0; n < kMarks; ++n) {
    const bool shows = n + 1 >= kFirstInView && n < kFirstInView + kInView;  // and the label from the left
    if (n != kDragged && (all || shows)) out.push_back(mark(n));
  }
  return out;
}

struct Window {
  bench::WindowFrames frames{"marks-frame"};
  std::vector<Marker> aside = marks(true);  // the list the document does not hold
  bool holds_all = false;
  UiRect lanes;

  Window() {
    AppState& app = frames.app;
    app.draw_panels = imgui_window_panels();
    app.show_open_menu = imgui_open_menu();
    app.show_regions = true;
    app.view_start = static_cast<double>(kFirstInView * kSpacing - kSpacing / 2);
    app.view_len = static_cast<double>(kInView * kSpacing);
    make_doc_unique_reusing(app.doc, app.spare_buffers).markers = marks(false);
    show(true);
    // The first frames build the peak summaries.
    for (int i = 0; i < 3; ++i) frames.frame();
    measure_lanes();
  }

  // Where the lanes lie: the takes strip, when shown, narrows them.
  void measure_lanes() {
    const AppState& app = frames.app;
    const float zoom = frames.shell.zoom();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const PanelAreas areas = window_panel_areas(UiRect{0, 0, size.x / zoom, size.y / zoom});
    lanes = canvas_layout(areas.central, app.show_takes, app.scroller_above, app.display).lanes;
  }

  // The document holds every mark, or only those in view: the lists change
  // places with the one kept aside, as a marks edit would.
  void show(bool every_mark) {
    if (holds_all == every_mark) return;
    SampleDoc& doc = make_doc_unique_reusing(frames.app.doc, frames.app.spare_buffers);
    std::swap(doc.markers, aside);
    stamp_marks_change(doc);
    holds_all = every_mark;
  }

  float x_of(uint64_t pos) const {
    return sample_x(lanes, frames.app.view_start, frames.app.view_len, static_cast<double>(pos));
  }

  // One pointer event at (x, y) in points, as the shell gives it.
  void pointer(PointerEvent::Kind kind, float x, float y, Modifiers mods) {
    const float zoom = frames.shell.zoom();
    const int button = kind == PointerEvent::Kind::Move ? 0 : 1;
    frames.shell.frame_events.push(PointerEvent{kind, {x * zoom, y * zoom}, button, {}, mods, 1});
  }
};

Window& window() {
  static Window* w = new Window;
  return *w;
}

void report(benchmark::State& state, double seconds) {
  for (auto _ : state) state.SetIterationTime(seconds);
}

// The pointer runs along the label strip, over the labels in view, with
// nothing, Alt or Shift held in turn.
const bench::FramePair& hover_times() {
  static const bench::FramePair times = [] {
    Window& w = window();
    const float left = w.x_of(kFirstInView * kSpacing), right = w.x_of((kFirstInView + kInView - 1) * kSpacing);
    float x = left;
    int step = 0;
    w.frames.before_frame = [&] {
      x = x + 7.0f > right ? left : x + 7.0f;
      const Modifiers mods[] = {{}, {.alt = true}, {.shift = true}};
      w.pointer(PointerEvent::Kind::Move, x, w.lanes.top + 4.0f, mods[step++ % 3]);
    };
    const bench::FramePair t = bench::time_frame_pair(w.frames, [&](bool all) { w.show(all); });
    w.frames.before_frame = nullptr;
    w.pointer(PointerEvent::Kind::Move, 2.0f, 2.0f, {});  // off the canvas
    w.frames.frame();
    return t;
  }();
  return times;
}

// The menu bar open at Regions, the pointer still.
const bench::FramePair& menu_times() {
  static const bench::FramePair times = [] {
    Window& w = window();
    toggle_menu_from_button(w.frames.app, MenuKind::MenuBar, UiRect{8, 6, 70, 34});
    w.frames.app.open_menu->submenu_path = {5};
    const bench::FramePair t = bench::time_frame_pair(w.frames, [&](bool all) { w.show(all); }, [&] {
      if (!(w.frames.app.open_menu && w.frames.app.open_menu->level_rects.size() == 2)) std::abort();
    });
    w.frames.app.open_menu.reset();
    w.frames.frame();
    return t;
  }();
  return times;
}

// A marker held with Alt, the pointer moving it a point a frame to and fro;
// with `takes`, one kept take beside the timeline, so that the frame's
// shared-marker sync follows the drag. Both lists hold the dragged marker
// first, so the drag keeps it when they change places.
bench::FramePair drag_pair(bool takes) {
  Window& w = window();
  if (takes) {
    auto take = std::make_shared<SampleDoc>(new_sample_doc());
    take->rate = bench::kRate;
    take->channels.assign(1, std::vector<float>(bench::kRate));
    stamp_audio_change(*take);
    w.frames.app.takes = {Take{{}, {}, {}, take, 2}};
    w.frames.frame();
    w.measure_lanes();
  }
  constexpr Modifiers kAlt{.alt = true};
  const float y = w.lanes.top + 100.0f;
  w.show(true);  // as the first turn has it when the drag starts
  const float from = w.x_of(w.frames.app.doc->markers[0].pos);
  w.pointer(PointerEvent::Kind::Move, from, y, kAlt);
  w.frames.frame();
  w.pointer(PointerEvent::Kind::Press, from, y, kAlt);
  w.frames.frame();
  float x = from + 10.0f, dx = 1.0f;
  w.frames.before_frame = [&] {
    if (x > from + 40.0f || x < from - 40.0f) dx = -dx;
    x += dx;
    w.pointer(PointerEvent::Kind::Move, x, y, kAlt);
  };
  const bench::FramePair t = bench::time_frame_pair(w.frames, [&](bool all) { w.show(all); }, [&] {
    if (w.frames.app.drag_kind != CanvasDrag::MoveMarker || w.frames.app.drag_item != 0) std::abort();
  });
  w.frames.before_frame = nullptr;
  w.pointer(PointerEvent::Kind::Release, x, y, kAlt);
  w.frames.frame();
  return t;
}

const bench::FramePair& drag_times() {
  static const bench::FramePair times = drag_pair(false);
  return times;
}
const bench::FramePair& drag_with_takes_times() {
  static const bench::FramePair times = drag_pair(true);
  return times;
}

void hover_ours(benchmark::State& s) { report(s, hover_times().first); }
void hover_base(benchmark::State& s) { report(s, hover_times().second); }
void menu_ours(benchmark::State& s) { report(s, menu_times().first); }
void menu_base(benchmark::State& s) { report(s, menu_times().second); }
void drag_ours(benchmark::State& s) { report(s, drag_times().first); }
void drag_base(benchmark::State& s) { report(s, drag_times().second); }
void takes_drag_ours(benchmark::State& s) { report(s, drag_with_takes_times().first); }
void takes_drag_base(benchmark::State& s) { report(s, drag_with_takes_times().second); }

#define KORVANE_PAIR(fn, name) \
  BENCHMARK(fn)->Name(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond)
KORVANE_PAIR(hover_ours, "hover_label_strip_10000_regions/ours");
KORVANE_PAIR(hover_base, "hover_label_strip_10000_regions/base");
KORVANE_PAIR(menu_ours, "menu_open_10000_slices/ours");
KORVANE_PAIR(menu_base, "menu_open_10000_slices/base");
// Last: the drags leave undo entries behind.
KORVANE_PAIR(drag_ours, "drag_follow_10000_regions/ours");
KORVANE_PAIR(drag_base, "drag_follow_10000_regions/base");
KORVANE_PAIR(takes_drag_ours, "drag_follow_10000_regions_with_takes/ours");
KORVANE_PAIR(takes_drag_base, "drag_follow_10000_regions_with_takes/base");

}  // namespace
}  // namespace korvane
