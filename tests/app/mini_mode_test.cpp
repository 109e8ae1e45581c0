/*
 * Tests the switch into and out of the compact view, made by dispatching ToggleCompactView,
 * through the window calls FakeShell logs and the app state the switch resets. toggle() clears the
 * log, dispatches, drops the repaint entries and returns the window calls in order. The cases
 * cover leaving a maximised window, restoring the saved size, position and on-top level, refusing
 * while a dialog is open, and app_update leaving the compact view when a dialog is requested.
 */
#include "app/mini_mode.h"

#include <gtest/gtest.h>

#include "app/app_update.h"
#include "app/dispatcher.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/file_dialogs.h"

namespace korvane {
namespace {

struct MiniMode : ::testing::Test, AppFixture {
  MiniMode() { install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); }); }

  std::vector<std::string> toggle() {
    shell.log.clear();
    ShellCommandGui gui(shell, dialogs);
    dispatch_command(app, Command{CommandKind::ToggleCompactView}, gui);
    // Every command asks for a frame; only the window commands count here.
    std::erase(shell.log, "repaint");
    return shell.log;
  }

  FakeShell shell;
  NoFileDialogs dialogs;
};

using Log = std::vector<std::string>;

TEST_F(MiniMode, FromAMaximisedWindowAndBackAtTheOrdinarySize) {
  shell.window.maximized = true;
  shell.window.inner_size = {1920, 1050};
  shell.window.outer_rect = Rect{0, 0, 1920, 1080};
  app.meter_history = {0.5f, 0.25f};
  app.record_options_open = true;
  app.open_menu = OpenMenu{};
  // The window is unmaximised before it is resized, and going small clears the meter history, the
  // record options and the open menu.
  EXPECT_EQ(toggle(), (Log{"unmaximize", "min_size 330 92", "size 360 100", "on_top 1"}));
  EXPECT_TRUE(app.compact);
  EXPECT_TRUE(app.always_on_top);
  EXPECT_TRUE(app.meter_history.empty());
  EXPECT_FALSE(app.record_options_open);
  EXPECT_FALSE(app.open_menu);
  shell.window.maximized = false;
  EXPECT_EQ(toggle(), (Log{"on_top 0", "min_size 1167 345", "size 1167 610"}));
  EXPECT_FALSE(app.compact);
  EXPECT_FALSE(app.always_on_top);
  // Nothing saved from the compact view is kept after returning.
  EXPECT_FALSE(app.saved_viewport);
  // The frame sends the toolbar's minimum again.
  shell.log.clear();
  // Sent by the frame as well as by the toggle.
  app_update(app, shell);
  EXPECT_EQ(shell.logged("min_size"), Log{"min_size 1167 345"});
}

TEST_F(MiniMode, BackToTheSavedSizePositionAndLevel) {
  shell.window.inner_size = {1300, 700};
  shell.window.outer_rect = Rect{100, 50, 1302, 730};
  app.always_on_top = true;
  EXPECT_EQ(toggle(), (Log{"min_size 330 92", "size 360 100", "on_top 1"}));
  shell.window.outer_rect = Rect{400, 300, 362, 130};  // moved while small
  // The size and position saved on entry come back, even though the window was moved while small;
  // the on-top level returns to what it was before.
  EXPECT_EQ(toggle(), (Log{"on_top 1", "min_size 1167 345", "size 1300 700", "position 100 50"}));
  EXPECT_TRUE(app.always_on_top);
}

TEST_F(MiniMode, NotWhileADialogIsOpen) {
  app.dialog = Dialog{Dialog::About{}};
  // Refused outright: no window call is made and the view stays full.
  EXPECT_EQ(toggle(), Log{});
  EXPECT_FALSE(app.compact);
}

TEST_F(MiniMode, ADialogAskedForWhileSmallBringsTheFullWindowBack) {
  toggle();
  ASSERT_TRUE(app.compact);
  app.dialog = Dialog{Dialog::About{}};
  // A frame with a dialog pending while compact returns to the full view and keeps the dialog.
  app_update(app, shell);
  EXPECT_FALSE(app.compact);
  EXPECT_TRUE(app.dialog);
}

}  // namespace
}  // namespace korvane
