#include "io/safe_file_name.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(SafeFileName, KeepsLettersDigitsSpaceDashUnderscore) {
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {
      {"Kick (2)", "Kick _2_"},
      {" Kick ", " Kick "},  // nothing is trimmed
      {"a/b:c", "a_b_c"},
      {"Snare C#4", "Snare C_4"},
      {"Ä Øre ñ", "Ä Øre ñ"},  // letters outside ASCII pass
      {"日本語 ٣", "日本語 ٣"},  // CJK letters and Arabic-Indic digits
      {"take.1", "take_1"},
      {"..", "__"},
      {"a\tb\nc", "a_b_c"},
      {"x-y_z 9", "x-y_z 9"},
      {"ดนตรี", "ดนตรี"},    // Thai vowel signs are Alphabetic, not letters
      {"हिन्दी", "हिन्दी"},    // Devanagari vowel signs and the virama stay with their letters
      {"தமிழ்", "தமிழ்"},      // the Tamil virama ends the word
      {"e\u0301te\u0301", "e\u0301te\u0301"},  // accents written as characters of their own
      {"فارسی\u200cزبان", "فارسی\u200cزبان"},  // a non-joiner inside a word
      {"क्\u200dष", "क्\u200dष"},  // a joiner inside a word
      {"a\u200d", "a_"},            // a joiner that joins nothing
      {"\u200ca", "_a"},
      {"a \u0301", "a _"},          // a mark without a letter before it
      {"(\u20dd)", "___"},          // an enclosing mark on a bracket
      {"Ⓐ", "Ⓐ"},            // circled letters
      {"كَتَبَ", "كَتَبَ"},      // Arabic harakat
      {"Ⅻ ¾", "Ⅻ ¾"},        // letter-like and other numbers
      {"😀", "_"},  // one character becomes one '_'
      {"\xff\xfe", "__"},  // bytes that are not UTF-8
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.name), c.safe) << c.name;
}

TEST(FitFileName, ShortensTheStemOnACharacterBoundaryAndKeepsTheTail) {
  std::string thai;
  for (int i = 0; i < 500; ++i) thai += "ก";  // three bytes each
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "e\u0301";  // a letter and its mark: three bytes
  struct Case {
    std::string stem, tail;
    size_t bytes;  // of the whole name
  } cases[] = {
      {"Kick", ".wav", 8},
      {thai, ".wav", 253},                // 83 letters: one more would pass 255
      {thai, " - Take 12 (3).wav", 255},  // 79 letters
      {accents, ".wav", 253},             // never a letter without its accent
      {std::string(251, 'a'), ".wav", 255},
      {std::string(252, 'a'), ".wav", 255},
      {"ab", std::string(300, 'x'), 300},  // a tail alone too long keeps no stem
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const std::string name = fit_file_name(c.stem, c.tail);
    EXPECT_EQ(name.size(), c.bytes);
    ASSERT_TRUE(name.ends_with(c.tail));
    const std::string stem = name.substr(0, name.size() - c.tail.size());
    EXPECT_TRUE(c.stem.starts_with(stem));
    if (c.stem == accents) {
      EXPECT_EQ(stem.size() % 3, 0u);
    }
  }
}

TEST(UnicodeWhiteSpace, TrimsEveryKindAtBothEnds) {
  EXPECT_EQ(trim_unicode_white_space("  Intro\t"), "Intro");
  EXPECT_EQ(trim_unicode_white_space("\u00a0\u3000a b\u2028\u0085"), "a b");
  EXPECT_EQ(trim_unicode_white_space("   "), "");
  EXPECT_EQ(trim_unicode_white_space("\u200b"), "\u200b");  // zero-width space is not white space
  EXPECT_EQ(trim_unicode_white_space("x\xff "), "x\xff");   // stops at a broken byte
  EXPECT_TRUE(is_unicode_white_space(U'\u2000'));
  EXPECT_FALSE(is_unicode_white_space(U'_'));
}

}  // namespace
}  // namespace korvane
