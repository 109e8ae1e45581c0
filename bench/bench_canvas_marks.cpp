// One frame of the main canvas through the ImGui painter into a headless
// draw list: an hour-long document holding 10,000 markers and regions, 20 of
// them in view, against the same frame of a document holding only the marks
// that show in it (the 20 and the label of the one left of the view that
// reaches in). Marks that cannot reach the lanes must cost next to nothing.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench_marks.h"
#include "headless_gui.h"
#include "platform/shell.h"
#include "ratio_main.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/main_canvas.h"

namespace {

using namespace korvane;

constexpr uint32_t kRate = 44'100;
constexpr uint64_t kHour = 3600ull * kRate;
constexpr uint64_t kMarks = 10'000;
constexpr uint64_t kSpacing = kHour / kMarks;
constexpr uint64_t kInView = 20;
constexpr uint64_t kFirstInView = 5'000;
const UiRect kArea{0, 0, 1475, 700};  // the window's 1,167 desktop points wide

Marker mark(uint64_t n) { return bench::spaced_mark(n, kSpacing); }

std::unique_ptr<AppState> window(bool all_marks) {
  auto app = std::make_unique<AppState>();
  auto doc = std::make_shared<SampleDoc>();
  doc->rate = kRate;
  stamp_audio_change(*doc);
  doc->channels.assign(1, std::vector<float>(kHour));
  // Marks kFirstInView .. + 19 lie half a spacing inside the view's edges.
  const uint64_t view_start = kFirstInView * kSpacing - kSpacing / 2;
  const uint64_t view_len = kInView * kSpacing;
  std::vector<float>& ch = doc->channels.write(0);
  for (uint64_t s = view_start; s < view_start + view_len; ++s) {
    ch[s] = 0.5f * std::sin(static_cast<float>(s % 44'100) * 0.05f);
  }
  for (uint64_t n = 0; n < kMarks; ++n) {
    const bool shows = n + 1 >= kFirstInView && n < kFirstInView + kInView;  // and the label from the left
    if (all_marks || shows) doc->markers.push_back(mark(n));
  }
  doc->loops = {{view_start + kSpacing, view_start + 3 * kSpacing}};
  app->doc = doc;
  app->view_start = static_cast<double>(view_start);
  app->view_len = static_cast<double>(view_len);
  app->show_regions = true;
  app->time_fmt = TimeFormat::Bars;
  app->shared().position.store(app->view_start + 2.5 * kSpacing);
  return app;
}

// Each window is built once: the benchmark body runs several times.
AppState& window_of(bool all_marks) {
  static std::unique_ptr<AppState> with_all = window(true);
  static std::unique_ptr<AppState> showing_only = window(false);
  return all_marks ? *with_all : *showing_only;
}

void frame(benchmark::State& state, bool all_marks) {
  bench::headless_gui(kGuiZoom, {1167, 610});
  AppState& app = window_of(all_marks);
  CanvasLayers layers;
  ImDrawList list(ImGui::GetDrawListSharedData());
  size_t vertices = 0;
  PointerFrame no_pointer;
  for (auto _ : state) {
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRectFullScreen();
    ImGuiPainter painter(&list, kGuiZoom);
    draw_main_view(app, painter, kArea, layers, no_pointer);
    vertices = static_cast<size_t>(list.VtxBuffer.Size);
    benchmark::DoNotOptimize(list.VtxBuffer.Data);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}

void BM_canvas_marks_ours(benchmark::State& s) { frame(s, true); }
void BM_canvas_marks_base(benchmark::State& s) { frame(s, false); }

}  // namespace

BENCHMARK(BM_canvas_marks_ours)->Name("canvas_marks_frame/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_canvas_marks_base)->Name("canvas_marks_frame/base")->Unit(benchmark::kMicrosecond);
