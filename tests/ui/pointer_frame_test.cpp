// The canvas's pointer record: drags after 6 points, clicks before, areas
// that keep their press, the toolkit's windows holding the pointer, wheel
// scrolling and the Ctrl + wheel zoom, all in GUI points.
#include "ui/pointer_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvane {
namespace {

using Kind = PointerEvent::Kind;
constexpr auto kPrimary = PointerButton::Primary;

// Each test drives one PointerTracker over several frames. The PointerFrame reference that update
// returns is read again after later frame() calls, so it must stay bound to the tracker's current
// frame. zoom and blocked are handed to every update.
struct Tracker : ::testing::Test {
  PointerTracker tracker;
  float zoom = 1.0f;
  bool blocked = false;

  // Pushes the events in order and runs exactly one update, so each call is one frame.
  PointerFrame& frame(std::vector<PointerEvent> events) {
    FrameEvents ev;
    for (auto& e : events) ev.push(e);
    return tracker.update(ev, zoom, blocked);
  }
  // Button numbers as the tests use them: 1 is Primary, 2 Middle and 3 Secondary. The wheel delta
  // stays empty, and the click count defaults to 1.
  static PointerEvent ev(Kind k, Vec2 at, int button = 0, Modifiers mods = {}, uint8_t clicks = 1) {
    return PointerEvent{k, at, button, {}, mods, clicks};
  }
  // A wheel event carries no button and no click count, only the notches moved.
  static PointerEvent wheel(Vec2 at, Vec2 notches, Modifiers mods = {}) {
    return PointerEvent{Kind::Wheel, at, 0, notches, mods, 0};
  }
};

// The limit is strict. A move of exactly 6 points still releases as a click, while 6.5 starts a
// drag. The Release passes a click count of 2, which the frame must report as it is.
TEST_F(Tracker, ADragStartsBeyondSixPointsAReleaseBeforeIsAClick) {
  struct Case {
    float moved;  // points from the press before the release
    bool drag;
  };
  for (Case c : {Case{0, false}, Case{6, false}, Case{6.5f, true}, Case{40, true}}) {
    SCOPED_TRACE(c.moved);
    // A fresh tracker for each case, so no press or drag from the last case carries over.
    tracker = PointerTracker{};
    PointerFrame& f = frame({ev(Kind::Move, {100, 50}), ev(Kind::Press, {100, 50}, 1)});
    EXPECT_TRUE(f.button(kPrimary).pressed);
    EXPECT_FALSE(f.button(kPrimary).dragging);
    frame({ev(Kind::Move, {100 + c.moved, 50})});
    EXPECT_EQ(f.button(kPrimary).drag_started, c.drag);
    EXPECT_EQ(f.button(kPrimary).dragging, c.drag);
    if (c.drag) {
      EXPECT_FLOAT_EQ(f.button(kPrimary).drag_delta.x, c.moved);  // all of it since the press
    }
    frame({ev(Kind::Release, {100 + c.moved, 50}, 1, {}, 2)});
    EXPECT_EQ(f.button(kPrimary).clicked, !c.drag);
    EXPECT_EQ(f.button(kPrimary).drag_stopped, c.drag);
    EXPECT_EQ(f.button(kPrimary).clicks, 2);
    EXPECT_FALSE(f.button(kPrimary).down);
    EXPECT_EQ(f.button(kPrimary).origin->x, 100);
  }
}

// The 10-point move in the second frame passes the limit and starts the drag. The third frame's
// two moves, from (10, 0) through (13, 4) to (15, 5), give a delta of only (5, 5), not the total
// since the press.
TEST_F(Tracker, LaterMovesOfADragCountFrameByFrame) {
  frame({ev(Kind::Press, {0, 0}, 2)});
  frame({ev(Kind::Move, {10, 0})});
  PointerFrame& f = frame({ev(Kind::Move, {13, 4}), ev(Kind::Move, {15, 5})});
  const ButtonFrame& middle = f.button(PointerButton::Middle);
  EXPECT_TRUE(middle.dragging && !middle.drag_started);
  EXPECT_FLOAT_EQ(middle.drag_delta.x, 5);
  EXPECT_FLOAT_EQ(middle.drag_delta.y, 5);
  EXPECT_FLOAT_EQ(f.delta.x, 5);
  // A frame without input keeps the drag and the position.
  frame({});
  EXPECT_TRUE(f.button(PointerButton::Middle).dragging);
  EXPECT_FLOAT_EQ(f.button(PointerButton::Middle).drag_delta.x, 0);
  EXPECT_FLOAT_EQ(f.pos->x, 15);
}

TEST_F(Tracker, PositionsAreGuiPoints) {
  // Window points are divided by the zoom: 100 / 0.5 = 200 and 40 / 0.5 = 80.
  zoom = 0.5f;
  PointerFrame& f = frame({ev(Kind::Move, {100, 40})});
  EXPECT_FLOAT_EQ(f.pos->x, 200);
  EXPECT_FLOAT_EQ(f.pos->y, 80);
  // 4 window points are 8 GUI points: a drag.
  frame({ev(Kind::Press, {100, 40}, 1)});
  EXPECT_TRUE(frame({ev(Kind::Move, {104, 40})}).button(kPrimary).drag_started);
}

TEST_F(Tracker, AnAreaKeepsItsPressUntilTheRelease) {
  const UiRect lanes{0, 0, 100, 100}, scroller{0, 100, 100, 116};
  PointerFrame& f = frame({ev(Kind::Press, {50, 50}, 1)});
  EXPECT_TRUE(f.area(PointerArea::Lanes, lanes).owned);
  EXPECT_FALSE(f.area(PointerArea::Scroller, scroller).owned);
  // Over the scroller now, but the press is the lanes'.
  frame({ev(Kind::Move, {50, 108})});
  AreaResponse l = f.area(PointerArea::Lanes, lanes);
  AreaResponse s = f.area(PointerArea::Scroller, scroller);
  EXPECT_TRUE(l.dragged());
  EXPECT_FALSE(l.hovered);
  EXPECT_FALSE(s.hovered || s.owned || s.dragged());
  // Even in the release frame the scroller is not hovered. Hover comes back one frame later.
  frame({ev(Kind::Release, {50, 108}, 1)});
  EXPECT_TRUE(f.area(PointerArea::Lanes, lanes).drag_stopped());
  EXPECT_TRUE(f.area(PointerArea::Scroller, scroller).hovered == false);
  // Released: the next frame the scroller is hovered again.
  frame({});
  EXPECT_TRUE(f.area(PointerArea::Scroller, scroller).hovered);
  EXPECT_FALSE(f.area(PointerArea::Lanes, lanes).owned);
}

// A press taken while blocked stays ignored after the block lifts. The later move and release give
// neither a drag nor a click.
TEST_F(Tracker, NothingReactsWhileAToolkitWindowHoldsThePointer) {
  const UiRect lanes{0, 0, 100, 100};
  blocked = true;
  PointerFrame& f = frame({ev(Kind::Press, {50, 50}, 1)});
  AreaResponse r = f.area(PointerArea::Lanes, lanes);
  EXPECT_FALSE(r.owned || r.hovered);
  EXPECT_FALSE(f.hover_pos());
  blocked = false;
  frame({ev(Kind::Move, {80, 50})});
  EXPECT_FALSE(f.area(PointerArea::Lanes, lanes).dragged());
  frame({ev(Kind::Release, {80, 50}, 1)});
  EXPECT_FALSE(f.area(PointerArea::Lanes, lanes).clicked());
}

// A press and a release within one frame are both reported. clicked() with no button does not see
// the Secondary click.
TEST_F(Tracker, QuickClickWithinOneFrame) {
  PointerFrame& f = frame({ev(Kind::Press, {20, 20}, 3), ev(Kind::Release, {20, 20}, 3)});
  AreaResponse r = f.area(PointerArea::Lanes, {0, 0, 100, 100});
  EXPECT_TRUE(r.pressed(PointerButton::Secondary));
  EXPECT_TRUE(r.clicked(PointerButton::Secondary));
  EXPECT_FALSE(r.clicked());
}

// Each notch scrolls 50 points, and the horizontal sign is flipped. With Ctrl the zoom factor is
// exp(0.25 × notches.y), so 1 gives e^0.25 and −2 gives e^−0.5. Shift leaves vertical scrolling as
// it is.
TEST_F(Tracker, WheelScrollsFiftyPointsANotchCtrlWheelZooms) {
  struct Case {
    Vec2 notches;
    Modifiers mods;
    Pt scroll;
    float zoom;
  };
  const Case cases[] = {
      {{0, 1}, {}, {0, 50}, 1.0f},                                // away from the user
      {{1, 0}, {}, {-50, 0}, 1.0f},                               // to the right: content to the left
      {{0, 1}, {.ctrl = true}, {0, 0}, std::exp(0.25f)},         // zoom, no scroll
      {{0, -2}, {.ctrl = true}, {0, 0}, std::exp(-0.5f)},
      {{0, 1}, {.shift = true}, {0, 50}, 1.0f},
  };
  // The tracker is not reset between cases, so each wheel frame must stand on its own.
  for (const Case& c : cases) {
    PointerFrame& f = frame({wheel({30, 40}, c.notches, c.mods)});
    EXPECT_FLOAT_EQ(f.scroll.x, c.scroll.x);
    EXPECT_FLOAT_EQ(f.scroll.y, c.scroll.y);
    EXPECT_FLOAT_EQ(f.zoom, c.zoom);
    EXPECT_EQ(f.mods, c.mods);
    EXPECT_FLOAT_EQ(f.pos->x, 30);  // the wheel's own position
  }
  EXPECT_FLOAT_EQ(frame({}).scroll.y, 0);  // one frame only
}

TEST_F(Tracker, ModifiersFollowKeysAndPointerEvents) {
  FrameEvents keys;
  keys.push(KeyEvent{0, 0, Modifiers{.ctrl = true, .alt = true}, true, false});
  EXPECT_TRUE(tracker.update(keys, 1.0f, false).mods.alt);
  EXPECT_TRUE(frame({}).mods.ctrl);  // kept while nothing says otherwise
  // A pointer event with empty modifiers replaces the ones a key event set.
  EXPECT_FALSE(frame({ev(Kind::Move, {1, 1})}).mods.ctrl);
}

}  // namespace
}  // namespace korvane
