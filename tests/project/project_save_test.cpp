// A project save stopped at any step, and the files stopped saves leave.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "app/commands/open_file.h"
#include "io/file_faults.h"
#include "project/project_file.h"
#include "project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::make_test_doc;
using test::project_of;
using test::Signature;
using test::signature_of;
using test::TempDir;
using test::write_text;

Result<LoadedProject> open_folder(const std::string& path) {
  auto lock = ProjectFolderLock::take(project_folder_of(path));
  if (!lock) return Error{lock.error()};
  if (auto err = settle_project_folder(path, lock.value())) return Error{*err};
  auto bytes = read_file_bytes(path);
  if (!bytes) return Error{bytes.error()};
  return load_project(path, bytes.value());
}

// Every name in the project folder and its audio folder that is not the
// project file or a take file.
std::vector<std::string> stray_files(const TempDir& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() || name == "song.korv") continue;
    if (name.rfind("Take ", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".wav") continue;
    out.push_back(fs::relative(e.path(), dir.path()).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

int g_steps_left = 0;

// Saves in a child process that is killed right before its `stop`th file
// call; true when the save ended before that call came.
bool save_killed_after(const std::string& path, const ProjectSave& save, int stop) {
  const pid_t pid = fork();
  if (pid == 0) {
    g_steps_left = stop;
    set_file_fault_hook([](FileCall) {
      if (--g_steps_left == 0) raise(SIGKILL);
      return 0;
    });
    _exit(write_project(path, save).failed ? 2 : 0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return true;
}

TEST(ProjectSave, KilledAfterAnyStepTheFolderOpensAsTheOldProjectOrTheNew) {
  // The new project rewrites take 2, adds take 3 and changes the timeline.
  const ProjectSave old_save = project_of({{1, 300}, {2, 400}}, "old");
  const ProjectSave new_save = project_of({{1, 310}, {2, 410}, {3, 510}}, "new");
  const Signature old_sig = signature_of(old_save), new_sig = signature_of(new_save);
  int olds = 0, news = 0;
  for (int stop = 1;; ++stop) {
    SCOPED_TRACE("killed after step " + std::to_string(stop));
    ASSERT_LT(stop, 40) << "the save never ran to its end";
    TempDir dir;
    const std::string path = dir.file("song.korv");
    ASSERT_FALSE(write_project(path, old_save).failed);
    const bool finished = save_killed_after(path, new_save, stop);

    auto opened = open_folder(path);
    ASSERT_TRUE(opened) << opened.error();
    const Signature got = signature_of(opened.value());
    if (got == old_sig) ++olds;
    else if (got == new_sig) ++news;
    else ADD_FAILURE() << "a mix of the two projects";
    EXPECT_EQ(stray_files(dir), std::vector<std::string>{});

    // The next save starts clean and leaves nothing behind either.
    ASSERT_FALSE(write_project(path, new_save).failed);
    EXPECT_EQ(stray_files(dir), std::vector<std::string>{});
    auto again = open_folder(path);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(signature_of(again.value()), new_sig);
    if (finished) break;
  }
  // Three takes and the project text written, the journal, three renames,
  // the journal removed: stops fell on both sides of the journal.
  EXPECT_GE(olds, 4);
  EXPECT_GE(news, 5);
}

TEST(ProjectSave, LeftoversOfStoppedSavesGoAtTheNextOpenOrSave) {
  const char* leftovers[] = {
      "Audio Files/Take 1.wav.korvane.tmp",          "Audio Files/Take 2.wav.korvane.tmp.tmp-4242-0",
      "Audio Files/Take 2.wav.korvane.old",          "song.korvane.tmp",
      "song.korvane.tmp.tmp-4242-1",                 "song.korvane.journal.tmp-4242-2",
  };
  // Files of the user's, and of another project in the same folder, stay.
  const std::vector<std::string> kept = {"Audio Files/notes.txt", "other.korvane.tmp", "song.txt"};
  for (const bool by_open : {false, true}) {
    SCOPED_TRACE(by_open ? "open" : "save");
    test::ConfigHome config;
    TempDir dir;
    const std::string path = dir.file("song.korv");
    const ProjectSave save = project_of({{1, 300}, {2, 400}}, "p");
    ASSERT_FALSE(write_project(path, save).failed);
    for (const char* name : leftovers) write_text(dir.file(name), std::string(1000, 'x'));
    for (const std::string& name : kept) write_text(dir.file(name), "mine");

    if (by_open) {
      AppState app;
      open_project(app, path);
      ASSERT_FALSE(app.dialog);
      EXPECT_EQ(app.doc->title, "p 2");
    } else {
      ASSERT_FALSE(write_project(path, save).failed);
    }
    EXPECT_EQ(stray_files(dir), kept);
  }
}

TEST(ProjectSave, AJournalWhoseFilesAreInPlaceAlreadyIsJustRemoved) {
  // Stopped after its last rename: nothing is left to move.
  TempDir dir;
  const std::string path = dir.file("song.korv");
  const ProjectSave save = project_of({{1, 300}, {4, 200}}, "p");
  ASSERT_FALSE(write_project(path, save).failed);
  write_text(project_journal_path(path), "Audio Files/Take 1.wav\nAudio Files/Take 4.wav\n../outside.wav\n");
  auto opened = open_folder(path);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(signature_of(opened.value()), signature_of(save));
  EXPECT_EQ(stray_files(dir), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvane
