// A whole window frame (both toolbar rows, the status row and the canvas)
// against a frame that draws only the canvas in the same place, over ten
// minutes of stereo audio 1,100 points wide (window_frame_bench.h).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "toolbar/imgui/toolbar_rows.h"
#include "ui/imgui/gl_texture_store.h"
#include "ui/imgui/imgui_painter.h"
#include "window/window_layers.h"
#include "window/window_panels.h"
#include "window_frame_bench.h"

namespace korvane {
namespace {

// The canvas alone, on the background as the whole window paints it.
std::function<void(AppState&, Shell&)> canvas_only_panels() {
  struct Canvas {
    GlTextureStore textures;
    WindowCanvasLayers layers;
    PointerTracker pointer;
  };
  auto canvas = std::make_shared<Canvas>();
  return [canvas](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    ImGuiPainter painter(ImGui::GetBackgroundDrawList(), zoom, &canvas->textures);
    const PanelAreas areas = window_panel_areas(UiRect{0, 0, size.x / zoom, size.y / zoom});
    canvas->layers.zoom = zoom;
    PointerFrame& frame = canvas->pointer.update(shell.events(), zoom, ImGui::GetIO().WantCaptureMouse);
    draw_main_view(app, painter, areas.central, canvas->layers, frame);
  };
}

const bench::FramePair& frame_times() {
  static const bench::FramePair times = [] {
    auto* w = new bench::WindowFrames("toolbar");
    const auto whole = imgui_window_panels();
    const auto canvas = canvas_only_panels();
    // The first frames build the peak summaries and bake nothing more.
    for (const auto& panels : {whole, canvas}) {
      w->app.draw_panels = panels;
      for (int i = 0; i < 3; ++i) w->frame();
    }
    return bench::time_frame_pair(*w, [&](bool toolbars) { w->app.draw_panels = toolbars ? whole : canvas; });
  }();
  return times;
}

void toolbar_frame_ours(benchmark::State& state) {
  const double t = frame_times().first;
  for (auto _ : state) state.SetIterationTime(t);
}

void toolbar_frame_base(benchmark::State& state) {
  const double t = frame_times().second;
  for (auto _ : state) state.SetIterationTime(t);
}

// Both report the interleaved measurement above.
BENCHMARK(toolbar_frame_ours)->Name("toolbar_frame/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(toolbar_frame_base)->Name("toolbar_frame/base")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
