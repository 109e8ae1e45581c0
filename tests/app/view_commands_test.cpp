// Region stepping, zooming to the selection and the selection, transport
// and view commands around them.
#include <gtest/gtest.h>

#include "app/app_update.h"
#include "command_fixture.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"

namespace korvane {
namespace {

using K = CommandKind;
using ViewCommands = CommandTest;

// With no markers the command only reports a status. With regions 0-1000, 1000-5000 and 5000-8000
// and the play position at 1000, the region that starts at 1000 is not counted as next, so the
// step lands on region 3. That region becomes the selection and selected item 2, the play position
// moves to its start 5000, and the 2000-sample view is expected to start at 4800.
TEST_F(ViewCommands, StepsToTheNextAndPreviousRegion) {
  run(K::GoToNextRegion);
  EXPECT_EQ(app.status_text, "Add some regions first");
  SampleDoc& d = load(1, 100'000);
  d.markers = {region_marker(0, 1000), region_marker(1000, 5000), region_marker(5000, 8000)};
  app.view_len = 2000;
  app.shared().position = 1000;
  run(K::GoToNextRegion);
  EXPECT_EQ(app.status_text, "Region 3 of 3");
  EXPECT_EQ(app.selection, (SampleRange{5000, 8000}));
  EXPECT_EQ(app.selected_item, 2u);
  EXPECT_EQ(app.shared().position.load(), 5000);
  EXPECT_EQ(app.view_start, 4800);  // brought into view
  // The engine's copy of the document must match the window's after the step.
  EXPECT_EQ(engine_document(app.shared()), app.doc);
  run(K::GoToNextRegion);
  EXPECT_EQ(app.status_text, "No next region");
  EXPECT_EQ(app.selection, (SampleRange{5000, 8000}));
  // With no selection and the position back at 1000, the previous region is the one starting at 0;
  // from there no earlier region exists.
  app.selection.reset();
  app.shared().position = 1000;
  run(K::GoToPreviousRegion);
  EXPECT_EQ(app.status_text, "Region 1 of 3");
  EXPECT_EQ(app.selection, (SampleRange{0, 1000}));
  run(K::GoToPreviousRegion);
  EXPECT_EQ(app.status_text, "No previous region");
}

// A 4-sample selection cannot shrink the view below 16 samples, so the view keeps its 16-sample
// minimum and starts at the selection start. The same minimum holds when a whole 10-sample file is
// shown.
TEST_F(ViewCommands, ZoomsAndSelections) {
  load(1, 10'000);
  app.selection = SampleRange{500, 504};
  run(K::ZoomToSelection);
  EXPECT_EQ(app.view_len, 16);  // the smallest view
  EXPECT_EQ(app.view_start, 500);
  app.selection.reset();
  run(K::SelectBefore);
  EXPECT_FALSE(app.selection);
  load(1, 10);
  run(K::ZoomFull);
  EXPECT_EQ(app.view_start, 0);
  EXPECT_EQ(app.view_len, 16);
}

// PlayLooped while playback already runs only switches looping on. RecordAppend that starts no
// recording leaves both the append flag and its saved copy false.
TEST_F(ViewCommands, TransportAndRecordingRefusals) {
  load(1, 10'000);
  app.shared().playing = true;
  run(K::PlayLooped);
  EXPECT_TRUE(app.loop_on);
  EXPECT_TRUE(app.shared().playing);  // only looping turned on
  app.shared().playing = false;
  // No recording can start here: the append flag stays as it was.
  app.rec_append = false;
  run(K::RecordAppend);
  EXPECT_FALSE(app.recording);
  EXPECT_FALSE(app.rec_append);
  EXPECT_FALSE(app.saved_rec_append);
}

TEST_F(ViewCommands, ViewAndWindowCommands) {
  run(Command::with_option(K::SetDisplay, 1));
  run(Command::with_option(K::SetDisplay, 2));
  // Only the last of the two display options is expected to remain.
  EXPECT_EQ(app.display, DisplayMode::Dual);
  app.update_check_auto = true;
  // A manual update check turns automatic checks off and opens the software update dialog.
  run(K::CheckForUpdates);
  EXPECT_FALSE(app.update_check_auto);
  EXPECT_TRUE(app.dialog && std::holds_alternative<Dialog::SoftwareUpdate>(app.dialog->kind));
}

// Both audio host factories return null, so the app runs without an audio device. The first update
// settles the start-up theme; clearing the log means only later theme calls are counted. Two
// toggles in one frame cancel out, and a second update runs so that a deferred theme change would
// also show up.
TEST(ThemeCommands, TwoTogglesInOneFrameApplyNoTheme) {
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  AppState app(std::make_shared<ManualClock>());
  FakeShell shell;
  app_update(app, shell);
  const bool dark = app.dark;
  shell.log.clear();
  app.commands = {K::ToggleTheme, K::ToggleTheme};
  app_update(app, shell);
  app_update(app, shell);
  EXPECT_EQ(app.dark, dark);
  EXPECT_TRUE(shell.logged("theme").empty());
}

}  // namespace
}  // namespace korvane
