// Saving a window as a project and reading it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/commands/save_commands.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"
#include "project/project_file.h"
#include "project/recent_files.h"
#include "project_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::make_test_doc;
using test::read_text;
using test::TempDir;
using test::write_text;

// Reads the file and hands its bytes to load_project; a read failure comes back as that error
// instead.
Result<LoadedProject> load(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return Error{bytes.error()};
  return load_project(path, bytes.value());
}

// Compares what a project round trip must keep. A loaded document always gets a nonzero revision,
// whatever it had when saved.
void expect_same_doc(const SampleDoc& got, const SampleDoc& want) {
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.rate, want.rate);
  EXPECT_EQ(got.depth, want.depth);
  EXPECT_EQ(got.tempo, want.tempo);
  EXPECT_EQ(got.downbeat, want.downbeat);
  EXPECT_EQ(got.loops, want.loops);
  EXPECT_TRUE(markers_equal(got.markers, want.markers));
  // 16-bit takes come back within one step of the integer scale.
  ASSERT_EQ(got.channels.size(), want.channels.size());
  for (size_t c = 0; c < got.channels.size(); ++c) {
    ASSERT_EQ(got.channels[c].size(), want.channels[c].size());
    // The tolerance of 1/16384 is two steps of the 16-bit scale.
    for (size_t i = 0; i < got.channels[c].size(); ++i) ASSERT_NEAR(got.channels[c][i], want.channels[c][i], 1.0 / 16384);
  }
  EXPECT_NE(got.revision, 0u);
}

// Leading spaces of every line are whole levels of two.
void expect_two_space_indent(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    size_t spaces = line.find_first_not_of(' ');
    EXPECT_EQ(spaces % 2, 0u) << line;
    if (++lines == 2) {
      EXPECT_EQ(spaces, 2u) << line;
    }
  }
}

// A window with kept takes 3 and 1 and take 2 on the timeline.
Take take_of(DocPtr doc, uint32_t number) {
  // Each take starts out modified, so a save has to clear the flag.
  Take t;
  t.doc = std::move(doc);
  t.number = number;
  t.modified = true;
  return t;
}

class ProjectWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept takes are added out of number order, 3 before 1, so the tests can show that saving
    // orders them by number. Take 1 is 16-bit at 22050 Hz.
    app.takes.push_back(take_of(make_test_doc(900, 44100, "Three"), 3));
    app.takes.push_back(take_of(make_test_doc(300, 22050, "One", SampleDepth::Int16), 1));
    // The timeline document is take 2 at 48000 Hz. The later test shows it written as 32-bit
    // float.
    app.doc = make_test_doc(1000, 48000, "Two");
    app.current_take = 2;
    app.take_counter = 3;
    Marker shared;
    shared.pos = 77;
    shared.name = "Shared";
    app.shared_markers = {shared};
    app.shared_markers_rate = 48000;
    // Each setting is given a value other than its default so that a lost field shows up in the
    // settings comparison.
    app.modified = true;
    app.bpm = 101.5f;
    app.beats_per_bar = 7;
    app.time_fmt = TimeFormat::Seconds;
    app.rec_duration = {RecDurationLimit::Kind::Minutes, 2.5f};
    app.selection = SampleRange{10, 20};
    app.snap.grid = true;
    app.shared().position.store(123.25);
    app.startup_done = true;  // long past its first frame: the recent list is written at once
  }

  std::string project() const { return dir.file("song.korv"); }

  test::ConfigHome config;
  TempDir dir;
  AppState app;
};

// After a save, the modified flags are cleared, the project path is set, the recent list is
// written to disk, and each of the three takes has a WAV file under Audio Files. The temporary has
// also been renamed away.
TEST_F(ProjectWindow, SavesTakesBesideTheProjectAndReadsThemBack) {
  save_project(app, project(), false);
  ASSERT_FALSE(app.dialog) << std::get<Dialog::Error>(app.dialog->kind).message;
  EXPECT_EQ(app.status_text, "Saved project song.korv with 3 takes");
  EXPECT_FALSE(app.modified);
  EXPECT_FALSE(app.takes[0].modified || app.takes[1].modified);
  EXPECT_EQ(app.project_path, fs::path(project()));
  EXPECT_EQ(app.recent_files, RecentFiles{project()});
  EXPECT_EQ(read_text(config.recent_txt()), project());
  for (int n : {1, 2, 3}) EXPECT_TRUE(fs::is_regular_file(dir.file("Audio Files/Take " + std::to_string(n) + ".wav")));
  EXPECT_FALSE(fs::exists(dir.file("song.korvane.tmp")));

  std::string text = read_text(project());
  EXPECT_NE(text.back(), '\n');
  // Entries are ordered by number even though app.takes holds take 3 ahead of take 1.
  EXPECT_LT(text.find("\"no\": 1"), text.find("\"no\": 2"));
  EXPECT_LT(text.find("\"no\": 2"), text.find("\"no\": 3"));
  EXPECT_NE(text.find("\"file\": \"Audio Files/Take 3.wav\""), std::string::npos);
  expect_two_space_indent(text);
  // Python's own JSON reader must accept the file as well.
  auto py = test::python_json_check(project());
  EXPECT_EQ(py.status, 0) << "python3 (scripts/deps/project.txt) refused or is missing:\n" << text;

  auto loaded = load(project());
  ASSERT_TRUE(loaded) << loaded.error();
  // The loaded takes leave out the one on the timeline and come back ordered by number. So
  // takes[0] is take 1, which app.takes holds at index 1.
  EXPECT_TRUE(loaded->current_form);
  EXPECT_EQ(loaded->current, 2u);
  EXPECT_EQ(loaded->max_take, 3u);
  expect_same_doc(loaded->doc, *app.doc);
  ASSERT_EQ(loaded->takes.size(), 2u);
  EXPECT_EQ(loaded->takes[0].no, 1u);
  expect_same_doc(loaded->takes[0].doc, *app.takes[1].doc);
  EXPECT_EQ(loaded->takes[1].no, 3u);
  expect_same_doc(loaded->takes[1].doc, *app.takes[0].doc);
  EXPECT_EQ(loaded->settings, settings_from_app(app));
  EXPECT_EQ(loaded->settings.playhead, 123.25);
  ASSERT_TRUE(loaded->shared_markers);
  EXPECT_EQ(loaded->shared_markers->rate, 48000u);
  EXPECT_TRUE(markers_equal(loaded->shared_markers->markers, app.shared_markers));
}

// Each take's WAV is written in that take's own depth: take 1 as 16-bit integer and take 2 as
// 32-bit float.
TEST_F(ProjectWindow, TakesKeepTheirOwnSampleForm) {
  save_project(app, project(), false);
  auto one = read_wav_file(dir.file("Audio Files/Take 1.wav"));
  auto two = read_wav_file(dir.file("Audio Files/Take 2.wav"));
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->bits, 16);
  EXPECT_FALSE(one->is_float);
  EXPECT_EQ(two->bits, 32);
  EXPECT_TRUE(two->is_float);
}

// Shared markers are stored as null when there are no kept takes, even though the app holds some.
// The status then leaves out the take count, and passing true asks for the window to close after
// the save.
TEST_F(ProjectWindow, WithoutKeptTakesNoSharedMarkers) {
  app.takes.clear();
  save_project(app, project(), true);
  EXPECT_EQ(app.status_text, "Saved project song.korv");
  EXPECT_TRUE(app.close_after_save);
  EXPECT_NE(read_text(project()).find("\"shared_markers\": null"), std::string::npos);
  auto loaded = load(project());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_FALSE(loaded->shared_markers);
  EXPECT_TRUE(loaded->takes.empty());
}

// A take with no channels gets no WAV and a null file entry. It loads back as two empty channels
// while keeping its stored rate of 32000.
TEST_F(ProjectWindow, TakeWithoutAudioHasNoFile) {
  app.takes[0].doc = std::make_shared<SampleDoc>();  // no channels
  app.takes[0].doc->rate = 32000;
  save_project(app, project(), false);
  EXPECT_FALSE(fs::exists(dir.file("Audio Files/Take 3.wav")));
  EXPECT_NE(read_text(project()).find("\"file\": null"), std::string::npos);
  auto loaded = load(project());
  ASSERT_TRUE(loaded) << loaded.error();
  const SampleDoc& three = loaded->takes.at(1).doc;
  EXPECT_EQ(three.channels, ChannelBuffers(2));
  EXPECT_EQ(three.rate, 32000u);
}

// Two takes numbered 2 are both written, the second as "Take 2 (2).wav", and neither overwrites
// the other.
TEST_F(ProjectWindow, RepeatedTakeNumbersKeepEveryTake) {
  app.takes[1].number = 2;  // the same number as the take on the timeline
  save_project(app, project(), false);
  ASSERT_FALSE(app.dialog);
  EXPECT_TRUE(fs::is_regular_file(dir.file("Audio Files/Take 2.wav")));
  EXPECT_TRUE(fs::is_regular_file(dir.file("Audio Files/Take 2 (2).wav")));
  auto loaded = load(project());
  ASSERT_TRUE(loaded) << loaded.error();
  // Both take-2 documents come back: the later entry on the timeline.
  expect_same_doc(loaded->doc, *app.doc);
  ASSERT_EQ(loaded->takes.size(), 2u);
  expect_same_doc(loaded->takes[0].doc, *app.takes[1].doc);
}

// The first save succeeds, then every document changes and the take 2 file is turned into a folder
// before saving again.
TEST_F(ProjectWindow, FailedTakeLeavesThePreviousProjectWhole) {
  save_project(app, project(), false);
  const std::string old_project = read_text(project());
  const auto old_take1 = test::read_bytes(dir.file("Audio Files/Take 1.wav"));
  const auto old_take3 = test::read_bytes(dir.file("Audio Files/Take 3.wav"));

  for (Take& t : app.takes) t.doc = make_test_doc(50, 44100, "new " + t.doc->title);
  app.doc = make_test_doc(60, 44100, "new Two");
  app.modified = true;
  app.status_text = "before";
  // Take 2 cannot be written: a folder holds its place.
  fs::remove(dir.file("Audio Files/Take 2.wav"));
  fs::create_directory(dir.file("Audio Files/Take 2.wav"));

  // The failing save asks to close afterwards. After the failure, close_after_save is cleared, the
  // window stays modified, and the status text is unchanged. The old project file and the other
  // takes are byte-for-byte the same, and no save temporaries are left behind.
  save_project(app, project(), true);
  ASSERT_TRUE(app.dialog);
  const std::string& message = std::get<Dialog::Error>(app.dialog->kind).message;
  EXPECT_EQ(message.rfind("Could not save the project: Could not save take 2: ", 0), 0u) << message;
  EXPECT_TRUE(app.modified);
  EXPECT_FALSE(app.close_after_save);
  EXPECT_EQ(app.status_text, "before");
  EXPECT_EQ(read_text(project()), old_project);
  EXPECT_EQ(test::read_bytes(dir.file("Audio Files/Take 1.wav")), old_take1);
  EXPECT_EQ(test::read_bytes(dir.file("Audio Files/Take 3.wav")), old_take3);
  for (const auto& e : fs::directory_iterator(dir.file("Audio Files")))
    EXPECT_FALSE(e.path().filename().string().starts_with(kSaveTempPrefix)) << e.path();
}

// These failures come after the new take files could already be written. In both cases every old
// take file must survive, and the Audio Files folder must hold nothing except them.
TEST_F(ProjectWindow, AFailedSaveLeavesEveryOldTakeFileInPlace) {
  save_project(app, project(), false);
  ASSERT_FALSE(app.dialog);
  const std::string old_project = read_text(project());
  const auto take = [&](int n) { return dir.file("Audio Files/Take " + std::to_string(n) + ".wav"); };
  std::vector<std::vector<uint8_t>> old_takes;
  for (int n : {1, 2, 3}) old_takes.push_back(test::read_bytes(take(n)));
  for (Take& t : app.takes) t.doc = make_test_doc(50, 44100, "new " + t.doc->title);
  app.doc = make_test_doc(60, 44100, "new Two");

  const struct {
    const char* what;
    std::string path;
    // A folder that has a file inside it cannot be replaced by renaming a file onto it.
    std::string in_the_way;  // a folder with a file inside
  } cases[] = {
      {"the project file cannot be renamed into place", dir.file("other.korv"), dir.file("other.korv")},
      {"the journal that makes the save cannot be written", project(), dir.file("song.korvane.journal")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.in_the_way);
    write_text(c.in_the_way + "/x", "x");
    // Clearing the dialog means the check below sees only this save's error.
    app.dialog.reset();
    save_project(app, c.path, false);
    EXPECT_TRUE(app.dialog);
    // The blocker is removed before the checks so that the next case starts from the same folder.
    fs::remove_all(c.in_the_way);
    EXPECT_EQ(read_text(project()), old_project);
    for (int n : {1, 2, 3}) EXPECT_EQ(test::read_bytes(take(n)), old_takes[n - 1]) << "take " << n;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.file("Audio Files"))) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Take 1.wav", "Take 2.wav", "Take 3.wav"}));
  }
}

// Three folder faults, each reported as a dialog: an empty path, a plain file named Audio Files,
// and an Audio Files link whose target does not exist. In the two cases where a path is given,
// project_path stays unset.
TEST_F(ProjectWindow, FolderFailures) {
  save_project(app, "", false);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message,
            "Could not save the project: There is no folder to save the project in");
  app.dialog.reset();
  write_text(dir.file("Audio Files"), "in the way");
  save_project(app, project(), false);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message.rfind(
                "Could not save the project: Could not create the project folder: ", 0),
            0u);
  EXPECT_FALSE(app.project_path);
  // The audio kept elsewhere through a link that leads nowhere now.
  app.dialog.reset();
  fs::remove(dir.file("Audio Files"));
  fs::create_directory_symlink(dir.file("other disk/audio"), dir.file("Audio Files"));
  save_project(app, project(), false);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::Error>(app.dialog->kind).message,
            "Could not save the project: The audio folder " + dir.file("Audio Files") + " is a link to " +
                dir.file("other disk/audio") + ", which is not there");
  EXPECT_FALSE(app.project_path);
}

TEST(ProjectFile, NamesOfFiles) {
  // Whether the extension is .korv, .korvane or missing, each maps to the same .korvane.tmp name.
  EXPECT_EQ(project_temp_path("/x/a.korv"), "/x/a.korvane.tmp");
  EXPECT_EQ(project_temp_path("/x/a.korvane"), "/x/a.korvane.tmp");
  EXPECT_EQ(project_temp_path("/x/a"), "/x/a.korvane.tmp");
  EXPECT_EQ(take_file_text(12), "Audio Files/Take 12.wav");
  // A second argument of 2 adds " (2)", the name used for a repeated take number.
  EXPECT_EQ(take_file_text(3, 2), "Audio Files/Take 3 (2).wav");
}

// Reading: a project file written as text next to take files.
class ProjectReading : public ::testing::Test {
 protected:
  // Writes a 100-frame take at 44100 Hz and a version 2 record whose only entry, take 1, is also
  // current.
  void SetUp() override {
    auto doc = make_test_doc(100, 44100, "A");
    ASSERT_FALSE(write_wav(dir.file("take.wav"), 44100, doc->channels, 16, false));
    record.format = "korvane-project";
    record.version = 2;
    record.current = 1;
    record.take_count = 1;
    record.takes = {entry(1, "take.wav")};
  }

  TakeEntry entry(uint32_t no, std::optional<std::string> file) {
    TakeEntry t;
    t.no = no;
    t.file = std::move(file);
    // The metadata comes from an empty document at 8000 Hz titled "T" plus the number, so any rate
    // or length that comes back shows whether it was read from the WAV or from the metadata.
    t.meta = make_doc_meta(*make_test_doc(0, 8000, "T" + std::to_string(no)));
    return t;
  }

  Result<LoadedProject> load_text(const std::string& text) {
    write_text(dir.file("p.korv"), text);
    return load(dir.file("p.korv"));
  }
  Result<LoadedProject> load_record() { return load_text(json_pretty_text(project_json(record))); }
  std::string error_of(const Result<LoadedProject>& r) { return r ? "(loaded)" : r.error(); }

  TempDir dir;
  ProjectV2 record;
};

// The project text must start at its first byte, so even a leading space makes it unrecognised.
// The legacy magic followed by junk is unrecognised too. Trailing whitespace is accepted, but
// trailing JSON is reported with its line and column.
TEST_F(ProjectReading, RecognisesTheForm) {
  const std::string good = json_pretty_text(project_json(record));
  EXPECT_EQ(error_of(load_text("")), "This is not a Korvane project file");
  EXPECT_EQ(error_of(load_text(" " + good)), "This is not a Korvane project file");
  EXPECT_EQ(error_of(load_text("KORVANEPROJ1\n1234567")), "This is not a Korvane project file");
  EXPECT_EQ(error_of(load_text(good + " {}")), "The project file is damaged: trailing characters at line " +
                                                   std::to_string(std::count(good.begin(), good.end(), '\n') + 1) +
                                                   " column 3");
  EXPECT_TRUE(load_text(good + " \n\t\r"));
  EXPECT_EQ(error_of(load_text("{\"format\": 5}")),
            "The project file is damaged: invalid type: integer `5`, expected a string at line 1 column 12");
}

// Versions 0 to 2 load. Version 3, and a format string that differs only by a capital letter, are
// both treated as coming from a newer program rather than as damage.
TEST_F(ProjectReading, FormatAndVersion) {
  for (uint32_t v : {0u, 1u, 2u}) {
    record.version = v;
    EXPECT_TRUE(load_record()) << v;
  }
  record.version = 3;
  EXPECT_EQ(error_of(load_record()), "This project was made by a newer version of Korvane");
  record.version = 2;
  record.format = "Korvane-project";
  EXPECT_EQ(error_of(load_record()), "This project was made by a newer version of Korvane");
}

// With no takes at all, the current take cannot be found. max_take is the larger of take_count and
// the highest take number: count 2 with takes 1 and 7 gives 7, and count 9 with takes 1 and 2
// gives 9. A take with no file opens as two empty channels at its metadata rate.
TEST_F(ProjectReading, TakeNumbers) {
  record.takes.clear();
  EXPECT_EQ(error_of(load_record()), "The project file is damaged: the take on the timeline is missing");
  record.take_count = 2;
  record.takes = {entry(1, std::nullopt), entry(7, std::nullopt)};
  auto r = load_record();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->max_take, 7u);
  EXPECT_EQ(r->doc.title, "T1");
  EXPECT_EQ(r->doc.channels, ChannelBuffers(2));
  EXPECT_EQ(r->doc.rate, 8000u);
  record.take_count = 9;
  record.takes = {entry(1, std::nullopt), entry(2, std::nullopt)};
  EXPECT_EQ(load_record()->max_take, 9u);
}

TEST_F(ProjectReading, TakeFilesStayInsideTheProjectFolder) {
  fs::create_directory(dir.file("sub"));
  fs::copy_file(dir.file("take.wav"), dir.file("sub/t.wav"));
  record.takes = {entry(1, "sub/t.wav")};
  auto inside = load_record();
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(inside->doc.length(), 100u);
  // The inside path loads 100 frames at 44100 Hz, not the metadata's 0 frames at 8000 Hz.
  EXPECT_EQ(inside->doc.rate, 44100u);  // the WAV's rate wins over the metadata's

  // Parent steps and absolute paths are refused before any read is tried, including an absolute
  // path that names a file inside the folder.
  for (std::string file : std::vector<std::string>{"../take.wav", "sub/../../take.wav", dir.file("take.wav"), "/etc/passwd"}) {
    record.takes = {entry(1, file)};
    EXPECT_EQ(error_of(load_record()), "Take 1 is missing its audio file (" + file +
                                           "): the path leads outside the project folder");
  }
  // A missing file inside the folder does not stop the load. It is reported in missing, and the
  // relative path is kept in unread_take_file.
  record.takes = {entry(4, "Audio Files/Take 4.wav")};
  record.current = 4;
  auto missing = load_record();
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing->missing, std::vector<std::string>{"Take 4 is missing its audio file (" +
                                                       dir.file("Audio Files/Take 4.wav") +
                                                       "): No such file or directory"});
  EXPECT_EQ(missing->doc.unread_take_file, "Audio Files/Take 4.wav");
}

// A take's file that is a link (to a device, or even to a good take), a FIFO
// or a folder is never read: that take opens without audio and is reported,
// and the other takes open. Reading /dev/zero would grow without end and a
// FIFO would block, so a regression shows as a hang or an abort here.
TEST_F(ProjectReading, TakeFileThatIsNoRegularFileIsReportedMissing) {
  fs::create_directory(dir.file("Audio Files"));
  fs::create_directory(dir.file("elsewhere"));
  fs::copy_file(dir.file("take.wav"), dir.file("elsewhere/t.wav"));
  const std::string take = dir.file("Audio Files/Take 1.wav");
  struct Case {
    const char* what;
    std::function<void()> make;
    // Cases use this default file name unless they give their own. The linked-folder case reaches
    // its file through a link inside the project folder.
    std::string file = "Audio Files/Take 1.wav";
  } cases[] = {
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", take); }},
      {"link to a good take", [&] { fs::create_symlink(dir.file("take.wav"), take); }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(take.c_str(), 0600), 0); }},
      {"folder", [&] { fs::create_directory(take); }},
      {"linked folder", [&] { fs::create_directory_symlink(dir.file("elsewhere"), dir.file("linked")); }, "linked/t.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whatever the last case planted is removed first, so each case sees only its own.
    fs::remove_all(take);
    fs::remove(dir.file("linked"));
    c.make();
    // Take 2 reads a good file, which shows that one bad take does not stop the others from
    // loading.
    record.takes = {entry(1, c.file), entry(2, "take.wav")};
    auto r = load_record();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->missing, std::vector<std::string>{"Take 1 is missing its audio file (" + dir.file(c.file) +
                                                   "): Not a regular file"});
    EXPECT_EQ(r->doc.title, "T1");
    EXPECT_EQ(r->doc.length(), 0u);
    ASSERT_EQ(r->takes.size(), 1u);
    EXPECT_EQ(r->takes[0].doc.length(), 100u);
  }
}

// With the WAV's rate zeroed, the metadata's 8000 Hz is kept instead.
TEST_F(ProjectReading, WavRateZeroKeepsTheMetadataRate) {
  auto bytes = test::read_bytes(dir.file("take.wav"));
  std::fill(bytes.begin() + 24, bytes.begin() + 32, 0);  // rate and byte rate
  test::write_bytes(dir.file("take.wav"), bytes);
  auto r = load_record();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->doc.rate, 8000u);
}

// Stored markers and loops keep their file order: the marker at 900 and the loop 50..60 stay
// first.
TEST_F(ProjectReading, StoredMarkersComeBackUnsorted) {
  TakeEntry t = entry(1, std::nullopt);
  Marker late, early;
  late.pos = 900;
  early.pos = 3;
  t.meta.markers = {late, early};
  t.meta.loops = {{50, 60}, {10, 20}};
  record.takes = {t};
  auto r = load_record();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->doc.markers.at(0).pos, 900u);
  EXPECT_EQ(r->doc.loops.at(0), (LoopSpan{50, 60}));
}

// Values that are not finite fall back to defaults on load: a NaN tempo and an infinite bpm become
// 120, and a NaN playhead becomes 0.
TEST_F(ProjectReading, NonFiniteValuesDoNotMakeTheFileUnopenable) {
  TakeEntry t = entry(1, std::nullopt);
  t.meta.tempo = NAN;
  record.takes = {t};
  record.settings.bpm = INFINITY;
  record.settings.playhead = NAN;
  auto r = load_record();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->doc.tempo, 120.0f);
  EXPECT_EQ(r->settings.bpm, 120.0f);
  EXPECT_EQ(r->settings.playhead, 0.0);
}

}  // namespace
}  // namespace korvane
