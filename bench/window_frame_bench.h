#pragma once
// Whole window frames for the benchmarks: real Dear ImGui frames of the
// window update without a renderer, over ten minutes of stereo audio on a
// canvas 1,100 points wide, timed by the processor time of the window's
// thread in alternating turns so that the load of a busy machine falls on
// both sides of a pair alike.
#include <imgui.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_update.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/fonts.h"
#include "platform/frame_pacer.h"

namespace korvane::bench {

inline constexpr uint32_t kRate = 48'000;
inline constexpr uint64_t kFrames = 600ull * kRate;
inline constexpr float kCanvasPoints = 1100.0f;

// The fake shell whose GUI frame is a real ImGui frame. With a pacer, the
// frames' requests for the next one go to it, on a clock of `now_ms`.
class HeadlessShell final : public FakeShell {
 public:
  void begin_gui_frame() override {
    if (begun) return;
    begun = true;
    ImGui::NewFrame();
  }
  void request_repaint() override {
    if (pacer) pacer->now();
    FakeShell::request_repaint();
  }
  void request_repaint_after(std::chrono::milliseconds delay) override {
    if (pacer) pacer->at(now_ms + static_cast<uint64_t>(delay.count()));
    FakeShell::request_repaint_after(delay);
  }
  void request_check_after(std::chrono::milliseconds delay) override {
    if (pacer) pacer->watch(now_ms, static_cast<uint64_t>(delay.count()));
    FakeShell::request_check_after(delay);
  }
  bool begun = false;
  FramePacer* pacer = nullptr;
  uint64_t now_ms = 0;
};

struct WindowFrames {
  // `name` names the benchmark's preferences folder.
  explicit WindowFrames(const std::string& name) {
    // Preferences go to a folder of the benchmark's own; no sound card.
    std::filesystem::path config = std::filesystem::temp_directory_path() / ("korvane-bench-" + name);
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // As the window's OpenGL 3.2 renderer: a draw list may pass 65,536 vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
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
    std::vector<float>& left = doc->channels.write(0);
    std::vector<float>& right = doc->channels.write(1);
    for (uint64_t i = 0; i < kFrames; ++i) {
      const float t = static_cast<float>(i) / kRate;
      left[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * t) * std::sin(0.3f * t);
      right[i] = 0.8f * left[i];
    }
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    app.view_start = 0;
    app.view_len = static_cast<double>(kFrames);
  }

  // One frame of the window: `before_frame`, when set, queues the frame's
  // input events, which the frame then uses up.
  void frame() {
    if (before_frame) before_frame();
    shell.begun = false;
    app_update(app, shell);
    shell.begin_gui_frame();
    ImGui::Render();
    shell.log.clear();
    shell.frame_events.clear();
  }

  HeadlessShell shell;
  AppState app;
  std::function<void()> before_frame;
};

// Processor time of the window's thread, on which the frame runs alone.
inline double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Seconds per frame of two set-ups of the same window, measured in turns
// of a few frames each; each is the median of its turns. `set_up(true)`
// prepares the first, `set_up(false)` the second; `check` runs after each
// turn of the first; `turns` turns of each.
struct FramePair {
  double first = 0.0;
  double second = 0.0;
};
inline FramePair time_frame_pair(WindowFrames& w, const std::function<void(bool)>& set_up,
                                 const std::function<void()>& check = {}, int turns = 300) {
  constexpr int kWarm = 2, kTimed = 8;
  std::vector<double> first, second;
  for (int turn = 0; turn < turns; ++turn) {
    for (bool one : {true, false}) {
      set_up(one);
      for (int i = 0; i < kWarm; ++i) w.frame();
      const double t0 = thread_seconds();
      for (int i = 0; i < kTimed; ++i) w.frame();
      (one ? first : second).push_back((thread_seconds() - t0) / kTimed);
      if (one && check) check();
    }
  }
  return {median(first), median(second)};
}

}  // namespace korvane::bench
