// A project opened off the window's thread: its folder's lock is taken by
// the job, waited for there while another window holds it (the status row
// says so), and let go as soon as the open is given up, except while a save
// stopped half way is being completed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/commands/folder_wait.h"
#include "app/commands/open_file.h"
#include "app/commands/open_job.h"
#include "platform/keys.h"
#include "project/project_file.h"
#include "project_saves.h"

namespace korvane {
namespace {

using test::dialog_text;
using test::project_of;
using test::signature_of;
using test::TempDir;

bool folder_free(const std::string& folder) { return ProjectFolderLock::try_take(folder).has_value(); }

void frames_until_opened(AppState& app) {
  FrameEvents events;
  for (int i = 0; i < 2000 && app.open_job; ++i) {
    open_job_step(app, events);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct ProjectOpenJob : ::testing::Test {
  ProjectOpenJob() {
    app.open_in_background = true;
    EXPECT_FALSE(write_project(path, save).failed);
  }
  test::ConfigHome config;
  TempDir dir;
  const std::string path = dir.file("song.korv");
  const ProjectSave save = project_of({{1, 300}, {2, 400}}, "p");
  AppState app;
};

TEST_F(ProjectOpenJob, WaitsForTheFolderOffTheWindowsThreadThenOpensAndLetsItGo) {
  std::optional<ProjectFolderLock> held = ProjectFolderLock::try_take(dir.path());
  ASSERT_TRUE(held);
  const auto asked = std::chrono::steady_clock::now();
  open_project(app, path);
  ASSERT_TRUE(app.open_job);
  FrameEvents events;
  for (int i = 0; i < 10; ++i) {
    open_job_step(app, events);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(app.status_text, "Opening song.korv: waiting for another Korvane window (Esc cancels)");
  EXPECT_NE(signature_of(app), signature_of(save));

  held.reset();
  frames_until_opened(app);
  ASSERT_FALSE(app.open_job);
  EXPECT_EQ(dialog_text(app), "(no dialog)");
  EXPECT_EQ(signature_of(app), signature_of(save));
  EXPECT_EQ(app.status_text, "Loaded project song.korv");
  EXPECT_TRUE(folder_free(dir.path())) << "the open kept the folder";
}

TEST_F(ProjectOpenJob, EscapeWhileWaitingChangesNothingAndTheWaitEnds) {
  std::optional<ProjectFolderLock> held = ProjectFolderLock::try_take(dir.path());
  ASSERT_TRUE(held);
  const DocPtr before = app.doc;
  open_project(app, path);
  FrameEvents events;
  open_job_step(app, events);
  events.push(KeyEvent{keys::kEscape, 0, {}});
  open_job_step(app, events);
  EXPECT_FALSE(app.open_job);
  EXPECT_EQ(app.doc, before);
  EXPECT_EQ(app.status_text, "Opening song.korv cancelled");
  held.reset();
  // The wait given up takes the folder no more (at most once more, briefly).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(folder_free(dir.path()));
  EXPECT_EQ(app.doc, before);
  EXPECT_FALSE(app.project_path);
}

// The three moments an open can be given up at, against the folder's lock.
TEST(FolderHold, AGivenUpReadLetsTheFolderGoAtOnceButAWriteKeepsItUntilWritten) {
  TempDir dir;
  auto lock = [&] { return *ProjectFolderLock::try_take(dir.path()); };
  {
    FolderHold hold;  // given up before the lock was taken over
    hold.give_up();
    EXPECT_EQ(hold.hold(lock()), nullptr);
    EXPECT_TRUE(folder_free(dir.path()));
  }
  {
    FolderHold hold;  // given up while a save stopped half way is completed
    ASSERT_NE(hold.hold(lock()), nullptr);
    hold.give_up();
    EXPECT_FALSE(folder_free(dir.path())) << "let go while the job writes in the folder";
    EXPECT_FALSE(hold.written());
    EXPECT_TRUE(folder_free(dir.path()));
  }
  {
    FolderHold hold;  // given up while the read waits
    ASSERT_NE(hold.hold(lock()), nullptr);
    EXPECT_TRUE(hold.written());
    EXPECT_FALSE(folder_free(dir.path()));
    hold.give_up();
    EXPECT_TRUE(folder_free(dir.path())) << "a read given up kept the folder";
  }
}

}  // namespace
}  // namespace korvane
