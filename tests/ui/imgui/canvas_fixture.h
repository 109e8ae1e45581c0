#pragma once
// A whole window driven by synthetic pointer events: each step is one frame
// of app_update on the fake shell, the canvas painted into the recording
// painter. The GUI zoom is 1 so that window points are GUI points, and the
// window is 1094 × 400: lanes from x 58 to 1058 (1,000 points) and y 22 to
// 382, the ruler above them, the meter margin right of them, the scroller
// from y 384 to 400.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_state.h"
#include "engine/audio_system.h"
#include "support/imgui_harness.h"

namespace korvane::testing {

struct CanvasTest : ::testing::Test {
  static constexpr float kLeft = 58.0f, kRight = 1058.0f, kTop = 22.0f, kBottom = 382.0f;
  static constexpr float kMid = 200.0f;  // a y in the lanes below the label strip

  CanvasTest() {
    // No sound card, as on the build machines.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    gui.shell.zoom_factor = 1.0f;
    gui.canvas_only = true;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  AppState app{clock};
  AppGuiHarness gui{app, {1094, 400}};

  // A mono document of `length` samples of 0.25, all of it in view.
  SampleDoc& load(uint64_t length, size_t channels = 1, uint32_t rate = 48'000) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = rate;
    doc->channels.assign(channels, std::vector<float>(length, 0.25f));
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    app.view_start = 0;
    app.view_len = static_cast<double>(length);
    return *doc;
  }
  SampleDoc& doc() { return *app.doc; }
  double play_position() { return app.shared().position.load(); }

  // The window point of sample s at height y.
  Vec2 at(double s, float y = kMid) const {
    return {kLeft + static_cast<float>((s - app.view_start) / app.view_len * (kRight - kLeft)), y};
  }

  void push(PointerEvent::Kind kind, Vec2 p, int button, Modifiers mods, uint8_t clicks = 1, Vec2 wheel = {}) {
    gui.shell.frame_events.push(PointerEvent{kind, p, button, wheel, mods, clicks});
  }
  void press(Vec2 p, Modifiers mods = {}, int button = 1, uint8_t clicks = 1) {
    push(PointerEvent::Kind::Move, p, 0, mods);
    push(PointerEvent::Kind::Press, p, button, mods, clicks);
    gui.frame();
  }
  void move(Vec2 p, Modifiers mods = {}) {
    push(PointerEvent::Kind::Move, p, 0, mods);
    gui.frame();
  }
  void release(Vec2 p, Modifiers mods = {}, int button = 1, uint8_t clicks = 1) {
    push(PointerEvent::Kind::Release, p, button, mods, clicks);
    gui.frame();
  }
  // Press at `from`, a frame past the drag threshold, a frame at `to`, release.
  void drag(Vec2 from, Vec2 to, Modifiers mods = {}, int button = 1) {
    press(from, mods, button);
    move({from.x + (to.x > from.x ? 7.0f : -7.0f), from.y}, mods);
    move(to, mods);
    release(to, mods, button);
  }
  void click(Vec2 p, Modifiers mods = {}, int button = 1) {
    press(p, mods, button);
    release(p, mods, button);
  }
  // The second click of a double click (the first is a plain click).
  void double_click(Vec2 p, Modifiers mods = {}) {
    click(p, mods);
    press(p, mods, 1, 2);
    release(p, mods, 1, 2);
  }
  void wheel(Vec2 p, Vec2 notches, Modifiers mods = {}) {
    push(PointerEvent::Kind::Wheel, p, 0, mods, 0, notches);
    gui.frame();
  }
};

}  // namespace korvane::testing
