// Saving a sample with its side file, and completing a loaded sample from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/commands/left_out_side_files.h"
#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/message_box_texts.h"
#include "fake_file_dialogs.h"
#include "io/wav_reader.h"
#include "project/recent_files.h"
#include "project/side_file.h"
#include "project_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// The side file goes beside the audio and is written alone: no WAV appears in the folder. The two
// make_sample_file arguments (128.5 and 3) land as the top-level "bpm" and "beats_per_bar". The
// document's own tempo (90) stays inside "meta", written with a decimal point, and an unset
// downbeat is written as null.
TEST(SideFile, GoldenText) {
  TempDir dir;
  SampleDoc doc = new_sample_doc();
  doc.channels.assign(2, std::vector<float>(1000, 0.0f));
  doc.rate = 48000;
  doc.title = "take";
  doc.tempo = 90.0f;
  doc.loops = {{0, 1000}};
  // write_side_file reports success with an empty result, so any value it returns here means the
  // write failed.
  ASSERT_FALSE(write_side_file(dir.file("take.wav"), make_sample_file(doc, 128.5f, 3)));
  EXPECT_EQ(dir.list(), std::vector<std::string>{"take.kor"});
  EXPECT_EQ(read_text(dir.file("take.kor")),
            "{\n"
            "  \"format\": \"korvane-sample\",\n"
            "  \"version\": 1,\n"
            "  \"len\": 1000,\n"
            "  \"rate\": 48000,\n"
            "  \"bpm\": 128.5,\n"
            "  \"beats_per_bar\": 3,\n"
            "  \"meta\": {\n"
            "    \"title\": \"take\",\n"
            "    \"comments\": \"\",\n"
            "    \"filename\": \"\",\n"
            "    \"rate\": 48000,\n"
            "    \"depth\": \"Float32\",\n"
            "    \"tempo\": 90.0,\n"
            "    \"beats\": 0.0,\n"
            "    \"tempo_synced\": false,\n"
            "    \"downbeat\": null,\n"
            "    \"loops\": [\n"
            "      [\n"
            "        0,\n"
            "        1000\n"
            "      ]\n"
            "    ],\n"
            "    \"frozen\": false,\n"
            "    \"markers\": []\n"
            "  }\n"
            "}");
  // A python3 that is missing gives status -1, so it fails this check instead of skipping it.
  auto py = test::python_json_check(dir.file("take.kor"));
  EXPECT_EQ(py.status, 0) << "python3 (scripts/deps/project.txt) refused or is missing";
  // A name without an extension gets ".kor" added rather than replacing anything.
  EXPECT_EQ(side_file_path("/x/loop"), fs::path("/x/loop.kor"));
}

// The document's tempo (60) differs from the window's bpm (133). This lets a test tell which value
// reaches which part of the side file. ConfigHome keeps the recent list that a save writes inside
// a temporary folder.
class SampleSaving : public ::testing::Test {
 protected:
  void SetUp() override {
    app.doc = test::make_test_doc(1000, 48000, "Kick");
    app.doc->tempo = 60.0f;
    app.bpm = 133.0f;
    app.beats_per_bar = 5;
    app.modified = true;
  }
  // Only valid while app.dialog holds an Error; std::get throws on any other kind or dereferences
  // an empty dialog.
  const std::string& error() const { return std::get<Dialog::Error>(app.dialog->kind).message; }

  test::ConfigHome config;
  TempDir dir;
  AppState app;
  test::FakeFileDialogs dialogs;
};

// With the last argument true, a save that writes both files also sets close_after_save.
// FailedSideFileKeepsTheWindowModified shows it stays false when the side file fails.
TEST_F(SampleSaving, SavesWavAndSideFile) {
  app.sample_path = fs::path(dir.path()) / "old" / "x.wav";
  dialogs.answers = {fs::path(dir.file("take.wav"))};
  save_sample_as(app, dialogs, false, true);
  ASSERT_FALSE(app.dialog) << error();
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  const SaveDialogRequest& req = dialogs.save_requests[0];
  EXPECT_EQ(req.proposed_name, "Kick.wav");
  // The start folder comes from the previous sample_path's folder, even though that folder was
  // never created. The proposed name is the title "Kick" plus ".wav".
  EXPECT_EQ(req.start_folder, fs::path(dir.path()) / "old");
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "Microsoft wave file (*.wav)");
  EXPECT_EQ(req.filters[0].extensions, std::vector<std::string>{"wav"});

  EXPECT_EQ(app.status_text, "Saved take.wav and take.kor");
  EXPECT_FALSE(app.modified);
  EXPECT_TRUE(app.close_after_save);
  EXPECT_EQ(app.sample_path, fs::path(dir.file("take.wav")));
  EXPECT_EQ(app.recent_files, RecentFiles{dir.file("take.wav")});
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"take.kor", "take.wav"}));
  auto wav = read_wav_file(dir.file("take.wav"));
  ASSERT_TRUE(wav);
  // A Float32 document saved without the 24-bit choice is written as float samples.
  EXPECT_TRUE(wav->is_float);

  // Reading the pair back completes a freshly loaded document.
  SampleDoc loaded = new_sample_doc();
  loaded.channels = wav->audio.channels;
  loaded.rate = wav->audio.rate;
  loaded.title = "take";
  auto outcome = load_side_file(dir.file("take.wav"), loaded);
  ASSERT_TRUE(outcome);
  auto* applied = std::get_if<SideFileApplied>(&*outcome);
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->bpm, 133.0f);
  EXPECT_EQ(applied->beats_per_bar, 5u);
  EXPECT_EQ(loaded.title, "take");
  EXPECT_EQ(loaded.tempo, 60.0f);
  EXPECT_TRUE(markers_equal(loaded.markers, app.doc->markers));
  EXPECT_EQ(loaded.loops, app.doc->loops);
}

// The 24-bit choice turns a Float32 document into 24-bit integers. An Int16 document is written as
// 16 bits with the choice off. Each save consumes its dialog answer, so every pass sets a new one
// and overwrites s.wav.
TEST_F(SampleSaving, SampleForms) {
  struct Case {
    SampleDepth depth;
    bool as_24;
    uint16_t bits;
    bool is_float;
  };
  for (Case c : {Case{SampleDepth::Float32, true, 24, false}, Case{SampleDepth::Float32, false, 32, true},
                 Case{SampleDepth::Int16, false, 16, false}}) {
    app.doc->depth = c.depth;
    dialogs.answers = {fs::path(dir.file("s.wav"))};
    save_sample_as(app, dialogs, c.as_24, false);
    auto wav = read_wav_file(dir.file("s.wav"));
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->bits, c.bits);
    EXPECT_EQ(wav->is_float, c.is_float);
  }
}

// With no queued answer the fake dialog returns nothing, which counts as cancel. An empty title
// proposes "sample.wav", and no sample_path means no start folder.
TEST_F(SampleSaving, CancelAndEmptyTitle) {
  app.doc->title.clear();
  save_sample_as(app, dialogs, false, false);  // no answer: cancelled
  EXPECT_EQ(dialogs.save_requests.at(0).proposed_name, "sample.wav");
  EXPECT_FALSE(dialogs.save_requests.at(0).start_folder);
  EXPECT_TRUE(app.modified);
  EXPECT_TRUE(dir.list().empty());
}

// A folder in place of take.kor lets the WAV succeed but the side file fail. The window keeps the
// new path yet stays modified, so it does not close with its marks unsaved.
TEST_F(SampleSaving, FailedSideFileKeepsTheWindowModified) {
  fs::create_directory(dir.file("take.kor"));  // the side file cannot be written
  dialogs.answers = {fs::path(dir.file("take.wav"))};
  save_sample_as(app, dialogs, false, true);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(error().rfind("Saved take.wav, but could not save its .kor file: ", 0), 0u) << error();
  EXPECT_TRUE(app.modified);
  EXPECT_FALSE(app.close_after_save);
  EXPECT_EQ(app.sample_path, fs::path(dir.file("take.wav")));
  EXPECT_TRUE(fs::is_regular_file(dir.file("take.wav")));
}

// A missing parent folder fails the WAV itself, so neither sample_path nor the recent list
// changes.
TEST_F(SampleSaving, FailedWavChangesNothing) {
  dialogs.answers = {fs::path(dir.file("missing/take.wav"))};
  save_sample_as(app, dialogs, false, false);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(error().rfind("Save failed: ", 0), 0u) << error();
  EXPECT_TRUE(app.modified);
  EXPECT_FALSE(app.sample_path);
  EXPECT_TRUE(app.recent_files.empty());
}

// A side file the open left out holds marks the window never read: the
// open says why, and a save over it asks first; Replace, while the window
// holds the same work, writes it.
TEST_F(SampleSaving, ALeftOutSideFileIsNotReplacedWithoutAsking) {
  // The saved side file is renamed to an upper-case extension and damaged. Opening the WAV still
  // finds it, and the open reports it as left out.
  const std::string wav = dir.file("take.wav"), side = dir.file("take.KOR");
  dialogs.answers = {fs::path(wav)};
  save_sample_as(app, dialogs, false, false);
  fs::rename(dir.file("take.kor"), side);
  write_text(side, "{\"format\": \"korvane-sample\", \"version\": 1, hand-edited");
  open_file(app, wav);
  EXPECT_EQ(app.status_text, "Loaded take.wav. take.KOR is damaged, so its markers and settings were left out");

  // First pass: work_serial moves between the question and the answer, so the stale answer is
  // refused and the hand edit survives. Second pass: the answer still matches the window and is
  // written. In both passes nothing is written before the answer.
  for (const bool same_work : {false, true}) {
    app.dialog.reset();
    dialogs.answers = {fs::path(wav)};
    save_sample_as(app, dialogs, false, false);
    ASSERT_TRUE(app.dialog);
    const auto* ask = std::get_if<Dialog::ReplaceSideFile>(&app.dialog->kind);
    ASSERT_TRUE(ask);
    EXPECT_EQ(split_question(ask->question).title, "Replace \"take.KOR\"?");
    EXPECT_EQ(read_text(side).substr(0, 10), "{\"format\":") << "written before the answer";
    // Copied because the reset on the next line destroys the dialog that ask points into.
    const Dialog::ReplaceSideFile answer = *ask;
    app.dialog.reset();
    if (!same_work) ++app.work_serial;  // another file opened meanwhile
    save_sample_replacing_side_file(app, answer);
    if (!same_work) {
      EXPECT_EQ(app.status_text,
                "Did not save take.wav: the window holds other work than the one the question was about");
      EXPECT_NE(read_text(side).find("hand-edited"), std::string::npos);
    }
  }
  // The replacing save writes over take.KOR under its own name, so no second, lower-case side file
  // appears.
  EXPECT_EQ(app.status_text, "Saved take.wav and take.KOR");
  EXPECT_EQ(read_text(side).find("hand-edited"), std::string::npos);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"take.KOR", "take.wav"}));
  // Now the window's own: saved again without a question.
  dialogs.answers = {fs::path(wav)};
  save_sample_as(app, dialogs, false, false);
  EXPECT_FALSE(app.dialog);
}

// Loading: a side file beside "a.wav" for a document of 1000 frames at 48 kHz.
class SideFileLoading : public ::testing::Test {
 protected:
  // The document has 1000 silent frames at 48000 Hz. stored comes from a test document of the same
  // length and rate, with two markers, tempo 93.5, bpm 99 and 6 beats per bar.
  void SetUp() override {
    doc = new_sample_doc();
    doc.channels.assign(2, std::vector<float>(1000, 0.0f));
    doc.rate = 48000;
    doc.title = "a";
    stored = make_sample_file(*test::make_test_doc(1000, 48000, "stored title"), 99.0f, 6);
  }
  // Writes stored again on every call, so a test can change stored between loads.
  std::optional<SideFileOutcome> load() {
    write_text(dir.file("a.kor"), json_pretty_text(sample_file_json(stored)));
    return load_side_file(dir.file("a.wav"), doc);
  }
  // "(none)" when no side file was found, "(applied)" when it was applied, otherwise the reason it
  // was left out.
  std::string left_out(const std::optional<SideFileOutcome>& o) {
    if (!o) return "(none)";
    auto* l = std::get_if<SideFileLeftOut>(&*o);
    return l ? l->message : "(applied)";
  }

  TempDir dir;
  SampleDoc doc;
  SampleFile stored;
};

// The rate inside meta (8000) differs from the document's but does not stop the apply. The title
// stays "a", while tempo and markers come from the file and revision changes.
TEST_F(SideFileLoading, AppliedWhileLengthAndRateMatch) {
  stored.meta.rate = 8000;  // the inner rate is not compared
  auto o = load();
  ASSERT_TRUE(o && std::holds_alternative<SideFileApplied>(*o)) << left_out(o);
  EXPECT_EQ(doc.title, "a");
  EXPECT_EQ(doc.rate, 48000u);
  EXPECT_EQ(doc.tempo, 93.5f);
  EXPECT_EQ(doc.markers.size(), 2u);
  EXPECT_NE(doc.revision, 0u);
}

// Version 2 and a format name differing only in letter case both read as a newer file. len 999
// against 1000 frames reads as changed audio, and empty text as damage. The checks at the end show
// no left-out load touched the document.
TEST_F(SideFileLoading, LeftOut) {
  const SampleDoc before = doc;
  stored.version = 2;
  EXPECT_EQ(left_out(load()), "a.kor was made by a newer version of Korvane, so its markers and settings were left out");
  stored.version = 1;
  stored.format = "Korvane-sample";
  EXPECT_EQ(left_out(load()), "a.kor was made by a newer version of Korvane, so its markers and settings were left out");
  stored.format = "korvane-sample";
  stored.len = 999;
  EXPECT_EQ(left_out(load()),
            "a.kor does not match this audio any more (it was changed outside Korvane), so its markers and settings "
            "were left out");
  write_text(dir.file("a.kor"), "");
  EXPECT_EQ(left_out(load_side_file(dir.file("a.wav"), doc)),
            "a.kor is damaged, so its markers and settings were left out");
  EXPECT_EQ(doc.markers.size(), before.markers.size());
  EXPECT_EQ(doc.revision, before.revision);
  EXPECT_EQ(doc.tempo, before.tempo);
}

// Files from systems that ignore letter case: a sample and its side file
// pair up in any case mix of their extensions, from either side, and a
// save writes over the side file that is there instead of adding another.
TEST_F(SideFileLoading, FoundInAnyLetterCase) {
  // Cases cover all-upper, mixed-case and ".WAVE" audio names, each paired with a side file cased
  // differently.
  const struct {
    const char* audio;
    const char* side;
  } cases[] = {
      {"TITLE.WAV", "TITLE.KOR"}, {"TITLE.WAV", "TITLE.kor"}, {"low.wav", "low.KOR"},
      {"low.wav", "low.Kor"},     {"Mix.Wav", "Mix.kOR"},     {"take.WAVE", "take.kor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.audio) + " + " + c.side);
    TempDir here;
    const fs::path audio = here.file(c.audio), side = here.file(c.side);
    write_text(audio.string(), "audio");
    write_text(side.string(), json_pretty_text(sample_file_json(stored)));
    // Both lookups find the existing file in its own letter case, from either side.
    EXPECT_EQ(side_file_path(audio), side);
    EXPECT_EQ(side_file_audio(side), audio);
    SampleDoc loaded = doc;
    auto o = load_side_file(audio, loaded);
    ASSERT_TRUE(o && std::holds_alternative<SideFileApplied>(*o)) << left_out(o);
    EXPECT_EQ(std::get<SideFileApplied>(*o).bpm, 99.0f);
    EXPECT_EQ(loaded.markers.size(), 2u);
    // Writing again reuses the existing side-file name, so the folder still holds exactly the two
    // files.
    ASSERT_FALSE(write_side_file(audio, make_sample_file(loaded, 120.0f, 4)));
    std::vector<std::string> both{c.audio, c.side};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(here.list(), both) << "one side file, written over";
  }
  // With no side file yet, the one written is ".kor" whatever the audio's case.
  TempDir here;
  // With no side file present, the name is lower-case ".kor". side_file_audio finds no audio for
  // it and returns empty.
  EXPECT_EQ(side_file_path(here.file("NEW.WAV")), fs::path(here.file("NEW.kor")));
  EXPECT_FALSE(side_file_audio(here.file("NEW.kor")));
}

// A byte-order mark before the text, as some editors save it, is no damage.
TEST_F(SideFileLoading, AByteOrderMarkIsReadPast) {
  // The UTF-8 byte-order mark is placed ahead of otherwise valid text.
  write_text(dir.file("a.kor"), "\xEF\xBB\xBF" + json_pretty_text(sample_file_json(stored)));
  auto o = load_side_file(dir.file("a.wav"), doc);
  ASSERT_TRUE(o && std::holds_alternative<SideFileApplied>(*o)) << left_out(o);
  EXPECT_EQ(doc.markers.size(), 2u);
}

// No file and a folder named a.kor both give no outcome at all, rather than a "damaged" message.
TEST_F(SideFileLoading, NoneWithoutARegularFile) {
  EXPECT_FALSE(load_side_file(dir.file("a.wav"), doc));
  fs::create_directory(dir.file("a.kor"));
  EXPECT_FALSE(load_side_file(dir.file("a.wav"), doc));
}

}  // namespace
}  // namespace korvane
