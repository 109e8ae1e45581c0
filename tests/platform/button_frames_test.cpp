#include "platform/button_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// Each frame's presses (+) and releases (-) of the primary button, and what
// the toolkit is shown from that frame on, one letter a frame (d down, u up).
TEST(ButtonFrames, EveryChangeGetsAFrameOfItsOwn) {
  const struct {
    const char* name;
    std::vector<std::string> frames;
    std::string shown;
  } cases[] = {
      {"a press, then its release", {"+", "", "-", ""}, "dduu"},
      {"a click within one frame", {"+-", "", ""}, "duu"},
      {"a person's double-click on a slow frame", {"+", "-+", "-", "", ""}, "duduu"},
      {"a double-click within one frame", {"+-+-", "", "", "", ""}, "duduu"},
      {"a release with nothing held", {"-", ""}, "uu"},
      {"a press repeated", {"+", "+", "-"}, "ddu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonFrames b;
    std::string shown;
    for (const std::string& f : c.frames) {
      for (char e : f) b.push(0, e == '+');
      shown += b.next_frame(0) ? 'd' : 'u';
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_FALSE(b.pending());
  }
}

TEST(ButtonFrames, ButtonsAreApartAndPendingAsksForAnotherFrame) {
  ButtonFrames b;
  b.push(0, true);
  b.push(0, false);
  b.push(1, true);
  b.push(ButtonFrames::kButtons, true);  // no such button
  EXPECT_TRUE(b.next_frame(0));
  EXPECT_TRUE(b.next_frame(1));
  EXPECT_FALSE(b.next_frame(2));
  EXPECT_TRUE(b.pending());
  EXPECT_FALSE(b.next_frame(0));
  EXPECT_FALSE(b.pending());
  EXPECT_FALSE(b.next_frame(ButtonFrames::kButtons));
}

// The system's click count, timed as the clicks happened, marks the second
// press of a double-click in the frame that shows it, however late.
TEST(ButtonFrames, TheSecondPressOfADoubleClickIsMarkedWhereItIsShown) {
  ButtonFrames b;
  b.push(0, true, 1);
  EXPECT_TRUE(b.next_frame(0));
  EXPECT_FALSE(b.double_clicked(0));
  b.push(0, false);
  b.push(0, true, 2);
  EXPECT_FALSE(b.next_frame(0));
  EXPECT_FALSE(b.double_clicked(0));
  EXPECT_TRUE(b.next_frame(0));
  EXPECT_TRUE(b.double_clicked(0)) << "the second press";
  b.push(0, false);
  EXPECT_FALSE(b.next_frame(0));
  EXPECT_FALSE(b.double_clicked(0));
  b.push(0, true, 3);  // a third click starts over
  EXPECT_TRUE(b.next_frame(0));
  EXPECT_FALSE(b.double_clicked(0));
  b.push(0, false);
  b.push(0, true, 4);
  b.next_frame(0);
  EXPECT_TRUE(b.next_frame(0));
  EXPECT_TRUE(b.double_clicked(0));
}

}  // namespace
}  // namespace korvane
