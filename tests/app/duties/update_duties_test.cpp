/*
 * Tests what a window does in its first frames. app_update runs against a FakeShell, with no audio
 * hosts and a wall clock fixed at kNow. The UpdateWorker's run hook counts its calls and answers
 * with the given JSON or with a curl error. site_answers sets up a fresh worker, and frames()
 * drives frames until startup is done and the check has ended. The cases cover how often the check
 * runs, what it records, when the update window may open, the one-time removal of the `.old`
 * program file and when the recent files list is written.
 */
#include "app/duties/update_duties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/app_update.h"
#include "app/duties/recent_list.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "io/io_test_support.h"
#include "platform/fake_shell.h"
#include "project/project_test_support.h"
#include "project/recent_files.h"

namespace korvane {
namespace {

// Wall clock seconds. The case table takes 1'800'000'000, the whole part, as now.
constexpr double kNow = 1'800'000'000.25;

struct FirstFrame : ::testing::Test, AppFixture {
  FirstFrame() {
    // With no audio hosts, no device is opened while frames run.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    app.wall_clock = [] { return kNow; };
    program = dir.file("korvane");
    // The program file must exist; its sibling `korvane.old` is what the tidy-up removes.
    test::write_bytes(program, {'p'});
  }

  // The window's update state answers with `json` (or fails).
  void site_answers(std::optional<std::string> json) {
    UpdateSetup setup;
    setup.site = "https://updates.test";
    setup.program = program;
    setup.run = [this, json](const std::string&, const std::vector<std::string>&, const CommandLimits&) {
      ++runs;
      // A present answer comes back with no error as the command's output. A missing one comes
      // back as a failed curl, with no output.
      return json ? CommandOutput{std::nullopt, *json} : CommandOutput{"curl: (6) Could not resolve host", {}};
    };
    app.update_status = std::make_shared<UpdateWorker>(setup);
  }

  // Frames until the frame after the first has run and the check has ended.
  void frames() {
    // Gives up after 400 frames, about 2 s, if startup or the check never ends.
    for (int i = 0; i < 400; ++i) {
      app_update(app, shell);
      // The loop also waits for the automatic check's flag to clear, not only for the worker's
      // state.
      if (app.startup_done && !app.update_status->snapshot().is<UpdateState::Checking>() && !app.update_check_auto)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One frame more always runs after the loop, even when it gave up.
    app_update(app, shell);
  }

  test::TempDir dir;
  std::string program;
  FakeShell shell;
  std::atomic<int> runs{0};
};

const std::string kNewer = R"({"version": "1.11.0", "files": {"linux": {"file": "k.tar", "sha256": "00"}}})";
// Same version as the one running, so the cases expect no window to open.
const std::string kSame = R"({"version": "1.10.0"})";

TEST_F(FirstFrame, ChecksAtMostDailyAndRecordsOnlyAnAnswer) {
  struct Case {
    const char* what;
    uint64_t last;
    std::optional<std::string> answer;
    bool check_updates;
    int runs;
    uint64_t last_after;
    bool popup;
  };
  const uint64_t now = 1'800'000'000;
  // Traced against now = 1'800'000'000: a last check at now - 86'400 is exactly one day old and no
  // check runs; at now - 86'401 one check runs and the time becomes now. A failed answer leaves
  // the old time. A time 5'000 s ahead of now runs no check and stays as it was.
  const std::vector<Case> cases = {
      {"a day ago exactly: no check", now - 86'400, kNewer, true, 0, now - 86'400, false},
      {"a day and a second: check", now - 86'401, kSame, true, 1, now, false},
      {"a newer version opens the window", now - 86'401, kNewer, true, 1, now, true},
      {"a failed check records no time", now - 90'000, std::nullopt, true, 1, now - 90'000, false},
      {"a last check in the future counts as now", now + 5'000, kNewer, true, 0, now + 5'000, false},
      {"checks switched off", 0, kNewer, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs = 0;
    // Cleared so each case goes through the first and second frame again.
    app.first_frame_seen = false;
    app.startup_done = false;
    app.dialog.reset();
    app.last_update_check = c.last;
    app.check_updates = c.check_updates;
    site_answers(c.answer);
    frames();
    EXPECT_EQ(runs, c.runs);
    // The time is written only when the site answered, whether or not it offered a newer version.
    EXPECT_EQ(app.last_update_check, c.last_after);
    EXPECT_EQ(app.dialog && std::holds_alternative<Dialog::SoftwareUpdate>(app.dialog->kind), c.popup);
    // After the frames, neither the automatic check nor a window waiting to open is left pending.
    EXPECT_FALSE(app.update_check_auto);
    EXPECT_FALSE(app.update_popup_pending);
  }
}

TEST_F(FirstFrame, AnOpenDialogKeepsTheUpdateWindowAway) {
  site_answers(kNewer);
  app.dialog = Dialog{Dialog::Preferences{}};
  frames();
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::Preferences>(app.dialog->kind));
  // The check found the newer version, but the open Preferences dialog was not replaced.
  EXPECT_TRUE(app.update_status->snapshot().is<UpdateState::Available>());
  app.dialog.reset();
  frames();
  // startup_done is already set here, so the offer is not made again once the dialog closes.
  EXPECT_FALSE(app.dialog) << "the chance has passed";
}

TEST_F(FirstFrame, RemovesThePreviousProgramOnce) {
  site_answers(kSame);
  app.check_updates = false;
  test::write_bytes(dir.file("korvane.old"), {'o'});
  frames();
  EXPECT_FALSE(std::filesystem::exists(dir.file("korvane.old")));
  EXPECT_TRUE(std::filesystem::exists(program));
  test::write_bytes(dir.file("korvane.old"), {'o'});
  // startup_done stays set from the first call, so the tidy-up does not run a second time.
  frames();
  EXPECT_TRUE(std::filesystem::exists(dir.file("korvane.old"))) << "only once";
}

// The first frame has the window to itself: the check, the tidy-up and the
// recent files list wait for the next frame, which it asks for.
TEST_F(FirstFrame, TheFirstFrameLeavesTheRestToTheNext) {
  // Gives the recent files list a configuration home of its own.
  test::ConfigHome home;
  site_answers(kNewer);
  app.last_update_check = 0;
  test::write_bytes(dir.file("korvane.old"), {'o'});
  remember_recent_file(app, "/music/opened.wav");  // as opening a file while the window is made
  EXPECT_EQ(app.recent_files, (RecentFiles{"/music/opened.wav"}));
  // Before startup the list lives only in memory.
  EXPECT_FALSE(std::filesystem::exists(home.recent_txt()));

  app_update(app, shell);
  EXPECT_TRUE(app.first_frame_seen);
  EXPECT_FALSE(app.startup_done || app.update_check_auto || app.update_popup_pending);
  EXPECT_FALSE(app.update_status->snapshot().is<UpdateState::Checking>());
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("korvane.old")));
  EXPECT_FALSE(std::filesystem::exists(home.recent_txt()));
  // The first frame asks the shell for a repaint so that a second frame follows without input.
  EXPECT_NE(std::find(shell.log.begin(), shell.log.end(), "repaint"), shell.log.end()) << "the next frame follows";

  app_update(app, shell);
  EXPECT_TRUE(app.startup_done);
  // The check may finish within the frame, so either the window is queued or it is already open.
  EXPECT_TRUE(app.update_popup_pending || app.dialog) << "the check has started";
  EXPECT_FALSE(std::filesystem::exists(dir.file("korvane.old")));
  EXPECT_EQ(test::read_text(home.recent_txt()), "/music/opened.wav");
  frames();
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::SoftwareUpdate>(app.dialog->kind));

  // From then on the list file is written at once, the whole list.
  remember_recent_file(app, "/music/second.wav");
  // The file holds the whole list, newest first, one path per line, with no newline after the
  // last.
  EXPECT_EQ(test::read_text(home.recent_txt()), "/music/second.wav\n/music/opened.wav");
}

}  // namespace
}  // namespace korvane
