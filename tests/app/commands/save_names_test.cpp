// Names under which two files of one save would share a path, or a sample
// would not open as audio again: each is saved whole or refused with its
// reason, never reported saved.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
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
