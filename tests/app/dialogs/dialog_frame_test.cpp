/*
 * Tests how show_dialogs handles a dialog each frame, using a FakeShell and a draw hook that
 * records every DialogFrame and runs an optional script per test. The hook checks that the dialog
 * is moved out of app.dialog while drawn; afterwards it is put back with its changes unless the
 * frame closed it or another dialog took its place. frame() clears the queued events after each
 * call, so keys do not carry into the next frame.
 */
#include "app/dialogs/dialog_frame.h"

#include <gtest/gtest.h>

#include "app/app_update.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/keys.h"

namespace korvane {
namespace {

// The frame rules with a scripted drawing in place of the toolkit's.
struct DialogFrameTest : ::testing::Test, AppFixture {
  FakeShell shell;
  std::vector<DialogFrame> seen;
  std::function<void(AppState&, Dialog&, DialogFrame&)> script;

  DialogFrameTest() {
    // Empty hosts leave the fixture with no audio device.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    app.draw_dialog = [this](AppState& a, Shell&, Dialog& d, DialogFrame& f) {
      EXPECT_FALSE(a.dialog) << "the dialog is taken out while it is drawn";
      seen.push_back(f);
      if (script) script(a, d, f);
    };
  }
  // The fourth KeyEvent field marks a press; a release with it false is pushed below.
  void key(int32_t logical) { shell.frame_events.push(KeyEvent{logical, 0, {}, true, false}); }
  void frame() {
    show_dialogs(app, shell);
    shell.frame_events.clear();
  }
};

TEST_F(DialogFrameTest, TakesOutAndPutsBackWithTheFramesChanges) {
  app.dialog = Dialog{Dialog::Amp{}};
  // The edit is made on the taken-out copy and must survive the put-back.
  script = [](AppState&, Dialog& d, DialogFrame&) { std::get<Dialog::Amp>(d.kind).left = 0.5f; };
  frame();
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Amp>(app.dialog->kind).left, 0.5f);
  script = [](AppState&, Dialog&, DialogFrame& f) { f.keep_open = false; };
  frame();
  EXPECT_FALSE(app.dialog);
}

TEST_F(DialogFrameTest, EnterAndEscapeAreSeenConsumedOrNot) {
  app.dialog = Dialog{Dialog::Amp{}};
  key(keys::kReturn);
  // Return is reported as enter even though it was consumed; the Escape release is not a press, so
  // the dialog stays.
  shell.frame_events.consume_key(keys::kReturn, {});
  shell.frame_events.push(KeyEvent{keys::kEscape, 0, {}, false, false});  // a release is no press
  frame();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].enter);
  EXPECT_FALSE(seen[0].escape);
  EXPECT_TRUE(app.dialog);
}

TEST_F(DialogFrameTest, EscapeClosesUnlessAToolkitListIsOpen) {
  app.dialog = Dialog{Dialog::InsertSilence{}};
  // An open toolkit popup makes Escape close only the popup.
  script = [](AppState&, Dialog&, DialogFrame& f) { f.toolkit_popup_open = true; };
  key(keys::kEscape);
  frame();
  EXPECT_TRUE(app.dialog) << "the list closes, not the window";
  script = nullptr;
  key(keys::kEscape);
  frame();
  EXPECT_FALSE(app.dialog);

  app.dialog = Dialog{Dialog::SoftwareUpdate{}};
  key(keys::kEscape);
  frame();
  // The software update dialog is left open by the frame's Escape rule.
  EXPECT_TRUE(app.dialog) << "the update window decides on Escape itself";
}

TEST_F(DialogFrameTest, ADialogOpenedByTheFrameTakesThePlace) {
  app.dialog = Dialog{Dialog::Amp{}};
  // A dialog opened during the draw takes the place instead of being overwritten by the put-back.
  script = [](AppState& a, Dialog&, DialogFrame&) { show_error(a, "Could not restart Korvane: gone"); };
  frame();
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::Error>(app.dialog->kind));
}

TEST_F(DialogFrameTest, AFrameWithoutADialogForgetsTheUndoSnapshot) {
  app.dialog = Dialog{Dialog::EditMarker{0}};
  app.dialog_undo_taken = true;
  // The snapshot flag survives frames while a dialog is open and is cleared on the first frame
  // without one.
  frame();
  EXPECT_TRUE(app.dialog_undo_taken);
  app.dialog.reset();
  frame();
  EXPECT_FALSE(app.dialog_undo_taken);
}

// The close path of the frame: a close request with unsaved audio is
// cancelled and asks first; nothing is asked without unsaved audio.
TEST_F(DialogFrameTest, CloseRequestWithUnsavedAudioAsksFirst) {
  load(1, 10, 0.5f);
  app.modified = true;
  shell.frame_events.push(CloseRequest{});
  // This runs the whole app update, not only show_dialogs, so the close request goes through the
  // frame's close path.
  app_update(app, shell);
  EXPECT_EQ(shell.logged("cancel_close").size(), 1u);
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::SaveBeforeQuit>(app.dialog->kind));
}

}  // namespace
}  // namespace korvane
