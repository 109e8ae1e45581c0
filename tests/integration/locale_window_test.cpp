// The real window in desktops whose decimal separator is a comma (German,
// Turkish): saved through GTK's chooser, which takes the desktop's locale as
// it starts, a side file still holds the tempo, beats and marker tempo it
// was opened with. A FIFO where
// the recent files are kept holds nothing up.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "integration/window_harness.h"
#include "io/wav_writer.h"
#include "project/side_file.h"
#include "support/test_locale.h"

namespace korvane {
namespace {

using namespace window_test;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(WindowTest, DesktopsWithADecimalCommaSaveTheDecimals) {
  ASSERT_TRUE(test::make_test_locales()) << "localedef (scripts/deps/build.txt: locales) is missing";
  fs::create_directories(dir / "config" / "korvane");
  ASSERT_EQ(mkfifo((dir / "config" / "korvane" / "recent.txt").c_str(), 0600), 0);
  const fs::path wav = dir / "b.wav", side = dir / "b.kor";
  for (const std::string locale : test::kTestLocales) {
    SCOPED_TRACE(locale);
    SampleDoc doc = new_sample_doc();
    doc.rate = 44100;
    doc.title = "b";
    doc.channels.assign(1, std::vector<float>(44100, 0.25f));
    doc.tempo = 123.5f;
    doc.beats = 2.25f;
    Marker tempo;
    tempo.pos = 100;
    tempo.bpm = 97.25f;
    doc.markers.push_back(tempo);
    ASSERT_FALSE(write_wav(wav.string(), doc.rate, doc.channels, 16, false));
    ASSERT_FALSE(write_side_file(wav, make_sample_file(doc, 123.5f, 4)));

    const pid_t pid = start({wav.string()}, {"LANG=" + locale, "LC_ALL=" + locale});
    const auto w = wait_window(pid, "Korvane \u2013 b");
    ASSERT_TRUE(w) << "the window did not open beside a FIFO for its recent files";
    ASSERT_TRUE(focus(*w));

    // Ctrl+S asks where in GTK's chooser, which takes the desktop's whole
    // locale as it starts; Return keeps the name and folder it proposes.
    fs::remove(wav);
    fs::remove(side);
    ASSERT_TRUE(press_key("ctrl+s"));
    std::vector<Window> chooser;
    ASSERT_TRUE(wait_for([&] { return !(chooser = other_windows(pid, *w)).empty(); }, 20s)) << "no file chooser";
    const std::string chooser_window = std::to_string(chooser.front());
    // A chooser still settling under load can miss the key: it is pressed
    // again while nothing is saved, as a person would.
    ASSERT_TRUE(wait_for(
        [&] {
          if (fs::exists(side)) return true;
          if (!other_windows(pid, *w).empty()) xdotool({"windowfocus", "--sync", chooser_window, "key", "Return"});
          return wait_for([&] { return fs::exists(side); }, 3s);
        },
        30s))
        << "nothing saved";
    std::this_thread::sleep_for(300ms);
    const std::string text = read_text(side);
    for (const char* number : {"\"bpm\": 123.5", "\"tempo\": 123.5", "\"beats\": 2.25", "97.25"})
      EXPECT_NE(text.find(number), std::string::npos) << number << " missing from\n" << text;
    close_and_wait(pid, *w);
  }
}

}  // namespace
}  // namespace korvane
