#include "platform/toolkit_text.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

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

}  // namespace
}  // namespace korvane
