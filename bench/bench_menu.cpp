// A window frame with the menu bar open and View > Display settings shown,
// against the same frame with no menu, over the canvas of ten minutes of
// stereo audio 1,100 points wide (window_frame_bench.h).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "menu/imgui/popup_menu.h"
#include "menu/menu_open.h"
#include "window/window_panels.h"
#include "window_frame_bench.h"

namespace korvane {
namespace {

bench::WindowFrames& window() {
  static bench::WindowFrames* w = [] {
    auto* frames = new bench::WindowFrames("menu");
    frames->app.draw_panels = imgui_window_panels();
    frames->app.show_open_menu = imgui_open_menu();
    // The first frames build the peak summaries and bake nothing more.
    for (int i = 0; i < 3; ++i) frames->frame();
    return frames;
  }();
  return *w;
}

const bench::FramePair& frame_times() {
  static const bench::FramePair times = [] {
    bench::WindowFrames& w = window();
    auto set_up = [&](bool open) {
      w.app.open_menu.reset();
      if (!open) return;
      toggle_menu_from_button(w.app, MenuKind::MenuBar, UiRect{8, 6, 70, 34});
      w.app.open_menu->submenu_path = {7, 3};  // View > Display settings
    };
    const bench::FramePair t = bench::time_frame_pair(w, set_up, [&] {
      if (!(w.app.open_menu && w.app.open_menu->level_rects.size() == 3)) std::abort();
    });
    w.app.open_menu.reset();
    return t;
  }();
  return times;
}

void menu_frame_ours(benchmark::State& state) {
  const double t = frame_times().first;
  for (auto _ : state) state.SetIterationTime(t);
}

void menu_frame_base(benchmark::State& state) {
  const double t = frame_times().second;
  for (auto _ : state) state.SetIterationTime(t);
}

// Both report the interleaved measurement above.
BENCHMARK(menu_frame_ours)->Name("menu_frame/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(menu_frame_base)->Name("menu_frame/base")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
