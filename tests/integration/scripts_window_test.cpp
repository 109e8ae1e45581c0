// Names in the scripts people write them in, drawn by the real window with
// their own letters: never "?" and never the box of a character no font has.
#include <fontconfig/fontconfig.h>
#include <imgui_internal.h>

#include <cstdio>

#include "integration/text_edits.h"

namespace korvane::window_test {
namespace {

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
    SampleFile side = sample_with_side_file(wav);
    const auto marker = [](uint64_t at, const char* name) {
      Marker m;
      m.pos = at;
      m.name = name;
      return m;
    };
    // A character above U+FFFF too, which DejaVu Sans has, in the first
    // name: the example of Rename all shows it.
    side.meta.markers = {marker(kTextRate / 2, "Smile \U0001F600"), marker(1 * kTextRate, "Dvořák Łódź"),
                         marker(4 * kTextRate, "Русский"), marker(7 * kTextRate, "हिन्दी")};
    Marker region = marker(2 * kTextRate, "Ελληνικά");
    region.end = 3 * kTextRate;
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
    const Picture plain = middle_of(*w);
    ASSERT_TRUE(press_key("F2"));
    ASSERT_TRUE(wait_for([&] { return middle_covered(*w, plain); }, 20s)) << "the sample's properties did not open";
    EXPECT_TRUE(all_drawn()) << read_file(log);
    screenshot(std::string("names-in-many-scripts-") + (dark ? "dark" : "light"));
    if (!dark) {
      // Rename all, to Replace Text: its example line, the toolkit's own
      // text, shows the first name with its character above U+FFFF (the
      // toolkit alone draws it as the box).
      ASSERT_TRUE(press_key("Escape"));
      ASSERT_TRUE(wait_for([&] { return !middle_covered(*w, plain); }, 20s));
      ASSERT_TRUE(press_key("ctrl+F2"));
      ASSERT_TRUE(wait_for([&] { return middle_covered(*w, plain); }, 20s)) << "Rename all did not open";
      // The mode list at the dialog's left, "Replace Text" its second
      // row; below them, where the list opens and then the dialog grows.
      constexpr int kModeX = -124, kModeY = -2, kReplaceY = 40, kListY = 40, kGrownY = 80;
      const Picture renaming = area_of(*w, kModeX, kListY), short_dialog = area_of(*w, kModeX, kGrownY);
      ASSERT_TRUE(click_at(*w, kModeX, kModeY));
      ASSERT_TRUE(wait_for([&] { return covered(*w, renaming, kModeX, kListY); }, 20s)) << "the mode list did not open";
      const Picture listed = area_of(*w, kModeX, kGrownY);
      ASSERT_TRUE(click_at(*w, kModeX, kReplaceY));
      ASSERT_TRUE(wait_for([&] {
        return covered(*w, short_dialog, kModeX, kGrownY) && covered(*w, listed, kModeX, kGrownY);
      }, 20s)) << "Replace Text was not chosen";
      screenshot("rename-all-example");
      EXPECT_TRUE(all_drawn()) << read_file(log);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(started, pid);
    fs::remove(log);
  }
}

// Whether a frame reported after byte `from` of the log drew boxes.
bool drew_boxes_after(const fs::path& log, size_t from) {
  const std::string text = read_file(log);
  return from < text.size() && drew_boxes_in(text.substr(from));
}

TEST_F(WindowTest, ACharacterTypedIntoAnIdleWindowGetsItsGlyphWithoutMoreInput) {
  const fs::path wav = dir / "typed.wav";
  ASSERT_FALSE(write_wav(wav.string(), kTextRate, ChannelVectors(1, std::vector<float>(kTextRate, 0.1f)), 16, false));
  const pid_t pid = start({wav.string()}, {theme_path(false), "KORVANE_REPORT_FALLBACK_GLYPHS=1"});
  const auto w = wait_window(pid, "Korvane \u2013 typed");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const fs::path log = dir / "korvane.log";
  ASSERT_TRUE(focus(*w));
  // The sample's properties open with the Title field taking the keys.
  const Picture plain = middle_of(*w);
  ASSERT_TRUE(press_key("F2"));
  ASSERT_TRUE(wait_for([&] { return middle_covered(*w, plain); }, 20s)) << "the sample's properties did not open";
  const size_t before = read_file(log).size();
  // A character nothing on screen had: drawn as a box at first, then, with
  // no key or pointer after it, with its own letter.
  ASSERT_TRUE(type_text("\u96EA"));
  EXPECT_TRUE(wait_for([&] { return drew_boxes_after(log, before); }, 20s)) << read_file(log);
  EXPECT_TRUE(wait_for([&] { return last_report(log) == "glyphs drawn as '?': 0, as a box: 0"; }, 20s))
      << read_file(log);
}

// Characters above U+FFFF pasted into the title in the sample's properties,
// with a character typed after them: the title the window shows keeps every
// character (the toolkit alone would hold each as a replacement character).
// The paste lands the first time.
TEST_F(WindowTest, APastedTitleKeepsCharactersAboveTheFirstPlane) {
  const std::string name = "\U0001F3B5A\U0001F600B";
  const fs::path wav = dir / "plane.wav";
  ASSERT_FALSE(write_side_file(wav, sample_with_side_file(wav)));
  const pid_t pid = start({wav.string()}, {theme_path(true)});
  auto w = wait_window(pid, "Korvane \u2013 plane");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  const auto titled = [&](const std::string& title) {
    return wait_for([&] { return utf8_property(*w, "_NET_WM_NAME") == "Korvane \u2013 " + title; }, 10s);
  };
  // The Title field takes the keys with its text selected: pasted over.
  ASSERT_TRUE(set_clipboard_text(name, dir / "clip.txt"));
  ASSERT_TRUE(edit_title(*w, {"ctrl+a", "ctrl+v"}, ""));
  EXPECT_TRUE(titled(name)) << utf8_property(*w, "_NET_WM_NAME").value_or("no title");
  // A character typed after them.
  ASSERT_TRUE(edit_title(*w, {"End"}, "x"));
  EXPECT_TRUE(titled(name + "x")) << utf8_property(*w, "_NET_WM_NAME").value_or("no title");
}

// A marker's name and the sample's title (its file's name) with characters
// above U+FFFF, each edited (End, characters above U+FFFF and others typed
// through the X server, Enter), saved with Ctrl+S through the chooser and
// opened again: the side file and the reopened window keep every character
// (the toolkit alone saved "\uFFFDA\uFFFDBx" and two NULs, and typed
// characters above U+FFFF went nowhere).
TEST_F(WindowTest, NamesWithCharactersAboveTheFirstPlaneAreEditedSavedAndOpenedWhole) {
  const std::string name = "\U0001F3B5A\U0001F600B", typed = "\U0001F600q\U0001D538r";
  const fs::path wav = dir / (name + ".wav"), saved_wav = dir / (name + typed + ".wav");
  SampleFile side = sample_with_side_file(wav);
  Marker marker;
  marker.pos = 0;  // its flag at the left of the lanes in the opening view
  marker.name = name;
  side.meta.markers.push_back(marker);
  ASSERT_FALSE(write_side_file(wav, side));
  const auto opened = [&](const fs::path& path) {
    const pid_t pid = start({path.string()}, {theme_path(false)});
    const auto w = wait_window(pid, "Korvane \u2013 " + path.stem().string());
    EXPECT_TRUE(w) << "no window titled " << path.stem();
    EXPECT_TRUE(w && wait_presence(pid) && focus(*w));
    return std::pair{pid, w.value_or(0)};
  };
  // The sample's properties open with the Title field taking the keys.
  const auto properties = [] { return press_key("F2"); };

  auto [pid, w] = opened(wav);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(edit_in_dialog(w, [&] { return open_first_marker_dialog(w); }, typed, true, "typed-into-name"), "");
  ASSERT_EQ(edit_in_dialog(w, properties, typed, false, "typed-into-title"), "");
  EXPECT_TRUE(wait_for([&] { return utf8_property(w, "_NET_WM_NAME") == "Korvane \u2013 " + name + typed; }, 10s))
      << utf8_property(w, "_NET_WM_NAME").value_or("no title");
  std::string json = save_through_the_chooser(pid, w, saved_wav);
  EXPECT_NE(json.find("\"name\": \"" + name + typed + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"title\": \"" + name + typed + "\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\\u0000"), std::string::npos) << json;
  EXPECT_EQ(json.find("\xEF\xBF\xBD"), std::string::npos) << json;  // U+FFFD
  close_and_wait(pid, w);

  // Opened again: the title whole in the window's title, and the name whole
  // in the marker's dialog, edited and saved once more.
  std::tie(pid, w) = opened(saved_wav);
  ASSERT_NE(w, 0u);
  ASSERT_EQ(edit_in_dialog(w, [&] { return open_first_marker_dialog(w); }, "y", true), "");
  json = save_through_the_chooser(pid, w, saved_wav);
  EXPECT_NE(json.find("\"name\": \"" + name + typed + "y\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"title\": \"" + name + typed + "\""), std::string::npos) << json;
  close_and_wait(pid, w);
}

// The largest font texture the window reported and the driver's limit.
struct TextureSeen {
  int widest = 0, tallest = 0, limit = 0;
};
TextureSeen texture_seen(const fs::path& log) {
  TextureSeen seen;
  std::istringstream lines(read_file(log));
  for (std::string line; std::getline(lines, line);) {
    int w = 0, h = 0, limit = 0;
    if (std::sscanf(line.c_str(), "font texture: %d x %d, limit %d", &w, &h, &limit) == 3) {
      seen.widest = std::max(seen.widest, w);
      seen.tallest = std::max(seen.tallest, h);
      seen.limit = limit;
    }
  }
  return seen;
}

// Up to `n` characters from U+3400 on that the desktop's font for CJK has
// (its coverage of the rarer ones varies), all below U+10000.
std::vector<char32_t> cjk_chars_of_a_font(size_t n) {
  std::vector<char32_t> out;
  if (!FcInit()) return out;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:charset=4e00"));
  if (!pattern) return out;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcCharSet* has = nullptr;
  if (font && FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch)
    for (char32_t c = 0x3400; c < 0xD7A4 && out.size() < n; ++c)
      if (FcCharSetHasChar(has, c)) out.push_back(c);
  if (font) FcPatternDestroy(font);
  FcPatternDestroy(pattern);
  return out;
}

// Region names of 250 distinct characters each, 25,000 in all (CJK
// ideographs and Hangul an installed font has), scrolled across region by region: every view
// shows the toolbar with its "File" label drawn, never a black or bare
// window, and the font texture stays within the driver's limit.
TEST_F(WindowTest, TwentyFiveThousandCharactersKeepTheWindowDrawnWithinTheTextureLimit) {
  constexpr int kRegions = 100, kPerName = 250;
  const fs::path wav = dir / "many.wav";
  SampleFile side = sample_with_side_file(wav);
  const std::vector<char32_t> chars = cjk_chars_of_a_font(kRegions * kPerName);
  if (chars.size() < kRegions * kPerName) GTEST_SKIP() << "no installed font has 25,000 CJK characters";
  size_t next = 0;
  for (int r = 0; r < kRegions; ++r) {
    Marker m;
    m.pos = kTextFrames * static_cast<uint64_t>(r) / kRegions;
    m.end = kTextFrames * static_cast<uint64_t>(r + 1) / kRegions;
    m.name = "R" + std::to_string(r) + " ";
    for (int k = 0; k < kPerName; ++k) {
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, static_cast<unsigned int>(chars[next++]));
      m.name += utf8;
    }
    side.meta.markers.push_back(std::move(m));
  }
  ASSERT_FALSE(write_side_file(wav, side));

  const pid_t pid = start({wav.string()}, {theme_path(false), "KORVANE_REPORT_FALLBACK_GLYPHS=1"});
  const auto w = wait_window(pid, "Korvane \u2013 many");
  ASSERT_TRUE(w);
  ASSERT_TRUE(wait_presence(pid));
  const fs::path log = dir / "korvane.log";
  const Geometry g = geometry(*w);
  const WindowFonts fonts;
  const UiRect file = toolbar_places(fonts.measurer()).file;
  // The "File" button in screen pixels: its text drawn dark on the light panel.
  const Geometry file_box{g.x + static_cast<int>(file.left * kGuiZoom), g.y + static_cast<int>(file.top * kGuiZoom),
                          static_cast<int>(file.width() * kGuiZoom), static_cast<int>(file.height() * kGuiZoom)};
  std::string last_seen;
  const auto toolbar_drawn = [&] {
    const Picture p = capture_rgb(file_box);
    size_t light = 0, dark = 0;
    for (uint32_t px : p.px) {
      light += colour_distance(px, 0xF6F7F9) < 40 || colour_distance(px, 0xFFFFFF) < 40;
      dark += colour_distance(px, 0xF6F7F9) > 240;  // the letters' strokes
    }
    last_seen = std::to_string(light) + " light, " + std::to_string(dark) + " dark of " + std::to_string(p.px.size());
    return light > p.px.size() / 3 && dark >= 8;
  };
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(wait_for(toolbar_drawn, 20s)) << last_seen << "\n" << read_file(log);
  // One region in view, then region after region.
  ASSERT_TRUE(press_key("Right"));
  ASSERT_TRUE(press_key("End"));
  int bare = 0;
  for (int r = 1; r < kRegions; ++r) {
    ASSERT_TRUE(press_key("Right"));
    bare += !toolbar_drawn();
  }
  EXPECT_EQ(bare, 0) << "views without the toolbar's label";
  // The last names get their glyphs, and the window still draws.
  EXPECT_TRUE(wait_for([&] { return last_report(log) == "glyphs drawn as '?': 0, as a box: 0"; }, 60s))
      << last_report(log);
  EXPECT_TRUE(toolbar_drawn());
  const TextureSeen seen = texture_seen(log);
  ASSERT_GT(seen.limit, 0) << read_file(log);
  EXPECT_LE(seen.tallest, seen.limit);
  EXPECT_LE(seen.widest, seen.limit);
  screenshot("twenty-five-thousand-characters");
}

}  // namespace
}  // namespace korvane::window_test
