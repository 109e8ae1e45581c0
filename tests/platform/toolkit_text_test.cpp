#include "platform/toolkit_text.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

// The characters the toolkit reads from a text, as it holds them.
std::u16string held_by_toolkit(const std::string& utf8) {
  std::u16string out;
  const char* end = utf8.c_str() + utf8.size();
  for (const char* p = utf8.c_str(); p < end;) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, end);
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

TEST(ToolkitText, EveryCharacterComesBackExactly) {
  const char* texts[] = {
      "\U0001F3B5A\U0001F600B",         // above U+FFFF
      "\uE000 and \uF8FF",              // the Private Use Area itself
      "plain, Ελληνικά, 日本語, \uFFFD",  // nothing to stand in for
      "\U00010348\U0001F600\U0001F600",  // a character twice
      "broken \xF0\x9F tail \xEE",       // not UTF-8: kept byte for byte
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string shown = to_toolkit_text(text);
    EXPECT_EQ(from_toolkit_text(shown), text);
    // The toolkit holds a character of its own for each, never the
    // replacement character unless the text had it.
    const std::u16string held = held_by_toolkit(shown);
    const std::string t = text;
    if (t.find("\uFFFD") == std::string::npos && t.find("broken") == std::string::npos) {
      EXPECT_EQ(held.find(u'\uFFFD'), std::u16string::npos);
    }
  }
  // One character, one stand-in: equal characters stay equal, different
  // ones stay apart, and the glyph is looked up for the real one.
  const std::u16string held = held_by_toolkit(to_toolkit_text("\U0001F600\U0001F3B5\U0001F600"));
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[0], held[2]);
  EXPECT_NE(held[0], held[1]);
  EXPECT_EQ(stood_in_char(held[0]), U'\U0001F600');
  EXPECT_EQ(stood_in_char(U'A'), U'A');
}

TEST(ToolkitText, AnEditOfTheToolkitsTextKeepsTheOtherCharacters) {
  // The toolkit's edit: "x" typed at the end of the stand-in text.
  const std::string shown = to_toolkit_text("\U0001F3B5A\U0001F600B") + "x";
  EXPECT_EQ(from_toolkit_text(shown), "\U0001F3B5A\U0001F600Bx");
  // A character typed through the stand-ins joins the text as itself.
  EXPECT_EQ(from_toolkit_text(shown + to_toolkit_text("\U0001F601")), "\U0001F3B5A\U0001F600Bx\U0001F601");
}

std::string utf8_of(char32_t c) {
  char out[5] = {};
  ImTextCharToUtf8(out, static_cast<unsigned int>(c));
  return out;
}

// Ten thousand different characters above U+FFFF, a hundred new ones in
// each frame's labels, then a label with the first ones again: the stand-ins
// of labels no frame draws any more go to the next, and no character is
// ever given up.
TEST(ToolkitText, LabelsOfAWindowsLifeNeverRunOutOfStandIns) {
  for (int frame = 0; frame <= 100; ++frame) {
    stand_ins().next_frame();
    std::string label;
    for (int k = 0; k < 100; ++k) label += utf8_of(0x20000 + static_cast<char32_t>((frame % 100) * 100 + k));
    const ToolkitText shown = toolkit_text(label);
    ASSERT_TRUE(shown.whole) << "frame " << frame;
    ASSERT_EQ(shown.text.find("\uFFFD"), std::string::npos);
    ASSERT_EQ(from_toolkit_text(shown.text), label) << "frame " << frame;
  }
}

// The stand-ins' lending against a model: whatever a frame may still show
// (a stand-in lent this frame or the last) or a field holds keeps its
// character, and a lend fails only when every stand-in is so kept. Random
// runs of lends, held lends, frames and closed fields; the seed is printed.
TEST(ToolkitText, StandInsKeepWhatAFrameMayShowOrAFieldHolds) {
  const unsigned seed = std::random_device{}();
  std::printf("seed %u\n", seed);
  std::mt19937 rng(seed);
  constexpr size_t kSlots = 8;
  std::map<char32_t, char32_t> told;  // stand-in -> character, as the glyphs were told
  StandIns table(kSlots, [&](char32_t s, char32_t c) { told[s] = c; });
  struct Kept {
    char32_t s;
    uint32_t frame;
    bool held;
  };
  std::map<char32_t, Kept> kept;  // character -> what the model keeps
  uint32_t frame = 0;
  const auto protected_now = [&](const Kept& k) { return k.held || k.frame + 1 >= frame; };
  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
    const int op = static_cast<int>(rng() % 10);
    if (op == 0) {
      table.next_frame();
      ++frame;
    } else if (op == 1) {
      table.release_held();
      for (auto& [c, k] : kept)
        if (k.held) k = {k.s, frame, false};
    } else {
      const char32_t c = 0x1F600 + static_cast<char32_t>(rng() % 20);
      const bool hold = rng() % 4 == 0;
      size_t busy = 0;
      for (const auto& [other, k] : kept) busy += protected_now(k);
      const auto had = kept.find(c);
      const auto s = table.lend(c, hold);
      if (had != kept.end() && protected_now(had->second)) {
        ASSERT_EQ(s, had->second.s);
      } else if (busy == kSlots) {
        ASSERT_FALSE(s);
      } else {
        ASSERT_TRUE(s);
      }
      if (s) {
        ASSERT_EQ(table.real(*s), c);
        ASSERT_EQ(told[*s], c);
        for (auto it = kept.begin(); it != kept.end();)
          it = it->second.s == *s && it->first != c ? kept.erase(it) : std::next(it);
        const bool held = hold || (had != kept.end() && had->second.held);
        kept[c] = {*s, frame, held};
      }
    }
    for (const auto& [c, k] : kept) {
      if (protected_now(k)) {
        ASSERT_EQ(table.current(c), k.s) << "a kept stand-in went to another character";
      }
    }
  }
}

}  // namespace
}  // namespace korvane
