// Names in the scripts people write them in, drawn by the real window with
// their own letters: never "?" and never the box of a character no font has.
#include "integration/window_harness.h"
#include "project/side_file.h"
#include "support/channel_vectors.h"

namespace korvane::window_test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kFrames = 10 * kRate;

// The glyph report the window prints when started to; its last line.
std::string last_report(const fs::path& log) {
  const std::string text = read_file(log);
  const auto at = text.rfind("glyphs drawn as");
  return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// Whether some frame of a log's text drew boxes.
bool drew_boxes_in(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("glyphs drawn as", 0) == 0 && line.find("as a box: 0") == std::string::npos) return true;
  return false;
}

// Whether some frame drew boxes: the names were on screen before their glyphs.
bool drew_boxes(const fs::path& log) { return drew_boxes_in(read_file(log)); }

TEST_F(WindowTest, NamesInEveryScriptAreDrawnWithTheirOwnLetters) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const fs::path wav = dir / (std::string(dark ? "dark " : "light ") + "日本語.wav");
    ASSERT_FALSE(write_wav(wav.string(), kRate, ChannelVectors(1, std::vector<float>(kFrames, 0.1f)), 16, false));
    SampleFile side;
    side.format = std::string(kSampleFileFormat);
    side.version = kSampleFileVersion;
    side.len = kFrames;
    side.rate = kRate;
    side.meta.rate = kRate;
    const auto marker = [](uint64_t at, const char* name) {
      Marker m;
      m.pos = at;
      m.name = name;
      return m;
    };
    side.meta.markers = {marker(1 * kRate, "Dvořák Łódź"), marker(4 * kRate, "Русский"), marker(7 * kRate, "हिन्दी")};
    Marker region = marker(2 * kRate, "Ελληνικά");
    region.end = 3 * kRate;
    side.meta.markers.push_back(region);
    std::sort(side.meta.markers.begin(), side.meta.markers.end(),
              [](const Marker& a, const Marker& b) { return a.pos < b.pos; });
    ASSERT_FALSE(write_side_file(wav, side));

    const pid_t pid = start({wav.string()}, {theme_path(dark), "KORVANE_REPORT_FALLBACK_GLYPHS=1"});
    const auto w = wait_window(pid, "Korvane \u2013 " + wav.stem().string());
    ASSERT_TRUE(w);
    ASSERT_TRUE(wait_presence(pid));
    const fs::path log = dir / "korvane.log";
    const auto all_drawn = [&] {
      return wait_for([&] { return last_report(log) == "glyphs drawn as '?': 0, as a box: 0"; }, 20s);
    };
    // The labels are first drawn before their glyphs are in (as boxes);
    // the next frames draw them with their letters.
    EXPECT_TRUE(wait_for([&] { return drew_boxes(log); }, 20s)) << read_file(log);
    EXPECT_TRUE(all_drawn()) << read_file(log);
    // The sample's properties show its title in a text field, the Japanese
    // of the file's name.
    ASSERT_TRUE(focus(*w));
    ASSERT_TRUE(press_key("F2"));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(all_drawn()) << read_file(log);
    screenshot(std::string("names-in-many-scripts-") + (dark ? "dark" : "light"));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
    fs::remove(log);
  }
}

// Types `utf8` on the focused window; xdotool reads it in a UTF-8 locale.
bool type_text(const std::string& utf8) {
  const pid_t pid = spawn({"xdotool", "type", "--delay", "50", utf8},
                          {"DISPLAY=:" + std::to_string(g_x.number), "LC_ALL=C.UTF-8"}, "/dev/null");
  return pid > 0 && wait_exit(pid, 10s) == 0;
}

// Whether a frame reported after byte `from` of the log drew boxes.
bool drew_boxes_after(const fs::path& log, size_t from) {
  const std::string text = read_file(log);
  return from < text.size() && drew_boxes_in(text.substr(from));
}

TEST_F(WindowTest, ACharacterTypedIntoAnIdleWindowGetsItsGlyphWithoutMoreInput) {
  const fs::path wav = dir / "typed.wav";
  ASSERT_FALSE(write_wav(wav.string(), kRate, ChannelVectors(1, std::vector<float>(kRate, 0.1f)), 16, false));
  const pid_t pid = start({wav.string()}, {theme_path(false), "KORVANE_REPORT_FALLBACK_GLYPHS=1"});
  const auto w = wait_window(pid, "Korvane \u2013 typed");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const fs::path log = dir / "korvane.log";
  ASSERT_TRUE(focus(*w));
  // The sample's properties open with the Title field taking the keys.
  ASSERT_TRUE(press_key("F2"));
  std::this_thread::sleep_for(1s);
  const size_t before = read_file(log).size();
  // A character nothing on screen had: drawn as a box at first, then, with
  // no key or pointer after it, with its own letter.
  ASSERT_TRUE(type_text("\u96EA"));
  EXPECT_TRUE(wait_for([&] { return drew_boxes_after(log, before); }, 20s)) << read_file(log);
  EXPECT_TRUE(wait_for([&] { return last_report(log) == "glyphs drawn as '?': 0, as a box: 0"; }, 20s))
      << read_file(log);
}

}  // namespace
}  // namespace korvane::window_test
