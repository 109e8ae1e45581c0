// Tempos and beats saved and read back in desktops whose decimal separator is
// a comma: the whole locale is the desktop's, as after GTK's start.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "fake_file_dialogs.h"
#include "io/wav_reader.h"
#include "project/project_file.h"
#include "project/side_file.h"
#include "project_saves.h"
#include "support/test_locale.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;

// Returns the first tempo marker in the list, or nullptr when there is none.
const Marker* tempo_marker(const std::vector<Marker>& markers) {
  for (const Marker& m : markers)
    if (m.is_tempo_marker()) return &m;
  return nullptr;
}

// Tempo 123.5, beats 2.25 and a tempo marker of 97.25.
DocPtr doc_with_fractions() {
  // The values 123.5, 2.25 and 97.25 are exact in binary floating point, so the read-back checks
  // can use exact equality. The test document must already carry a tempo marker for the loop to
  // set.
  DocPtr doc = test::make_test_doc(1000, 48000, "b");
  doc->tempo = 123.5f;
  doc->beats = 2.25f;
  for (Marker& m : doc->markers)
    if (m.is_tempo_marker()) m.bpm = 97.25f;
  return doc;
}

// Each number is looked for with a dot. A writer that followed the comma locale would have written
// "123,5" instead, and the search would fail.
void expect_fractions(const std::string& text) {
  for (const char* number : {"123.5", "2.25", "97.25"})
    EXPECT_NE(text.find(number), std::string::npos) << number << " missing from\n" << text;
}

// One run per test locale. SetUp stops the test when those locales cannot be built on this
// machine.
class LocaleNumbers : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::make_test_locales()) << "localedef (scripts/deps/build.txt: locales) is missing";
  }
  test::ConfigHome config;
  test::TempDir dir;
};

// The WAV and its side file are saved under the comma locale and read back. The sample's channels
// and rate are set from the WAV first, and then the side file supplies the tempo, beats, bpm and
// tempo marker.
TEST_P(LocaleNumbers, SampleAndSideFileComeBackExactly) {
  AppState app;
  app.doc = doc_with_fractions();
  app.bpm = 123.5f;
  app.modified = true;
  test::FakeFileDialogs dialogs;
  // This is the path the fake save dialog answers with.
  dialogs.answers = {fs::path(dir.file("b.wav"))};
  test::DesktopLocale desktop(GetParam());
  ASSERT_TRUE(desktop.ok());

  save_sample_as(app, dialogs, false, true);
  ASSERT_FALSE(app.dialog) << test::dialog_text(app);
  // A single save writes both the sample and its side file.
  EXPECT_EQ(app.status_text, "Saved b.wav and b.kor");
  expect_fractions(read_text(dir.file("b.kor")));

  auto wav = read_wav_file(dir.file("b.wav"));
  ASSERT_TRUE(wav);
  SampleDoc loaded = new_sample_doc();
  loaded.channels = wav->audio.channels;
  loaded.rate = wav->audio.rate;
  auto outcome = load_side_file(dir.file("b.wav"), loaded);
  ASSERT_TRUE(outcome);
  auto* applied = std::get_if<SideFileApplied>(&*outcome);
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->bpm, 123.5f);
  EXPECT_EQ(loaded.tempo, 123.5f);
  EXPECT_EQ(loaded.beats, 2.25f);
  const Marker* marker = tempo_marker(loaded.markers);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->bpm, 97.25f);
}

// The same round trip for a project file, which also carries the playhead taken from the shared
// playback position.
TEST_P(LocaleNumbers, ProjectComesBackExactly) {
  AppState app;
  app.doc = doc_with_fractions();
  app.current_take = 1;
  app.take_counter = 1;
  app.bpm = 123.5f;
  app.modified = true;
  app.startup_done = true;
  app.shared().position.store(0.75);
  test::DesktopLocale desktop(GetParam());
  ASSERT_TRUE(desktop.ok());

  const std::string project = dir.file("song.korv");
  save_project(app, project, false);
  ASSERT_FALSE(app.dialog) << test::dialog_text(app);
  expect_fractions(read_text(project));

  auto bytes = read_file_bytes(project);
  ASSERT_TRUE(bytes);
  auto loaded = load_project(project, bytes.value());
  ASSERT_TRUE(loaded) << loaded.error();
  // The settings bpm, the playhead and the document's own tempo are each checked separately.
  EXPECT_EQ(loaded->settings.bpm, 123.5f);
  EXPECT_EQ(loaded->settings.playhead, 0.75);
  EXPECT_EQ(loaded->doc.tempo, 123.5f);
  EXPECT_EQ(loaded->doc.beats, 2.25f);
  const Marker* marker = tempo_marker(loaded->doc.markers);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->bpm, 97.25f);
}

// A tempo in a file name is read from its digits, so "128bpm" gives 128 whatever the locale's
// separator.
TEST_P(LocaleNumbers, TempoInAFileNameIsItsDigits) {
  test::DesktopLocale desktop(GetParam());
  auto named = tempo_from_file_name("loop 128bpm");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->value, 128.0);
}

// Creates one instance of the suite for each locale name in kTestLocales.
INSTANTIATE_TEST_SUITE_P(Desktops, LocaleNumbers, ::testing::ValuesIn(test::kTestLocales));

}  // namespace
}  // namespace korvane
