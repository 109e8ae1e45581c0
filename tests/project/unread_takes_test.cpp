// A take whose file cannot be read opens without audio, is named in one
// message, and keeps its file when the window saves the project again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "io/wav_writer.h"
#include "project/project_file.h"
#include "project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::dialog_text;
using test::make_test_doc;
using test::read_text;
using test::TempDir;
using test::write_text;

void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A project of takes 1, 2 and 3 with take 2 on the timeline; every take
// file is a good WAV until a case spoils take 2's.
class UnreadTake : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.file("Audio Files"));
    for (uint32_t no : {1u, 2u, 3u}) {
      auto doc = make_test_doc(100 * no, 44100, "T" + std::to_string(no));
      ASSERT_FALSE(write_wav(take(no), 44100, doc->channels, 16, false));
      TakeEntry e;
      e.no = no;
      e.file = take_file_text(no);
      e.meta = make_doc_meta(*doc);
      record.takes.push_back(std::move(e));
    }
    record.format = "korvane-project";
    record.version = 2;
    record.current = 2;
    record.take_count = 3;
    record.shared_markers = SharedMarkers{44100, {}};
  }

  std::string take(uint32_t no) const { return dir.file(take_file_text(no)); }
  std::string project() const { return dir.file("song.korv"); }
  void write_record() { write_text(project(), json_pretty_text(project_json(record))); }
  std::vector<uint8_t> take2_bytes() const { return test::read_bytes(take(2)); }

  test::ConfigHome config;
  TempDir dir;
  ProjectV2 record;
};

TEST_F(UnreadTake, OpensEmptyWithTheOthersAndKeepsItsFileOnSave) {
  const std::string path2 = take(2);
  const std::string missing = "Take 2 is missing its audio file (" + path2 + "): ";
  const std::string unread = "Take 2 could not be read (" + path2 + "): ";
  const std::string rate_reason = "The sample rate of 0 Hz is outside 1 Hz to 1,536,000 Hz";
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string message;
    bool rate_saved = false;
  } cases[] = {
      {"missing", [&] { fs::remove(path2); }, missing + "No such file or directory"},
      {"garbage", [&] { write_text(path2, "not audio at all"); }, unread + "Ill-formed WAVE file: no RIFF tag found"},
      {"truncated",
       [&] {
         auto b = take2_bytes();
         b.resize(b.size() - 100);
         test::write_bytes(path2, b);
       },
       unread + "Failed to read enough bytes."},
      {"rate 0 in the file and its metadata",
       [&] {
         auto b = take2_bytes();
         put_le32(b, 24, 0);  // rate
         put_le32(b, 28, 0);  // byte rate
         test::write_bytes(path2, b);
         record.takes[1].meta.rate = 0;
       },
       unread + rate_reason, true},
      {"rate 4,000,000,000",
       [&] {
         auto b = take2_bytes();
         put_le32(b, 24, 4'000'000'000u);
         test::write_bytes(path2, b);
       },
       unread + "The sample rate of 4,000,000,000 Hz is outside 1 Hz to 1,536,000 Hz"},
      {"link to a good take",
       [&] {
         fs::rename(path2, dir.file("good.wav"));
         fs::create_symlink(dir.file("good.wav"), path2);
       },
       missing + "Not a regular file"},
      {"FIFO",
       [&] {
         fs::remove(path2);
         ASSERT_EQ(::mkfifo(path2.c_str(), 0600), 0);
       },
       missing + "Not a regular file"},
      {"folder",
       [&] {
         fs::remove(path2);
         fs::create_directory(path2);
       },
       missing + "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.file("Audio Files"));
    fs::remove(dir.file("good.wav"));
    record.takes.clear();
    SetUp();
    c.spoil();
    write_record();
    struct stat before {};
    const bool was_there = ::lstat(path2.c_str(), &before) == 0;

    AppState app;
    open_project(app, project());
    EXPECT_EQ(dialog_text(app), c.message);
    EXPECT_EQ(app.doc->title, "T2");
    EXPECT_EQ(app.doc->length(), 0u);
    EXPECT_EQ(app.doc->rate, 44100u);
    ASSERT_EQ(app.takes.size(), 2u);
    EXPECT_EQ(app.takes[0].doc->length(), 100u);
    EXPECT_EQ(app.takes[1].doc->length(), 300u);
    EXPECT_EQ(app.project_path, fs::path(project()));

    app.dialog.reset();
    app.modified = true;
    save_project(app, project(), false);
    EXPECT_EQ(dialog_text(app), "(no dialog)");
    EXPECT_EQ(app.status_text,
              "Saved project song.korv with 3 takes. Take 2 has no audio; the project still names its file");
    const std::string text = read_text(project());
    EXPECT_NE(text.find("\"file\": \"Audio Files/Take 2.wav\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"file\": null"), std::string::npos) << text;
    // What stood in the take's place is as it was.
    struct stat after {};
    ASSERT_EQ(::lstat(path2.c_str(), &after) == 0, was_there);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);

    // Opened again, the project is the same. The take without any rate
    // was saved with the rate it opened at, and now plays at that.
    AppState again;
    open_project(again, project());
    EXPECT_EQ(dialog_text(again), c.rate_saved ? "(no dialog)" : c.message);
    EXPECT_EQ(again.doc->length(), c.rate_saved ? 200u : 0u);
    EXPECT_EQ(again.takes.size(), 2u);
  }
}

TEST_F(UnreadTake, SeveralAreNamedInOneMessage) {
  record.current = 1;
  fs::remove(take(2));
  write_text(take(3), "garbage");
  write_record();
  AppState app;
  open_project(app, project());
  EXPECT_EQ(dialog_text(app), "2 takes open without audio: Take 2 is missing its audio file (" + take(2) +
                                  "): No such file or directory; Take 3 could not be read (" + take(3) +
                                  "): Ill-formed WAVE file: no RIFF tag found");
  EXPECT_EQ(app.doc->length(), 100u);
}

TEST_F(UnreadTake, AudioGivenToTheTakeReplacesItsFile) {
  fs::remove(take(2));
  write_record();
  AppState app;
  open_project(app, project());
  ASSERT_EQ(app.doc->length(), 0u);
  // Recorded or pasted audio: the take is written as any other.
  auto doc = std::make_shared<SampleDoc>(*app.doc);
  doc->channels = make_test_doc(50, 44100, "x")->channels;
  app.doc = doc;
  save_project(app, project(), false);
  EXPECT_EQ(app.status_text, "Saved project song.korv with 3 takes");
  AppState again;
  open_project(again, project());
  EXPECT_EQ(dialog_text(again), "(no dialog)");
  EXPECT_EQ(again.doc->length(), 50u);
}

TEST_F(UnreadTake, AKeptFileIsNeverOverwrittenByAnotherTake) {
  // Two takes numbered 2 (a project written by hand): the unread one keeps
  // "Take 2.wav", the other is written beside it.
  write_text(take(2), "garbage");
  TakeEntry second = record.takes[1];
  second.file.reset();
  record.takes.insert(record.takes.begin(), second);
  write_record();
  AppState app;
  open_project(app, project());
  ASSERT_EQ(app.takes.size(), 3u);
  auto doc = std::make_shared<SampleDoc>(*app.takes[1].doc);
  doc->channels = make_test_doc(70, 44100, "x")->channels;
  app.takes[1].doc = doc;
  save_project(app, project(), false);
  EXPECT_EQ(read_text(take(2)), "garbage");
  EXPECT_TRUE(fs::is_regular_file(dir.file("Audio Files/Take 2 (2).wav")));
}

// A kept reference is compared with the files a save writes as the file it
// leads to, however it is spelled: the project the window saved opens again.
TEST_F(UnreadTake, AProjectTheWindowSavedOpensAgain) {
  for (const char* spelling : {"Audio Files/./Take 2.wav", "Audio Files//Take 2.wav", "./Audio Files/Take 2.wav",
                               "Audio Files/Take 2.wav/"}) {
    SCOPED_TRACE(spelling);
    fs::remove_all(dir.file("Audio Files"));
    record.takes.clear();
    SetUp();
    // Take 3 names take 2's file, which is missing: both open without audio.
    fs::remove(take(2));
    record.takes[2].file = spelling;
    write_record();
    AppState app;
    open_project(app, project());
    ASSERT_EQ(app.takes.size(), 2u);
    ASSERT_EQ(app.takes[1].number, 3u);
    EXPECT_EQ(app.takes[1].doc->length(), 0u);
    // Take 2, on the timeline, is given audio and the project saved.
    auto doc = std::make_shared<SampleDoc>(*app.doc);
    doc->channels = make_test_doc(70, 44100, "x")->channels;
    app.doc = doc;
    app.dialog.reset();
    save_project(app, project(), false);
    EXPECT_EQ(app.status_text,
              "Saved project song.korv with 3 takes. Take 3 has no audio; the project still names its file");

    AppState again;
    open_project(again, project());
    EXPECT_EQ(again.doc->length(), 70u) << dialog_text(again);
    ASSERT_EQ(again.takes.size(), 2u);
    EXPECT_EQ(again.takes[1].doc->length(), 0u);
    EXPECT_EQ(dialog_text(again).rfind("Take 3 is missing its audio file", 0), 0u) << dialog_text(again);
  }
}

TEST_F(UnreadTake, AMetadataRateNothingPlaysIsRefusedByItsReason) {
  record.takes[0].file.reset();
  record.takes[0].meta.rate = 4'294'967'295u;
  write_record();
  AppState app;
  open_project(app, project());
  EXPECT_EQ(dialog_text(app),
            "Take 1 has no usable sample rate: The sample rate of 4,294,967,295 Hz is outside 1 Hz to 1,536,000 Hz");
  ASSERT_EQ(app.takes.at(0).number, 1u);
  EXPECT_EQ(app.takes[0].doc->rate, 44100u);
}

TEST_F(UnreadTake, TakesNamingOneFileAreRefusedAsDamaged) {
  // Every spelling of the file and a hard link to it are the same file.
  ASSERT_EQ(::link(take(1).c_str(), dir.file("Audio Files/alias.wav").c_str()), 0);
  for (const char* other : {"Audio Files/Take 1.wav", "Audio Files//Take 1.wav", "Audio Files/./Take 1.wav",
                            "Audio Files/alias.wav"}) {
    SCOPED_TRACE(other);
    record.takes[2].file = other;
    write_record();
    AppState app;
    open_project(app, project());
    EXPECT_EQ(dialog_text(app).rfind("Could not open " + project() +
                                         ": The project file is damaged: takes 1 and 3 name the same audio file (",
                                     0),
              0u)
        << dialog_text(app);
  }
}

}  // namespace
}  // namespace korvane
