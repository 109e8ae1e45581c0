#include "platform/frame_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvane {
namespace {

TEST(FramePacer, FramesAskedAtOnceComeNoFasterThanTheDisplay) {
  FramePacer pacer(17);
  // A recording asks for the next frame at once, every frame.
  EXPECT_EQ(frames_without_events(pacer, 1'000, [&](uint64_t) { pacer.now(); }, [](uint64_t) { return true; }), 59);
  // The first frame does not wait.
  FramePacer first(17);
  first.now();
  EXPECT_EQ(first.wake(5), 5u);
}

TEST(FramePacer, AWatchedIdleWindowDrawsOnlyForAChange) {
  // An input open: a check every 33 ms; the meters move for 100 ms from 500.
  FramePacer pacer(17);
  int checks = 0;
  const int frames = frames_without_events(
      pacer, 10'000, [&](uint64_t t) { pacer.watch(t, 33); },
      [&](uint64_t t) {
        ++checks;
        return t >= 500 && t < 600;
      });
  EXPECT_EQ(frames, 4);  // the first, then one per check that found the meters moving
  EXPECT_GT(checks, 250);
  // With nothing asked the window waits for events alone.
  FramePacer idle(17);
  idle.frame_began(0);
  EXPECT_FALSE(idle.wake(1));
}

TEST(FramePacer, TimesAskedForKeepTheEarliestAndOutliveFramesBeforeThem) {
  FramePacer pacer(17);
  pacer.frame_began(0);
  pacer.at(500);
  pacer.at(200);
  pacer.watch(0, 1'000);
  EXPECT_EQ(pacer.wake(10), 200u);
  EXPECT_FALSE(pacer.timed_out(199, [] { return true; }));
  EXPECT_TRUE(pacer.timed_out(200, [] { return false; }));
  pacer.frame_began(100);  // an event's frame before the time asked for
  EXPECT_EQ(pacer.wake(101), 200u);
  pacer.frame_began(200);
  EXPECT_FALSE(pacer.wake(201));  // the watch ended with the frame
}

}  // namespace
}  // namespace korvane
