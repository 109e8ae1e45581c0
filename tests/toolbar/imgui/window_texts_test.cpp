// Every text the window can show is drawable with the glyphs baked into its
// fonts: the texts whole window frames paint (the status row recording and
// waiting, the compact view), every menu entry and shortcut, and every
// letter beyond ASCII that a text in the program's source holds.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../app/app_fixture.h"
#include "engine/audio_system.h"
#include "menu/menu_builders.h"
#include "mini/mini_view.h"
#include "platform/fonts.h"
#include "support/imgui_harness.h"
#include "ui/imgui/imgui_painter.h"

namespace korvane {
namespace {

using korvane::testing::AppGuiHarness;
using korvane::testing::Shape;

// The letters of `text` that a font of `face` at some baked size lacks, as
// "U+25CF" names.
std::vector<std::string> missing_glyphs(std::string_view text, FontFace face) {
  // Each letter is reported once for every place it occurs, so a text that repeats a missing
  // letter names it repeatedly; an empty text gives an empty list.
  std::vector<std::string> missing;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    // ImTextCharFromUtf8 decodes one code point and returns how many bytes it used; stepping at
    // least one byte keeps a zero return from stalling the loop.
    const int n = ImTextCharFromUtf8(&c, p, end);
    p += n > 0 ? n : 1;
    // Code points below 0x20, such as newline and tab, are not looked up, so multi-line texts are
    // judged only by their visible letters.
    if (c < 0x20) continue;
    // The letter must exist in the font of every baked size; the first size lacking it records the
    // name and breaks, so one size failing is enough.
    for (float size : baked_font_sizes(face)) {
      const ImFont* font = font_at(face, size);
      // FindGlyphNoFallback returns null rather than the fallback glyph, so a letter that would be
      // drawn as a substitute counts as missing, as does a size with no font at all.
      if (!font || !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", c);
        missing.push_back(name);
        break;
      }
    }
  }
  return missing;
}

::testing::AssertionResult drawable(std::string_view text, FontFace face) {
  // Returned as an AssertionResult so EXPECT_TRUE prints the text with each missing name, and
  // EXPECT_FALSE can test the check itself.
  const auto missing = missing_glyphs(text, face);
  if (missing.empty()) return ::testing::AssertionSuccess();
  auto out = ::testing::AssertionFailure() << "\"" << text << "\" lacks";
  for (const auto& m : missing) out << " " << m;
  return out;
}

struct WindowTexts : AppFixture, ::testing::Test {
  WindowTexts() : gui(app) {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    load(2, 44100);
  }
  void expect_painted_texts_drawable() {
    // Counting the texts makes a frame that painted none fail, rather than pass with nothing
    // checked.
    size_t texts = 0;
    for (const Shape& s : gui.painter.of(Shape::Kind::Text)) {
      ++texts;
      EXPECT_TRUE(drawable(s.text, s.face));
    }
    EXPECT_GT(texts, 0u);
  }
  AppGuiHarness gui;
};

TEST_F(WindowTexts, TheCheckFindsALetterTheFontsLack) {
  EXPECT_TRUE(drawable("Korvane \u2013 Recording 01 \u00b7 \u2026", FontFace::Inter));
  EXPECT_FALSE(drawable("\u2605 starred", FontFace::Inter));
  EXPECT_FALSE(drawable("\u00e9t\u00e9 \u2192", FontFace::Monospace));
}

TEST_F(WindowTexts, WindowFramesWhileRecordingAndWaiting) {
  app.recording = true;
  app.ghost_doc = std::make_shared<SampleDoc>();
  for (bool triggered : {false, true}) {
    SCOPED_TRACE(triggered ? "recording" : "waiting");
    app.triggered = triggered;
    gui.frame();
    expect_painted_texts_drawable();
    // The compact view's strip in the same state.
    gui.painter.shapes.clear();
    PointerTracker tracker;
    PointerFrame& f = tracker.update(gui.shell.events(), kGuiZoom, false);
    ImGuiTextMeasurer measurer;
    draw_mini_view(app, gui.painter, {0, 0, 455, 126}, f, measurer);
    expect_painted_texts_drawable();
  }
  app.recording = false;
  app.ghost_doc.reset();
}

TEST_F(WindowTexts, EveryMenuEntryAndShortcut) {
  // Two markers, the second spanning 100 to 400, and context_item set to 1 give the context menu
  // an item to build its entries for.
  app.doc->markers.resize(2);
  app.doc->markers[1].pos = 100;
  app.doc->markers[1].end = 400;
  app.context_item = 1;
  // std::function lets the lambda recurse into submenus and columns; bold labels are checked
  // against the semibold face, and an empty shortcut passes trivially.
  std::function<void(const MenuList&)> check = [&](const MenuList& list) {
    for (const MenuEntry& e : list) {
      EXPECT_TRUE(drawable(e.label, e.bold ? FontFace::InterSemibold : FontFace::Inter));
      EXPECT_TRUE(drawable(e.shortcut, FontFace::Inter));
      check(e.children);
      for (const MenuList& column : e.columns) check(column);
    }
  };
  check(build_menu_bar(app));
  check(build_canvas_context_menu(app));
  check(build_tools_menu(*app.doc, 1.0f, 0));
}

// The literals of one C++ source, escapes decoded (comments skipped).
std::vector<std::string> string_literals(const std::string& src) {
  // One forward scan: comments are skipped, raw strings are copied verbatim and ordinary strings
  // are decoded; an unterminated comment or raw string ends the scan.
  std::vector<std::string> out;
  size_t i = 0;
  auto append_utf8 = [](std::string& s, uint32_t c) {
    char buf[5] = {};
    s += ImTextCharToUtf8(buf, static_cast<unsigned int>(c));
  };
  while (i < src.size()) {
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (src[i] == '\'') {
      // A digit separator (1'000, 0xFF'FF) inside a number, else a character
      // literal to skip.
      size_t start = i;
      while (start > 0 && std::isalnum(static_cast<unsigned char>(src[start - 1]))) --start;
      ++i;
      if (start < i - 1 && std::isdigit(static_cast<unsigned char>(src[start]))) continue;
      while (i < src.size() && src[i] != '\'' && src[i] != '\n') i += src[i] == '\\' ? 2 : 1;
      ++i;
    } else if (src.compare(i, 2, "R\"") == 0) {
      const size_t open = src.find('(', i);
      const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
      const size_t end = src.find(close, open);
      if (end == std::string::npos) break;
      out.push_back(src.substr(open + 1, end - open - 1));
      i = end + close.size();
    } else if (src[i] == '"') {
      std::string s;
      ++i;
      while (i < src.size() && src[i] != '"') {
        if (src[i] != '\\') {
          s += src[i++];
          continue;
        }
        // A backslash-u takes four hex digits and backslash-U eight, appended as UTF-8;
        // backslash-n becomes a newline and any other escape keeps only the character after the
        // backslash.
        const char e = src[i + 1];
        if (e == 'u' || e == 'U') {
          const size_t digits = e == 'u' ? 4 : 8;
          append_utf8(s, static_cast<uint32_t>(std::stoul(src.substr(i + 2, digits), nullptr, 16)));
          i += 2 + digits;
        } else {
          s += e == 'n' ? '\n' : e;
          i += 2;
        }
      }
      out.push_back(std::move(s));
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

TEST_F(WindowTexts, LiteralsAreReadWithTheirEscapes) {
  const auto found = string_literals("// \"not this\"\nf(\"a\\u25cf\", 'x', 1'000, R\"(raw \u00e9)\"); /* \"no\" */ \"\\\"q\\\"\"");
  EXPECT_EQ(found, (std::vector<std::string>{"a\u25cf", "raw \u00e9", "\"q\""}));
}

TEST_F(WindowTexts, EveryLetterBeyondAsciiInTheSource) {
  namespace fs = std::filesystem;
  size_t files = 0;
  // Only .cpp and .h files are read, in binary mode so their bytes reach the scanner unchanged.
  for (const auto& entry : fs::recursive_directory_iterator(KORVANE_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& literal : string_literals(text.str())) {
      // Only literals holding a byte that compares below zero, as UTF-8's bytes beyond ASCII do
      // when char is signed, are checked, and against Inter alone.
      const bool plain = std::all_of(literal.begin(), literal.end(), [](char c) { return c >= 0; });
      if (!plain) {
        EXPECT_TRUE(drawable(literal, FontFace::Inter)) << entry.path();
      }
    }
  }
  // More than 100 files shows the directory was found; a wrong path would otherwise check nothing
  // and pass.
  EXPECT_GT(files, 100u);
}

// The window answers to Ctrl, Alt and Shift: a text that names another
// desktop's keys (Cmd, Option) sends the user to a key that does nothing.
TEST_F(WindowTexts, NoTextNamesAKeyOfAnotherDesktop) {
  namespace fs = std::filesystem;
  // Matched as substrings anywhere in a literal, so a bare Cmd or Option without a following plus
  // or minus passes; the last two entries are single letters given as escapes.
  const std::string other_keys[] = {"Cmd+", "Cmd-", "Command+", "Option+", "Opt+", "\u2318", "\u2325"};
  for (const auto& entry : fs::recursive_directory_iterator(KORVANE_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& literal : string_literals(text.str()))
      for (const std::string& key : other_keys)
        EXPECT_EQ(literal.find(key), std::string::npos) << entry.path() << ": \"" << literal << "\"";
  }
}

}  // namespace
}  // namespace korvane
