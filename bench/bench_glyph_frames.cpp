// The window thread's share of a main canvas frame whose marker labels need
// glyphs the atlas does not have yet: 25 labels of 8 CJK characters, 200 new
// characters with 6,000 loaded, against the same frame once they are in.
// Each pass counts the worse of the frame that first shows them (as boxes)
// and the frame that puts them in; the glyphs are drawn on the supply's own
// thread meanwhile. The texture upload is not part of it (no OpenGL context
// here): it sends only the changed rows.
// Then a figure: the worst frame while scrolling across 3,000 marker names
// of two CJK characters each (6,000 characters), 101 clicks of a view each,
// three frames a click, 16 ms apart as the display shows them.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "headless_gui.h"
#include "platform/glyph_supply.h"
#include "platform/shell.h"
#include "ratio_main.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/main_canvas.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRate = 44'100;
constexpr uint64_t kSpacing = kRate / 10;
const UiRect kArea{0, 0, 1475, 700};  // the window's 1,167 desktop points wide
constexpr char32_t kFirst = 0x4E00;  // the CJK ideographs
constexpr int kLabelChars = 8, kInView = 25;
constexpr int kLoadedMarks = 6'000 / kLabelChars;
constexpr int kPasses = 30;
constexpr int kScrollMarks = 3'000, kClicks = 101;

std::string name_of(char32_t first, int chars) {
  std::string s;
  for (int k = 0; k < chars; ++k) {
    char out[5] = {};
    ImTextCharToUtf8(out, static_cast<unsigned int>(first + static_cast<char32_t>(k)));
    s += out;
  }
  return s;
}

// A minute of audio whose markers are named with `chars` new characters
// each from `first` on.
std::unique_ptr<AppState> window(int marks, int chars, char32_t first) {
  auto app = std::make_unique<AppState>();
  auto doc = std::make_shared<SampleDoc>();
  doc->rate = kRate;
  stamp_audio_change(*doc);
  const uint64_t frames = static_cast<uint64_t>(marks + 2) * kSpacing;
  doc->channels.assign(1, std::vector<float>(frames));
  std::vector<float>& ch = doc->channels.write(0);
  for (uint64_t s = 0; s < frames; ++s) ch[s] = 0.5f * std::sin(static_cast<float>(s % 44'100) * 0.05f);
  for (int n = 0; n < marks; ++n) {
    Marker m;
    m.pos = static_cast<uint64_t>(n + 1) * kSpacing;
    m.name = name_of(first + static_cast<char32_t>(n * chars), chars);
    doc->markers.push_back(std::move(m));
  }
  app->doc = doc;
  app->show_regions = true;
  return app;
}

// Shows marks [first, first + count) of `app`.
void view(AppState& app, int first, int count) {
  app.view_start = static_cast<double>(first) * kSpacing + kSpacing / 2;
  app.view_len = static_cast<double>(count) * kSpacing;
}

// One frame on the window's thread: the supply between frames, the canvas,
// the search as the frame ends.
double frame_ms(AppState& app) {
  static CanvasLayers layers;
  static ImDrawList list(ImGui::GetDrawListSharedData());
  const auto t0 = Clock::now();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const bool locked = atlas.Locked;
  atlas.Locked = false;  // between frames, as in the window
  glyph_supply().update(atlas, {});
  atlas.Locked = locked;
  list._ResetForNewFrame();
  list.PushTextureID(atlas.TexID);
  list.PushClipRectFullScreen();
  ImGuiPainter painter(&list, kGuiZoom);
  PointerFrame no_pointer;
  draw_main_view(app, painter, kArea, layers, no_pointer);
  glyph_supply().search_noted({});
  benchmark::DoNotOptimize(list.VtxBuffer.Data);
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Frames until every glyph asked for is in.
void settle(AppState& app) {
  do {
    glyph_supply().wait();
    frame_ms(app);
  } while (glyph_supply().more());
}

// The marks of the passes follow the 6,000 characters loaded first.
AppState& marks_window() {
  static std::unique_ptr<AppState> app = [] {
    bench::headless_gui(kGuiZoom, {1167, 610});
    auto a = window(kLoadedMarks + kInView * (kPasses + 2), kLabelChars, kFirst);
    for (int first = 0; first < kLoadedMarks; first += kInView) {
      view(*a, first, kInView);
      frame_ms(*a);
      settle(*a);
    }
    return a;
  }();
  return *app;
}

int g_pass = 0;

void BM_new_glyphs(benchmark::State& state) {
  AppState& app = marks_window();
  double shows_sum = 0, puts_sum = 0, puts_least = 1e9;
  for (auto _ : state) {
    view(app, kLoadedMarks + kInView * g_pass++, kInView);
    const double shows = frame_ms(app);
    glyph_supply().wait();
    const double puts_in = frame_ms(app);
    state.SetIterationTime(std::max(shows, puts_in) / 1000.0);
    shows_sum += shows, puts_sum += puts_in, puts_least = std::min(puts_least, puts_in);
    settle(app);
  }
  state.counters["shows_ms"] = shows_sum / static_cast<double>(state.iterations());
  state.counters["puts_in_ms"] = puts_sum / static_cast<double>(state.iterations());
  state.counters["puts_in_least_ms"] = puts_least;
}

// The passes' views again, their glyphs in: each frame, like the first one
// of a pass, follows a move of the view.
void BM_loaded_glyphs(benchmark::State& state) {
  AppState& app = marks_window();
  int pass = 0;
  for (auto _ : state) {
    view(app, kLoadedMarks + kInView * (pass++ % std::max(g_pass, 1)), kInView);
    state.SetIterationTime(frame_ms(app) / 1000.0);
  }
}

void BM_scroll(benchmark::State& state) {
  marks_window();
  // Characters none of the marks above use.
  auto app = window(kScrollMarks, 2, kFirst + kLabelChars * (kLoadedMarks + kInView * (kPasses + 2)));
  double worst = 0;
  for (auto _ : state) {
    const int per_click = (kScrollMarks + kClicks - 1) / kClicks;
    for (int click = 0; click < kClicks; ++click) {
      view(*app, click * per_click, per_click);
      for (int f = 0; f < 3; ++f) {
        worst = std::max(worst, frame_ms(*app));
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    }
  }
  report_figure("worst_frame_while_glyphs_load_ms", worst);
}

}  // namespace

BENCHMARK(BM_new_glyphs)->Name("frame_with_200_new_cjk_glyphs/ours")->UseManualTime()->Iterations(kPasses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_loaded_glyphs)->Name("frame_with_200_new_cjk_glyphs/base")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_scroll)->Name("glyph_scroll")->Iterations(1)->Unit(benchmark::kMillisecond);
