// Names under which two files of one save would share a path, or a sample
// would not open as audio again: each is saved whole or refused with its
// reason, never reported saved.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/save_dialogs.h"
#include "command_fixture.h"
#include "io/atomic_file.h"
#include "project/project_file.h"
#include "project/project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

using SaveNames = CommandTest;

TEST_F(SaveNames, ASampleIsSavedUnderANameThatOpensAsAudioOrRefused) {
  const struct {
    const char* name;
    const char* refused;  // the reason, or null when it is saved
  } cases[] = {
      {"take.wav", nullptr},
      {"take.WAV", nullptr},
      {"take", nullptr},
      {"take.kor.wav", nullptr},
      {"take.kor", "a name ending in \".kor\" opens as Korvane's own markers file, not as audio; choose a name "
                   "ending in \".wav\""},
      {"take.wav.kor", "a name ending in \".kor\" opens as Korvane's own markers file, not as audio; choose a name "
                       "ending in \".wav\""},
      {"take.KOR", "a name ending in \".KOR\" opens as Korvane's own markers file, not as audio; choose a name "
                   "ending in \".wav\""},
      {"take.korvane", "a name ending in \".korvane\" opens as Korvane's own project, not as audio; choose a name "
                       "ending in \".wav\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    app.doc = test::make_test_doc(300, 44100, "take");
    app.modified = true;
    app.dialog.reset();
    const fs::path path = folder.file(c.name);
    save_sample_to(app, path, false, false);
    if (c.refused) {
      ASSERT_TRUE(app.dialog);
      EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message,
                "Did not save " + std::string(c.name) + ": " + c.refused);
      EXPECT_TRUE(app.modified);
      EXPECT_TRUE(fs::is_empty(folder.path()));
      continue;
    }
    EXPECT_FALSE(app.dialog);
    EXPECT_FALSE(app.modified);
    EXPECT_NE(side_file_path(path), path);
    AppState again;
    open_file(again, path.string());
    EXPECT_FALSE(again.dialog);
    EXPECT_EQ(again.doc->length(), 300u);
    EXPECT_EQ(again.doc->markers.size(), app.doc->markers.size());
  }
}

// Every file below `root` with its bytes.
std::map<std::string, std::vector<uint8_t>> files_below(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != ".korvane.lock")
      out[fs::relative(e.path(), root).string()] = test::read_bytes(e.path().string());
  return out;
}

// The window holds a project; a sample saved, or a region exported, onto
// a file of it or of another project (a take's audio, the journal or a
// temporary its next open would complete or clear, its audio folder also
// through a link) is refused with the reason and nothing on disk changes.
TEST_F(SaveNames, ASampleNeverLandsOnAProjectsFile) {
  ASSERT_FALSE(write_project(dir.file("base/base.korvane"), test::project_of({{1, 300}, {2, 200}}, "base")).failed);
  ASSERT_FALSE(write_project(dir.file("other/other.korvane"), test::project_of({{1, 100}, {2, 120}}, "o")).failed);
  fs::create_directories(dir.file("elsewhere"));
  fs::create_directories(dir.file("linked"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("linked/Audio Files"));
  ASSERT_FALSE(write_project(dir.file("linked/linked.korvane"), test::project_of({{1, 80}}, "l")).failed);
  fs::create_hard_link(dir.file("base/Audio Files/Take 1.wav"), dir.file("base/hard link.wav"));
  fs::create_directories(dir.file("music/Audio Files"));
  const std::string in_audio = "it would go into the audio folder of the project ";
  const struct {
    const char* window;  // the project the window holds
    const char* name;
    const char* refused;  // the reason, or null when it is saved
  } cases[] = {
      {"base", "base/Audio Files/Take 1.wav", "base.korvane, which holds its takes; choose a place outside it"},
      {"base", "base/Audio Files/new.wav", "base.korvane, which holds its takes; choose a place outside it"},
      {"base", "other/Audio Files/Take 2.wav", "other.korvane, which holds its takes; choose a place outside it"},
      {"linked", "elsewhere/Take 1.wav", "linked.korvane, which holds its takes; choose a place outside it"},
      {"base", "base/hard link.wav", "it is the audio file of a take of the project base.korvane; choose another name"},
      {"base", "base/base.korvane.journal", "Korvane keeps this name"},
      {"base", "base/base.korvane.tmp", "Korvane keeps this name"},
      {"base", "other/other.korvane.journal", "Korvane keeps this name"},
      {"base", "base/.korvane.lock", "Korvane keeps this name"},
      {"base", "base/.korvane-save-0123456789ab-1-0", "Korvane keeps this name"},
      {"base", "base/mix.wav", nullptr},
      {"base", "music/Audio Files/mix.wav", nullptr},
      {"base", "elsewhere/mix.wav", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_project(app, dir.file(std::string(c.window) + "/" + c.window + ".korvane"));
    ASSERT_EQ(test::dialog_text(app), "(no dialog)");
    const auto before = files_below(dir.path());
    const fs::path path = dir.file(c.name);
    for (const bool region : {false, true}) {
      app.modified = true;
      if (region)
        write_region_wav(app, path, 0, 10);
      else
        save_sample_to(app, path, false, false);
      if (!c.refused) {
        EXPECT_EQ(test::dialog_text(app), "(no dialog)");
        EXPECT_TRUE(fs::exists(path));
        continue;
      }
      const std::string name = path.filename().string();
      const std::string said = (region ? "Did not export " : "Did not save ") + name + ": ";
      const std::string text = test::dialog_text(app);
      const std::string reason = std::string(c.refused);
      EXPECT_TRUE(text.starts_with(said + (reason.starts_with("it") || reason.starts_with("K") ? "" : in_audio) +
                                   reason))
          << text;
      EXPECT_TRUE(app.modified);
      EXPECT_EQ(files_below(dir.path()), before) << "a refused save changed a file";
      app.dialog.reset();
    }
  }
}

// A sample save killed half way left its full-size temporaries beside the
// sample and its markers file: the next save of the sample clears them.
TEST_F(SaveNames, SavingASampleClearsWhatAKilledSaveOfItLeft) {
  const std::string path = dir.file("take.wav");
  const pid_t killed = ::fork();
  if (killed == 0) ::_exit(0);
  ::waitpid(killed, nullptr, 0);
  const std::string dead = std::to_string(killed) + "-0";
  for (const std::string& target : {path, side_file_path(path).string()})
    test::write_text(dir.file(marked_temp_prefix(kTempPrefix, target) + dead), "a killed save's audio");
  test::write_text(dir.file(std::string(kTempPrefix) + dead), "someone else's");
  app.doc = test::make_test_doc(300, 44100, "take");
  save_sample_to(app, path, false, false);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{std::string(kTempPrefix) + dead, "take.kor", "take.wav"}));
}

// The audio folder a link back to the project's own folder, the project
// named as its first take's file: the save is refused, nothing written.
TEST_F(SaveNames, ATakeWhoseFileWouldBeTheProjectFileIsRefused) {
  fs::create_directories(dir.file("p"));
  fs::create_directory_symlink(".", dir.file("p/Audio Files"));
  const std::string path = dir.file("p/Take 1.wav");
  const ProjectSaveOutcome outcome = write_project(path, test::project_of({{1, 100}, {2, 120}}, "p"));
  ASSERT_TRUE(outcome.failed);
  EXPECT_EQ(*outcome.failed, "Could not save take 1: " + dir.file("p/Audio Files/Take 1.wav") +
                                 " is the project file itself");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.file("p"))) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Audio Files"});
}

}  // namespace
}  // namespace korvane
