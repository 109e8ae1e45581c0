#pragma once
// The main canvas for the frame benchmarks: draw_main_view with the window's
// own layers (the spectrogram included), painting into a headless ImGui draw
// list, its pictures kept in memory, and fed one pointer event a frame. The
// area is 1,094 × 400 points: lanes from x 58 to 1058 and y 22 to 382.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/edit_frame.h"
#include "headless_gui.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/main_canvas.h"
#include "ui/pointer_frame.h"
#include "ratio_main.h"
#include "window/window_layers.h"

namespace korvane::bench {

// Pictures by key, their pixels dropped: the benchmarks time the making.
class MemoryTextures : public TextureStore {
 public:
  TextureHandle load(std::string_view key, uint32_t width, uint32_t height, std::span<const uint8_t>) override {
    TextureHandle& t = kept[std::string(key)];
    if (!t.valid()) t.id = ++next_id;
    t.width = width;
    t.height = height;
    return t;
  }
  TextureHandle find(std::string_view key) const override {
    auto it = kept.find(key);
    return it == kept.end() ? TextureHandle{} : it->second;
  }
  std::map<std::string, TextureHandle, std::less<>> kept;
  uint64_t next_id = 0;
};

struct FrameCanvas {
  static constexpr UiRect kArea{0, 0, 1094, 400};
  static constexpr float kLanesLeft = 58.0f, kLanesWidth = 1000.0f, kY = 200.0f;

  // The x of sample position s in the lanes.
  float x_of(const AppState& app, double s) const {
    return kLanesLeft + static_cast<float>((s - app.view_start) / app.view_len * kLanesWidth);
  }

  // One frame of the canvas, with one pointer event at (x, kY) when given.
  void frame(AppState& app, std::optional<PointerEvent::Kind> kind = std::nullopt, float x = 0,
             Modifiers mods = {}) {
    FrameEvents events;
    if (kind) events.push(PointerEvent{*kind, {x, kY}, *kind == PointerEvent::Kind::Move ? 0 : 1, {}, mods, 1});
    PointerFrame& pointer = tracker.update(events, 1.0f, false);
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRectFullScreen();
    ImGuiPainter painter(&list, 1.0f, &textures);
    draw_main_view(app, painter, kArea, layers, pointer);
    collect_engine_leftovers(app);  // as every frame of the window does
    benchmark::DoNotOptimize(list.VtxBuffer.Data);
  }
  void frame(AppState& app, PointerEvent::Kind kind, float x, Modifiers mods) {
    frame(app, std::optional<PointerEvent::Kind>(kind), x, mods);
  }

  bool gui_ready = (headless_gui(1.0f, {1094, 400}), true);  // first: the draw list needs the context
  ImDrawList list{ImGui::GetDrawListSharedData()};
  MemoryTextures textures;
  WindowCanvasLayers layers;
  PointerTracker tracker;
};

// Seconds that f takes.
inline double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Median seconds of frames of two sides taken in turns, so that the load of
// a shared machine falls on both: `frame(true)` is ours, `frame(false)` the
// base; `switch_to(side)` runs untimed before each turn, and so do the
// turn's first two frames.
struct TurnMedians {
  double ours = 0;
  double base = 0;
};
inline TurnMedians in_turns(const std::function<void(bool)>& switch_to, const std::function<void(bool)>& frame,
                            int turns = 20, int frames = 10) {
  std::vector<double> ours, base;
  for (int turn = 0; turn < turns; ++turn)
    for (bool side : {true, false}) {
      switch_to(side);
      frame(side);
      frame(side);
      for (int f = 0; f < frames; ++f) (side ? ours : base).push_back(seconds_of([&] { frame(side); }));
    }
  return {median(ours), median(base)};
}

}  // namespace korvane::bench
