/*
 * Tests the software update window's actions and content. Each test puts a fresh UpdateWorker into
 * a chosen state with stand_at. It then calls software_update_actions with the state the frame
 * drew, an optional button index and the Enter and Escape flags. It checks the returned bool, the
 * worker's state, the dialog and the count of window closes. The worker's run hook never starts a
 * command, so an install always fails with a message naming the program it would have run. Restart
 * tests instead point the worker at a real shell script, which leaves a marker file when it is
 * started.
 */
#include "app/duties/software_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/dialogs/save_dialogs.h"
#include "command_fixture.h"

namespace korvane {
namespace {

// The `dir` and `gui` members come from CommandTest; `gui.closes` counts window closes.
struct SoftwareUpdate : CommandTest {
  // A window whose update state stands at `state`, its program file at `program`.
  void stand_at(UpdateState state, std::string program = {}) {
    UpdateSetup setup;
    setup.program = program;
    // The first field of CommandOutput carries the error, so every command run through the worker
    // fails with "<program> is not run here".
    setup.run = [](const std::string& p, const std::vector<std::string>&, const CommandLimits&) {
      return CommandOutput{p + " is not run here", {}};
    };
    // A new worker replaces the old one on each call, so one test can stand at several states in
    // turn.
    app.update_status = std::make_shared<UpdateWorker>(setup);
    app.update_status->set(std::move(state));
  }
  UpdateState now() const { return app.update_status->snapshot(); }
};

TEST_F(SoftwareUpdate, EnterWhileAvailableStartsTheInstall) {
  stand_at({UpdateState::Available{{"1.11.0", "k.tar", "00", {}}}});
  // Enter with no button pressed; the install then runs in the background, so the test polls
  // below.
  EXPECT_TRUE(software_update_actions(app, gui, now(), std::nullopt, true, false));
  // Waits at most 200 × 5 ms = 1 s for the state to leave Installing.
  for (int i = 0; i < 200 && app.update_status->snapshot().is<UpdateState::Installing>(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const UpdateState s = app.update_status->snapshot();
  ASSERT_TRUE(s.is<UpdateState::Failed>());
  // The install's command is `curl`, so the run hook's message reads "curl is not run here".
  EXPECT_EQ(std::get<UpdateState::Failed>(s.value).message, "curl is not run here");
}

// The check finished between drawing "Checking..." and acting on Enter: the
// offer the user never saw is not installed.
TEST_F(SoftwareUpdate, EnterActsOnTheStateTheFrameDrew) {
  stand_at({UpdateState::Available{{"1.11.0", "k.tar", "00", {}}}});
  const UpdateState drawn{UpdateState::Checking{}};
  // The worker holds Available, but the frame drew Checking; Enter is still handled, yet nothing
  // is installed.
  EXPECT_TRUE(software_update_actions(app, gui, drawn, std::nullopt, true, false));
  EXPECT_TRUE(now().is<UpdateState::Available>()) << "no install was started";
}

TEST_F(SoftwareUpdate, EscapeClosesUnlessInstalling) {
  stand_at({UpdateState::Installing{}});
  EXPECT_TRUE(software_update_actions(app, gui, now(), std::nullopt, false, true));
  stand_at({UpdateState::Installed{"1.11.0"}});
  // Escape returns true while Installing and false once Installed; neither case closes the window.
  EXPECT_FALSE(software_update_actions(app, gui, now(), std::nullopt, false, true));
  EXPECT_EQ(gui.closes, 0);
}

TEST_F(SoftwareUpdate, RestartStartsTheProgramFileAndClosesTheWindow) {
  const std::string marker = dir.file("started");
  const std::string program = dir.file("korvane");
  const std::string script = "#!/bin/sh\ntouch '" + marker + "'\n";
  test::write_bytes(program, std::vector<uint8_t>(script.begin(), script.end()));
  ::chmod(program.c_str(), 0755);
  stand_at({UpdateState::Installed{"1.11.0"}}, program);
  // Button 0 on an Installed state is the restart.
  EXPECT_FALSE(software_update_actions(app, gui, now(), 0, false, false));
  EXPECT_TRUE(app.close_allowed);
  EXPECT_EQ(gui.closes, 1);
  // The restarted program runs on its own, so its marker may appear late; this waits at most 400 ×
  // 5 ms = 2 s.
  for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(SoftwareUpdate, AFailedRestartShowsTheErrorAndKeepsTheWindow) {
  // A missing program file makes the restart fail with the system's ENOENT text in an error
  // dialog.
  stand_at({UpdateState::Installed{"1.11.0"}}, dir.file("gone"));
  EXPECT_FALSE(software_update_actions(app, gui, now(), 0, false, false));
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message,
            "Could not restart Korvane: No such file or directory");
  EXPECT_FALSE(app.close_allowed);
  EXPECT_EQ(gui.closes, 0);
}

TEST_F(SoftwareUpdate, UnsavedAudioInATakeOffersNoRestart) {
  stand_at({UpdateState::Installed{"1.11.0"}}, dir.file("korvane"));
  auto take = std::make_shared<SampleDoc>(new_sample_doc());
  take->channels = {{0.25f}};
  // One kept take holding a single sample counts as unsaved audio, leaving only the OK button.
  app.takes.push_back(kept_take(take, 2, true));
  EXPECT_EQ(software_update_content(app, now()).buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(software_update_actions(app, gui, now(), std::nullopt, true, false));
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(gui.closes, 0);
}

// A recording still waiting for its trigger has made nothing unsaved yet,
// but a restart would end it without a word: no restart is offered while
// the input is captured, and Enter closes nothing.
TEST_F(SoftwareUpdate, ARecordingOffersNoRestart) {
  stand_at({UpdateState::Installed{"1.11.0"}}, dir.file("korvane"));
  app.rec_mode = RecStartMode::OnInput;
  app.recording = true;
  ASSERT_FALSE(has_unsaved_audio(app));
  EXPECT_EQ(software_update_content(app, now()).buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(software_update_actions(app, gui, now(), std::nullopt, true, false));
  EXPECT_FALSE(app.close_allowed);
  EXPECT_EQ(gui.closes, 0);
  // Reset so no recording outlives the test.
  app.recording = false;
}

}  // namespace
}  // namespace korvane
