#include "platform/glyph_supply.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "platform/embedded.h"
#include "platform/font_set/font_set.h"
#include "platform/fonts.h"

namespace korvane {
namespace {

// The window's set at its zoom, built as the window builds it.
struct WindowAtlas {
  WindowAtlas() {
    add_font_set(atlas, 0.791f, {embedded_inter_regular(), embedded_inter_semibold(), embedded_inter_italic()}, baked);
    atlas.Build();
    paint_replacement_boxes(atlas);
  }
  // Runs the supply as the window does between frames until its searches end.
  bool supply(GlyphSupply& glyphs) {
    bool rebuilt = glyphs.update(atlas, {});
    glyphs.wait();
    return glyphs.update(atlas, {}) || rebuilt;
  }
  ImFontAtlas atlas;
  BakedFonts baked;
};

std::u32string chars_of(const char* utf8) {
  std::u32string out;
  for (const char* p = utf8; *p;) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, nullptr);
    if (n <= 0) break;
    p += n;
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

TEST(GlyphSupply, NamesInManyScriptsGetGlyphsInEveryFace) {
  WindowAtlas w;
  const char* names[] = {"Dvořák Łódź", "Ελληνικά", "Русский", "日本語", "हिन्दी"};
  ImFont* regular = w.baked[static_cast<size_t>(FontFace::Inter)].front().font;
  for (const char* name : names)
    for (char32_t c : chars_of(name)) {
      if (c > 0xFF) {
        ASSERT_EQ(regular->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
      }
    }

  GlyphSupply glyphs;
  for (const char* name : names) glyphs.note_text(name);
  ASSERT_TRUE(w.supply(glyphs));
  for (const auto& face : w.baked)
    for (const BakedFont& b : face)
      for (const char* name : names)
        for (char32_t c : chars_of(name)) {
          SCOPED_TRACE(std::string(b.font->GetDebugName()) + " " + name);
          // Marks that combine (the Devanagari vowel signs) have no advance of their own.
          ASSERT_NE(b.font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
        }
  // Nothing new to find: the atlas is left alone.
  glyphs.note_text("日本語 Ελληνικά");
  EXPECT_FALSE(w.supply(glyphs));
}

TEST(GlyphSupply, ACharacterNoFontHasIsTheBoxNotAQuestionMark) {
  WindowAtlas w;
  GlyphSupply glyphs;
  // U+0378 is not assigned: no font has it. The supply still rebuilds for
  // the Cyrillic letter beside it.
  glyphs.note_text("\xCD\xB8 Я");
  w.supply(glyphs);
  for (const auto& face : w.baked)
    for (const BakedFont& b : face) {
      SCOPED_TRACE(b.font->GetDebugName());
      EXPECT_EQ(b.font->FallbackChar, static_cast<ImWchar>(kReplacementChar));
      const ImFontGlyph* shown = b.font->FindGlyph(0x0378);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->Codepoint, kReplacementChar);
      EXPECT_NE(shown, b.font->FindGlyphNoFallback('?'));
    }
  // The box is an outline: ink on its edge, none inside.
  const ImFont* font = w.baked[static_cast<size_t>(FontFace::Inter)].front().font;
  const ImFontGlyph* box = font->FindGlyphNoFallback(static_cast<ImWchar>(kReplacementChar));
  ASSERT_NE(box, nullptr);
  const int x0 = static_cast<int>(box->U0 * w.atlas.TexWidth + 0.5f), y0 = static_cast<int>(box->V0 * w.atlas.TexHeight + 0.5f);
  const int x1 = static_cast<int>(box->U1 * w.atlas.TexWidth + 0.5f), y1 = static_cast<int>(box->V1 * w.atlas.TexHeight + 0.5f);
  const auto alpha = [&](int x, int y) { return w.atlas.TexPixelsAlpha8[y * w.atlas.TexWidth + x]; };
  EXPECT_EQ(alpha(x0, y0), 0xFF);
  EXPECT_EQ(alpha(x1 - 1, y1 - 1), 0xFF);
  EXPECT_EQ(alpha((x0 + x1) / 2, (y0 + y1) / 2), 0x00);
}

TEST(GlyphSupply, TextOfTheStartSetOrNotUtf8NeedsNothing) {
  WindowAtlas w;
  GlyphSupply glyphs;
  for (const char* text : {"Plain ASCII", "Café – naïve → ●", "\xC4", "\xE6\x97", "\xFF\xFE\x80"}) glyphs.note_text(text);
  EXPECT_FALSE(w.supply(glyphs));
}

}  // namespace
}  // namespace korvane
