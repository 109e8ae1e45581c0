// A save of the window whose disk fails at any one of its file calls: the
// window says "Could not save" exactly while the previous project still
// stands, and "Saved" once the new one is made; the folder never holds a
// mix when the window returns.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "io/atomic_file.h"
#include "io/file_faults.h"
#include "project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::dialog_text;
using test::make_test_doc;
using test::project_of;
using test::Signature;
using test::signature_of;
using test::TempDir;

int g_calls = 0;
int g_fail_at = 0;
int g_errno = 0;
int g_failing_calls = 1;  // how many calls fail from g_fail_at on

std::string g_journal;

int fail_one_call(FileCall) {
  ++g_calls;
  return g_calls >= g_fail_at && g_calls < g_fail_at + g_failing_calls ? g_errno : 0;
}

// The project as the files on disk hold it, read without completing or
// tidying anything first.
Signature on_disk(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return {};
  auto loaded = load_project(path, bytes.value());
  return loaded ? signature_of(loaded.value()) : Signature{};
}

// Names in the folder that belong to no project: leftovers of a save.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".korvane.") != std::string::npos || name.starts_with(kSaveTempPrefix) ||
        name.starts_with(kTempPrefix))
      out.push_back(e.path().string());
  }
  return out;
}

class SaveFaults : public ::testing::Test {
 protected:
  // A window holding the old project, changed into the new one.
  void start(AppState& app) {
    ASSERT_FALSE(write_project(path(), old_save).failed);
    open_project(app, path());
    ASSERT_EQ(dialog_text(app), "(no dialog)");
    app.startup_done = true;  // the recent list is written at once, as in a window long open
    app.doc = new_save.current.doc;
    app.takes.clear();
    for (const ProjectTake& t : new_save.kept_takes) {
      Take take;
      take.number = t.number;
      take.doc = t.doc;
      app.takes.push_back(std::move(take));
    }
    app.current_take = new_save.current.number;
    app.modified = true;
  }
  std::string path() const { return dir->file("song.korv"); }

  test::ConfigHome config;
  std::unique_ptr<TempDir> dir;
  // The new project rewrites take 1, drops take 2, adds take 3.
  const ProjectSave old_save = project_of({{1, 300}, {2, 400}}, "old");
  const ProjectSave new_save = project_of({{1, 310}, {3, 510}}, "new");
};

TEST_F(SaveFaults, AtEveryFileCallTheWindowSaysWhatTheDiskHolds) {
  for (int err : {EIO, ENOSPC}) {
    int failed = 0, saved = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(std::strerror(err)) + " at file call " + std::to_string(n));
      ASSERT_LT(n, 100) << "the save never ran to its end";
      dir = std::make_unique<TempDir>();
      AppState app;
      start(app);
      g_calls = 0;
      g_fail_at = n;
      g_errno = err;
      set_file_fault_hook(fail_one_call);
      save_project(app, path(), false);
      set_file_fault_hook(nullptr);
      const bool met = g_calls >= n;

      const std::string box = dialog_text(app);
      if (box.starts_with("Could not save the project: ")) {
        ++failed;
        EXPECT_NE(box.find(std::strerror(err)), std::string::npos) << box;
        EXPECT_TRUE(app.modified);
        EXPECT_EQ(on_disk(path()), signature_of(old_save));
      } else {
        ++saved;
        EXPECT_EQ(box, "(no dialog)");
        EXPECT_EQ(app.status_text, "Saved project song.korv with 2 takes");
        EXPECT_FALSE(app.modified);
        EXPECT_EQ(on_disk(path()), signature_of(new_save));
        EXPECT_FALSE(fs::exists(project_journal_path(path())));
      }
      // The next open finds one whole project and clears what is left.
      AppState next;
      open_project(next, path());
      EXPECT_EQ(dialog_text(next), "(no dialog)");
      EXPECT_EQ(signature_of(next), on_disk(path()));
      EXPECT_EQ(leftovers(dir->path()), std::vector<std::string>{});
      if (!met) break;
    }
    // Both sides of the journal were met: the takes, the project text and
    // the journal's own calls before it; renames and removals after it.
    EXPECT_GE(failed, 10);
    EXPECT_GE(saved, 3);
  }
}

TEST_F(SaveFaults, ARenameThatKeepsFailingAfterTheJournalIsSavedWithWhatIsLeft) {
  dir = std::make_unique<TempDir>();
  AppState app;
  start(app);
  // Every rename of the save fails once the journal is in place.
  g_journal = project_journal_path(path());
  set_file_fault_hook([](FileCall call) { return call == FileCall::Rename && fs::exists(g_journal) ? EIO : 0; });
  // The save's temporaries: take 1, take 3 and the project text.
  const unsigned first = next_temp_number();
  save_project(app, path(), true);
  set_file_fault_hook(nullptr);
  const auto temp = [&](unsigned k) { return temp_file_name(marked_temp_prefix(kSaveTempPrefix, path()), first + k); };
  EXPECT_EQ(dialog_text(app),
            "Saved project song.korv, but some of its files are not in place yet: Audio Files/Take 1.wav is still "
            "named " + temp(0) + " (Input/output error); Audio Files/Take 3.wav is still named " + temp(1) +
                " (Input/output error); song.korv is still named " + temp(2) +
                " (Input/output error). They are put in place when the project is next opened or saved");
  EXPECT_FALSE(app.modified);
  EXPECT_EQ(app.project_path, fs::path(path()));
  EXPECT_FALSE(app.close_after_save);  // the box is read first
  AppState next;
  open_project(next, path());
  EXPECT_EQ(dialog_text(next), "(no dialog)");
  EXPECT_EQ(signature_of(next), signature_of(new_save));
  EXPECT_EQ(leftovers(dir->path()), std::vector<std::string>{});
}

// A save made, then the folder turned read-only before its files were put
// in place: the project opens as that save left it, said so, and once the
// folder can be written again the save is completed.
TEST_F(SaveFaults, AReadOnlyFolderOpensAsTheJournalSays) {
  dir = std::make_unique<TempDir>();
  AppState app;
  start(app);
  g_journal = project_journal_path(path());
  set_file_fault_hook([](FileCall call) {
    return (call == FileCall::Rename || call == FileCall::Remove) && fs::exists(g_journal) ? EROFS : 0;
  });
  save_project(app, path(), false);
  EXPECT_NE(dialog_text(app).find("are put in place when the project is next opened"), std::string::npos)
      << dialog_text(app);
  AppState reader;
  open_project(reader, path());
  set_file_fault_hook(nullptr);
  EXPECT_EQ(signature_of(reader), signature_of(new_save));
  EXPECT_EQ(dialog_text(reader).rfind("Opened song.korv as its last save left it: this folder cannot be written", 0),
            0u)
      << dialog_text(reader);
  EXPECT_EQ(on_disk(path()), signature_of(old_save));
  EXPECT_TRUE(fs::exists(g_journal));

  AppState later;
  open_project(later, path());
  EXPECT_EQ(dialog_text(later), "(no dialog)");
  EXPECT_EQ(signature_of(later), signature_of(new_save));
  EXPECT_EQ(leftovers(dir->path()), std::vector<std::string>{});
}

TEST_F(SaveFaults, AMissingTempIsNotTakenForOneAlreadyRenamed) {
  // A journal whose take was cleared away by something else: the file in
  // place is the old one, and the project is not opened as a mix.
  dir = std::make_unique<TempDir>();
  ASSERT_FALSE(write_project(path(), old_save).failed);
  const std::string take1 = dir->file("Audio Files/Take 1.wav");
  fs::copy_file(take1, take1 + ".korvane.tmp");
  const std::string text = test::read_text(path());
  test::write_text(project_temp_path(path()), text);
  const uint64_t stale = *file_identity(take1 + ".korvane.tmp") + 1000;
  test::write_text(project_journal_path(path()), std::to_string(stale) + "\tAudio Files/Take 1.wav\n" +
                                                     std::to_string(*file_identity(project_temp_path(path()))) + "\t\n");
  fs::remove(take1 + ".korvane.tmp");
  AppState app;
  open_project(app, path());
  EXPECT_EQ(dialog_text(app), "Could not open " + path() +
                                  ": An earlier save could not be completed: the new Audio Files/Take 1.wav is "
                                  "missing. Remove song.korvane.journal to open the project as it is on disk");
  EXPECT_TRUE(fs::exists(project_journal_path(path())));
}

}  // namespace
}  // namespace korvane
