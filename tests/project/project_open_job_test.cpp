// A project opened off the window's thread: its folder's lock is taken by
// the job, waited for there while another window holds it (the status row
// says so), and let go as soon as the open is given up, except while a save
// stopped half way is being completed.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/commands/folder_wait.h"
#include "app/commands/open_file.h"
#include "app/commands/open_job.h"
#include "app/undo.h"
#include "io/wav_samples.h"
#include "legacy_files.h"
#include "platform/keys.h"
#include "project/project_file.h"
#include "project_saves.h"

namespace korvane {
namespace {

using test::dialog_text;
using test::project_of;
using test::Signature;
using test::signature_of;
using test::TempDir;

bool folder_free(const std::string& folder) { return ProjectFolderLock::try_take(folder).has_value(); }

// Takes of five of the reader's blocks each (two float channels).
constexpr uint64_t kTakeFrames = 5 * kWavReadBlock / 8;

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
  const ProjectSave save = project_of({{1, kTakeFrames}, {2, kTakeFrames}, {3, kTakeFrames}}, "p");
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
  // The seconds since the open began are counted in the status.
  EXPECT_TRUE(app.status_text.starts_with("Opening song.korv: waiting ") &&
              app.status_text.ends_with(" s for another Korvane window (Esc cancels)"))
      << app.status_text;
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

// Given up, a project's read stops within a block of whichever file it is
// in (a take's, or the older form's file with its audio) and brings
// nothing: no error to show and no project.
TEST_F(ProjectOpenJob, GivingUpStopsTheReadWithinABlock) {
  const std::string old = dir.file("old.kor");
  test::write_bytes(old, test::legacy_file(test::header_json().dump(), test::wav_image(22050, 4 * kWavReadBlock)));
  struct Case {
    std::string path;
    unsigned threads;  // 0: no pool
  } cases[] = {{path, 0}, {path, 4}, {old, 0}};
  std::optional<ProjectFolderLock> lock = ProjectFolderLock::try_take(dir.path());
  ASSERT_TRUE(lock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " on " + std::to_string(c.threads) + " threads");
    std::unique_ptr<ThreadPool> pool = c.threads ? std::make_unique<ThreadPool>(c.threads) : nullptr;
    test::GiveUpAt whole;
    const ProjectRead read = read_project_locked(c.path, *lock, pool.get(), {}, whole.keep());
    ASSERT_TRUE(read.loaded) << read.error.value_or("");
    ASSERT_GE(whole.begun(), 10) << "too few blocks to give up part way";
    // After the first block, half way (in a later take) and in the last
    // file's audio (the older form's image, read whole before).
    for (const int at : {1, whole.begun() / 2, whole.begun() - 2}) {
      SCOPED_TRACE("given up at block " + std::to_string(at) + " of " + std::to_string(whole.begun()));
      test::GiveUpAt cancel(at);
      const ProjectRead given_up = read_project_locked(c.path, *lock, pool.get(), {}, cancel.keep());
      EXPECT_FALSE(given_up.error) << *given_up.error;
      EXPECT_FALSE(given_up.loaded);
      EXPECT_LE(cancel.begun_after(), static_cast<int>(std::max(1u, c.threads)) - 1);
    }
  }
}

// Escape part way through the takes: the job begins no further block, and
// the window keeps its document, takes, undo history and project as they
// were.
TEST_F(ProjectOpenJob, EscapeStopsReadingTheTakesAndLeavesTheWindowAsItWas) {
  int escape_at = 0;  // half the blocks of the whole read: in the second take
  {
    std::optional<ProjectFolderLock> lock = ProjectFolderLock::try_take(dir.path());
    ASSERT_TRUE(lock);
    test::GiveUpAt whole;
    ASSERT_TRUE(read_project_locked(path, *lock, nullptr, {}, whole.keep()).loaded);
    ASSERT_GE(whole.begun(), 10) << "too few blocks to give up part way";
    escape_at = whole.begun() / 2;
  }
  app.doc = test::make_test_doc(500, 44100, "Mine");
  push_undo_snapshot(app, "Normalize", false);
  Take mine;
  mine.doc = test::make_test_doc(200, 44100, "Mine 2");
  mine.number = 2;
  app.takes.push_back(mine);
  app.project_path = dir.file("mine.korv");
  const DocPtr before = app.doc;
  const Signature signature = signature_of(app);

  // Shared with the job's thread, which outlives the open.
  struct Reading {
    std::promise<void> escape_pressed;
    std::promise<void> at_escape;
    std::atomic<int> blocks{0};
    std::promise<ProjectRead> ended;
  };
  auto reading = std::make_shared<Reading>();
  std::future<void> at_escape = reading->at_escape.get_future();
  std::future<ProjectRead> ended = reading->ended.get_future();
  const std::string folder = dir.path();
  OpenWork work = [p = path, folder, reading, escape_at](const std::atomic<bool>& given_up) {
    std::optional<ProjectFolderLock> lock = wait_for_folder_lock(folder, given_up);
    if (!lock) {
      reading->ended.set_value({});
      return OpenApply{};
    }
    const KeepReading wanted = keep_while_wanted(given_up);
    const std::shared_future<void> pressed = reading->escape_pressed.get_future().share();
    reading->ended.set_value(read_project_locked(p, *lock, nullptr, {}, [&] {
      if (!wanted()) return false;
      if (++reading->blocks == escape_at) {
        reading->at_escape.set_value();
        pressed.wait();
      }
      return true;
    }));
    return OpenApply{};
  };
  start_open_job(app, {path, "song.korv", {}, std::move(work)});
  ASSERT_EQ(at_escape.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the read never got there";
  FrameEvents events;
  events.push(KeyEvent{keys::kEscape, 0, {}});
  open_job_step(app, events);
  reading->escape_pressed.set_value();
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the read never stopped";
  const ProjectRead read = ended.get();
  EXPECT_FALSE(read.loaded);
  EXPECT_FALSE(read.error);
  EXPECT_EQ(reading->blocks.load(), escape_at) << "blocks begun after Escape";

  EXPECT_FALSE(app.open_job);
  EXPECT_EQ(app.status_text, "Opening song.korv cancelled");
  EXPECT_EQ(app.doc, before);
  EXPECT_EQ(signature_of(app), signature);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Normalize");
  EXPECT_EQ(app.project_path, dir.file("mine.korv"));
  EXPECT_EQ(dialog_text(app), "(no dialog)");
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
