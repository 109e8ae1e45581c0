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
      {"हिन्दी", "हिन_दी"},    // Devanagari vowel signs kept; the virama is no letter
      {"Ⓐ", "Ⓐ"},            // circled letters
      {"كَتَبَ", "كَتَبَ"},      // Arabic harakat
      {"Ⅻ ¾", "Ⅻ ¾"},        // letter-like and other numbers
      {"😀", "_"},  // one character becomes one '_'
      {"\xff\xfe", "__"},  // bytes that are not UTF-8
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_file_name(c.name), c.safe) << c.name;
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
