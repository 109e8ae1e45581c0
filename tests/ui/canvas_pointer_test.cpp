// Clicks and drags on the canvas through the pointer's own record, as the
// window hands them on.
#include "ui/canvas_pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "recording_painter.h"

namespace korvane {
namespace {

using Kind = PointerEvent::Kind;

// Lanes 58 .. 858 by 22 .. 382 under a ruler 58 .. 858 by 0 .. 22; 10
// samples a point, so sample s is at x = 58 + s / 10.
struct CanvasPointer : ::testing::Test {
  AppState app;
  PointerTracker tracker;
  testing::FixedMeasurer measurer;
  UiRect lanes{58, 22, 858, 382};
  UiRect ruler{58, 0, 858, 22};

  void SetUp() override {
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels.assign(2, std::vector<float>(8'000, 0.25f));
    app.doc = doc;
    app.view_start = 0;
    app.view_len = 8'000;
  }
  void frame(std::vector<PointerEvent> events) {
    FrameEvents ev;
    for (const PointerEvent& e : events) ev.push(e);
    handle_canvas_pointer(app, tracker.update(ev, 1.0f, false), measurer, lanes, ruler);
  }
  // A press and a release `moved` points to the right of it, in frames of
  // their own; a double click presses twice.
  void click(Vec2 at, float moved = 0.0f, Modifiers mods = {}, uint8_t clicks = 1) {
    frame({PointerEvent{Kind::Move, at, 0, {}, mods, 0}, PointerEvent{Kind::Press, at, 1, {}, mods, clicks}});
    const Vec2 to{at.x + moved, at.y};
    if (moved != 0.0f) frame({PointerEvent{Kind::Move, to, 0, {}, mods, 0}});
    frame({PointerEvent{Kind::Release, to, 1, {}, mods, clicks}});
  }
};

// During a punch-in the selection is what is re-recorded and playback runs
// from its pre-roll: a click, a double click, a Shift-click, a drag in the
// lanes and a click or drag in the ruler change neither of them.
TEST_F(CanvasPointer, DuringAPunchInClicksMoveNeitherThePlayPositionNorTheSelection) {
  struct Case {
    const char* what;
    Vec2 at;
    float moved;
    Modifiers mods;
    uint8_t clicks;
  };
  Modifiers shift;
  shift.shift = true;
  const Case cases[] = {
      {"click in the lanes", {358, 200}, 0, {}, 1},
      {"double click in the lanes", {358, 200}, 0, {}, 2},
      {"Shift-click in the lanes", {658, 200}, 0, shift, 1},
      {"drag in the lanes", {158, 200}, 300, {}, 1},
      {"click in the ruler", {458, 10}, 0, {}, 1},
      {"drag in the ruler", {158, 10}, 400, {}, 1},
  };
  for (bool punching : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (punching ? " during a punch-in" : ""));
      tracker = PointerTracker{};
      app.selection = SampleRange{1'000, 2'000};
      app.shared().position = 500.0;
      if (punching) {
        PunchInSession p;
        p.punch_start = 1'000;
        p.punch_end = 2'000;
        p.spliced_to = 1'200;
        app.punch_in = p;
      } else {
        app.punch_in.reset();
      }
      click(c.at, c.moved, c.mods, c.clicks);
      const bool kept = app.selection == SampleRange{1'000, 2'000} && app.shared().position.load() == 500.0;
      // Without a punch-in each of them moves one or the other: the
      // fixture reaches the canvas's handling.
      EXPECT_EQ(kept, punching);
    }
  }
}

}  // namespace
}  // namespace korvane
