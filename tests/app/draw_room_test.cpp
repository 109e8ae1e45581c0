#include "app/draw_room.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "platform/fake_shell.h"

namespace korvane {
namespace {

// A frame that failed for memory pauses drawing only while a recording
// runs (or waits for its Stop); the first frame without a failure draws
// again, and the status then says the window could not be drawn.
struct DrawRoomTest : AppFixture, ::testing::Test {};

TEST_F(DrawRoomTest, AFrameShortOfMemoryWhileRecordingPausesDrawing) {
  FakeShell shell;
  struct Case {
    bool recording, stop_wanted, failed, paused;
  } cases[] = {
      {false, false, true, false},  // no take at stake: the window draws as before
      {true, false, false, false},
      {true, false, true, true},
      {false, true, true, true},   // a Stop that waits for memory
      {true, false, false, false},  // memory back
  };
  for (const Case& c : cases) {
    app.recording = c.recording;
    app.capture_stop_wanted = c.stop_wanted;
    app.memory_failed_in_frame = c.failed;
    const bool was = app.drawing_paused;
    app.status_text.clear();
    pause_drawing_step(app, shell);
    EXPECT_EQ(shell.drawing_paused, c.paused);
    EXPECT_EQ(app.drawing_paused, c.paused);
    // Said in the status once the window shows again.
    if (was && !c.paused) {
      EXPECT_EQ(app.status_text.rfind("The window could not be drawn for lack of memory", 0), 0u) << app.status_text;
    } else {
      EXPECT_EQ(app.status_text, "");
    }
  }
  app.recording = false;
  app.capture_stop_wanted = false;
}

TEST(DrawRoom, AnAddressSpaceTooSmallHasNoRoom) {
  EXPECT_TRUE(address_space_has_room(kDrawRoomBytes));
  EXPECT_FALSE(address_space_has_room(size_t{1} << 62));
}

}  // namespace
}  // namespace korvane
