// A window frame with the menu bar open and View > Display settings shown,
// against the same frame with no menu, over the canvas of ten minutes of
// stereo audio 1,100 points wide. Both are real Dear ImGui frames of the
// whole window update, without a renderer, timed by the processor time of
// the window's thread in alternating turns.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/app_update.h"
#include "engine/audio_system.h"
#include "menu/imgui/popup_menu.h"
#include "menu/menu_open.h"
#include "platform/fake_shell.h"
#include "platform/fonts.h"
#include "ui/imgui/window_panels.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kFrames = 600ull * kRate;
constexpr float kCanvasPoints = 1100.0f;

// The fake shell whose GUI frame is a real ImGui frame.
class HeadlessShell final : public FakeShell {
 public:
  void begin_gui_frame() override {
    if (begun) return;
    begun = true;
    ImGui::NewFrame();
  }
  bool begun = false;
};

struct Bench {
  Bench() {
    // Preferences go to a folder of the benchmark's own; no sound card.
    std::filesystem::path config = std::filesystem::temp_directory_path() / "korvane-bench-menu";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    install_font_set(kGuiZoom);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DisplaySize = ImVec2(kCanvasPoints * kGuiZoom, 610.0f);
    io.DeltaTime = 1.0f / 60.0f;
    shell.zoom_factor = kGuiZoom;
    shell.window.inner_size = {io.DisplaySize.x, io.DisplaySize.y};

    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = kRate;
    doc->channels.assign(2, std::vector<float>(kFrames));
    for (uint64_t i = 0; i < kFrames; ++i) {
      const float t = static_cast<float>(i) / kRate;
      doc->channels[0][i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * t) * std::sin(0.3f * t);
      doc->channels[1][i] = 0.8f * doc->channels[0][i];
    }
    doc->revision = next_revision();
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    app.view_start = 0;
    app.view_len = static_cast<double>(kFrames);
    app.draw_panels = imgui_window_panels();
    app.show_open_menu = imgui_open_menu();
    // The first frames build the peak summaries and bake nothing more.
    for (int i = 0; i < 3; ++i) frame();
  }

  void frame() {
    shell.begun = false;
    app_update(app, shell);
    shell.begin_gui_frame();
    ImGui::Render();
    shell.log.clear();
  }

  void open_display_settings() {
    app.open_menu.reset();
    toggle_menu_from_button(app, MenuKind::MenuBar, UiRect{8, 6, 70, 34});
    app.open_menu->submenu_path = {7, 3};  // View > Display settings
  }

  HeadlessShell shell;
  AppState app;
};

Bench& bench() {
  static Bench* b = new Bench();
  return *b;
}

// Processor time of the window's thread, on which the frame runs alone.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds per frame with the menu open and without, measured in turns of
// a few frames each, so that the load of a busy machine falls on both
// alike; each is the median of its turns.
struct FrameTimes {
  double with_menu = 0.0;
  double without = 0.0;
};

const FrameTimes& frame_times() {
  static const FrameTimes times = [] {
    constexpr int kTurns = 300, kWarm = 2, kTimed = 8;
    Bench& b = bench();
    std::vector<double> open_turns, closed_turns;
    for (int turn = 0; turn < kTurns; ++turn) {
      for (bool open : {true, false}) {
        if (open)
          b.open_display_settings();
        else
          b.app.open_menu.reset();
        for (int i = 0; i < kWarm; ++i) b.frame();
        const double t0 = thread_seconds();
        for (int i = 0; i < kTimed; ++i) b.frame();
        (open ? open_turns : closed_turns).push_back((thread_seconds() - t0) / kTimed);
        if (open && !(b.app.open_menu && b.app.open_menu->level_rects.size() == 3)) std::abort();
      }
    }
    b.app.open_menu.reset();
    return FrameTimes{median(open_turns), median(closed_turns)};
  }();
  return times;
}

void menu_frame_ours(benchmark::State& state) {
  const double t = frame_times().with_menu;
  for (auto _ : state) state.SetIterationTime(t);
}

void menu_frame_base(benchmark::State& state) {
  const double t = frame_times().without;
  for (auto _ : state) state.SetIterationTime(t);
}

// Both report the interleaved measurement above.
BENCHMARK(menu_frame_ours)->Name("menu_frame/ours")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(menu_frame_base)->Name("menu_frame/base")->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
