#include "platform/glyph_supply.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <condition_variable>
#include <functional>
#include <numeric>
#include <mutex>
#include <string>

#include "platform/embedded.h"
#include "platform/font_set/font_set.h"
#include "platform/fonts.h"
#include "platform/full_text.h"
#include "platform/toolkit_text.h"

namespace korvane {
namespace {

// The window's set at its zoom, built as the window builds it.
struct WindowAtlas {
  WindowAtlas() {
    add_font_set(atlas, 0.791f, {embedded_inter_regular(), embedded_inter_semibold(), embedded_inter_italic()}, baked);
    atlas.Build();
    paint_replacement_boxes(atlas);
  }
  // Runs the supply as the window does between frames until what it drew
  // is in; true when the texture changed. `each_frame` draws what every
  // frame draws meanwhile.
  bool supply(GlyphSupply& glyphs, const std::function<void()>& each_frame = {}) {
    bool changed = glyphs.update(atlas, {}).any();
    for (;;) {
      glyphs.wait();
      if (each_frame) each_frame();
      const AtlasChange change = glyphs.update(atlas, {});
      changed = change.any() || changed;
      if (!change.any() && !glyphs.more()) return changed;
    }
  }
  ImFont* font(FontFace face, size_t i = 0) { return baked[static_cast<size_t>(face)][i].font; }
  ImFontAtlas atlas;
  BakedFonts baked;
};

std::string utf8_of(char32_t c) {
  char out[5] = {};
  ImTextCharToUtf8(out, static_cast<unsigned int>(c));
  return out;
}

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

TEST(GlyphSupply, NamesInManyScriptsGetGlyphsInTheFontsThatDrawThem) {
  WindowAtlas w;
  const char* names[] = {"Dvořák Łódź", "Ελληνικά", "Русский", "日本語", "हिन्दी"};
  ImFont* regular = w.font(FontFace::Inter);
  ImFont* semibold = w.font(FontFace::InterSemibold, 1);
  ImFont* italic = w.font(FontFace::InterItalic);
  for (const char* name : names)
    for (char32_t c : chars_of(name))
      if (c > 0xFF) {
        ASSERT_EQ(regular->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
      }

  GlyphSupply glyphs;
  w.supply(glyphs);  // the supply learns the atlas, as on the first frame
  for (const char* name : names) glyphs.note_text(name, semibold);
  glyphs.note_text("日本語", italic);
  ASSERT_TRUE(w.supply(glyphs));
  for (const char* name : names)
    for (char32_t c : chars_of(name)) {
      SCOPED_TRACE(name);
      // Marks that combine (the Devanagari vowel signs) have no advance of their own.
      ASSERT_NE(semibold->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
      if (c > 0xFF) {
        EXPECT_EQ(regular->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
      }
    }
  EXPECT_NE(italic->FindGlyphNoFallback(0x65E5 /* 日 */), nullptr);
  EXPECT_EQ(italic->FindGlyphNoFallback(0x0416 /* Ж */), nullptr);
  // Text of the toolkit's widgets, which does not say its font, goes to
  // the fonts they draw with: the default one at least.
  glyphs.note_text("Жук");
  ASSERT_TRUE(w.supply(glyphs));
  EXPECT_NE(w.atlas.Fonts[0]->FindGlyphNoFallback(0x0416), nullptr);
  // Nothing new to find: the atlas is left alone.
  glyphs.note_text("日本語 Ελληνικά", semibold);
  EXPECT_FALSE(w.supply(glyphs));
}

// The pixels of a glyph in the atlas.
std::vector<unsigned char> pixels_of(const ImFontAtlas& atlas, const ImFontGlyph& g) {
  const int x0 = static_cast<int>(g.U0 * atlas.TexWidth + 0.5f), y0 = static_cast<int>(g.V0 * atlas.TexHeight + 0.5f);
  const int x1 = static_cast<int>(g.U1 * atlas.TexWidth + 0.5f), y1 = static_cast<int>(g.V1 * atlas.TexHeight + 0.5f);
  std::vector<unsigned char> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) out.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
  return out;
}

TEST(GlyphSupply, GlyphsGoIntoFreeRowsAndOnlyTheirRowsAreSentAgain) {
  WindowAtlas w;
  ImFont* font = w.font(FontFace::Inter);
  const ImFontGlyph a_before = *font->FindGlyphNoFallback('A');
  const std::vector<unsigned char> a_pixels = pixels_of(w.atlas, a_before);
  const int baked_rows = w.atlas.TexHeight;
  GlyphSupply glyphs;
  w.supply(glyphs);
  const unsigned char* set_aside = w.atlas.TexPixelsAlpha8;
  glyphs.note_text("日本", font);
  ASSERT_TRUE(w.supply(glyphs));
  // The first glyphs make room below the baked ones: the texture grew,
  // into rows set aside when the supply started (nothing was copied).
  ASSERT_GT(w.atlas.TexHeight, baked_rows);
  EXPECT_EQ(w.atlas.TexPixelsAlpha8, set_aside);
  const ImFontGlyph* a = font->FindGlyphNoFallback('A');
  EXPECT_EQ(pixels_of(w.atlas, *a), a_pixels);
  EXPECT_FLOAT_EQ(a->U0, a_before.U0);
  const ImFontGlyph* sun = font->FindGlyphNoFallback(0x65E5);
  ASSERT_NE(sun, nullptr);
  EXPECT_GE(sun->V0 * w.atlas.TexHeight, baked_rows - 0.01f);
  // Ink where the glyph is.
  const auto ink = pixels_of(w.atlas, *sun);
  EXPECT_GT(*std::max_element(ink.begin(), ink.end()), 100);
  // Later glyphs fit in the rows the texture has: only theirs change.
  const int height = w.atlas.TexHeight;
  glyphs.note_text("語", font);
  glyphs.update(w.atlas, {});
  glyphs.wait();
  const AtlasChange change = glyphs.update(w.atlas, {});
  EXPECT_FALSE(change.resized);
  ASSERT_EQ(change.rows.size(), 1u);
  const ImFontGlyph* word = font->FindGlyphNoFallback(0x8A9E);
  ASSERT_NE(word, nullptr);
  EXPECT_LE(change.rows[0].first, static_cast<int>(word->V0 * height + 0.5f));
  EXPECT_GE(change.rows[0].first + change.rows[0].second, static_cast<int>(word->V1 * height + 0.5f));
  EXPECT_LT(change.rows[0].second, 64);
  EXPECT_EQ(w.atlas.TexHeight, height);
}

// A file's worth of new characters in one font: its glyph list outgrows
// its memory more than once, into room made ahead (twice the size each
// time), and every glyph, old and new, is still found with its own place.
TEST(GlyphSupply, AFontsGlyphListGrowsIntoRoomMadeAheadAndKeepsEveryGlyph) {
  WindowAtlas w;
  ImFont* font = w.font(FontFace::Inter);
  GlyphSupply glyphs;
  w.supply(glyphs);
  const ImFontGlyph a_before = *font->FindGlyphNoFallback('A');
  const std::vector<unsigned char> a_pixels = pixels_of(w.atlas, a_before);
  const int capacity = font->Glyphs.Capacity;
  std::vector<char32_t> added;
  // A frame's worth of names at a time, as a scroll across a file brings them.
  for (char32_t c = 0x4E00; font->Glyphs.Capacity < 4 * capacity && c < 0x9F00; c += 64) {
    std::string names;
    for (char32_t k = c; k < c + 64; ++k) names += utf8_of(k);
    glyphs.note_text(names, font);
    w.supply(glyphs);
    added.resize(added.size() + 64);
    std::iota(added.end() - 64, added.end(), c);
  }
  ASSERT_GE(font->Glyphs.Capacity, 4 * capacity);
  EXPECT_EQ(font->Glyphs.Capacity % capacity, 0) << "grown by the toolkit, not into room made ahead";
  const ImFontGlyph* a = font->FindGlyphNoFallback('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pixels_of(w.atlas, *a), a_pixels);
  EXPECT_EQ(a->AdvanceX, a_before.AdvanceX);
  EXPECT_EQ(a->X0, a_before.X0);
  for (char32_t c : added) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    ASSERT_NE(g, nullptr) << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(g->Codepoint, c);
    EXPECT_GT(g->AdvanceX, 0);
    EXPECT_GT(g->V1, g->V0);
  }
}

// A quick scroll across a file: the glyphs of names scrolled past wait
// until those of the names in view are in.
TEST(GlyphSupply, GlyphsOfTextOnScreenArePutInBeforeThoseScrolledPast) {
  WindowAtlas w;
  ImFont* font = w.font(FontFace::Inter);
  GlyphSupply glyphs;
  w.supply(glyphs);
  const auto text_of = [](char32_t first, int count) {
    std::string text;
    for (char32_t c = first; c < first + static_cast<char32_t>(count); ++c) text += utf8_of(c);
    return text;
  };
  const auto in = [&](char32_t first, int count) {
    int n = 0;
    for (char32_t c = first; c < first + static_cast<char32_t>(count); ++c)
      n += font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
    return n;
  };
  constexpr char32_t kPast = 0x4E00, kInView = 0x6000;
  constexpr int kPastCount = 2000, kInViewCount = 20;
  glyphs.note_text(text_of(kPast, kPastCount), font);  // drawn once, then scrolled past
  glyphs.update(w.atlas, {});
  glyphs.wait();
  for (int frame = 0; frame < 3; ++frame) glyphs.update(w.atlas, {});
  int frames = 0;
  do {
    glyphs.note_text(text_of(kInView, kInViewCount), font);  // drawn by every frame
    glyphs.update(w.atlas, {});
    glyphs.wait();
  } while (in(kInView, kInViewCount) < kInViewCount && ++frames < 1000);
  EXPECT_EQ(in(kInView, kInViewCount), kInViewCount);
  EXPECT_LT(in(kPast, kPastCount), kPastCount / 2);
  // The rest follow.
  while (glyphs.more()) glyphs.update(w.atlas, {});
  EXPECT_EQ(in(kPast, kPastCount), kPastCount);
}

TEST(GlyphSupply, AtTheTextureLimitOldGlyphsGiveTheirSpaceBackAndNewOnesStayBoxes) {
  WindowAtlas w;
  ImFont* font = w.font(FontFace::Inter, 11);  // the largest: few glyphs fill a row
  GlyphSupply glyphs;
  // Room for a few rows of glyphs below the baked ones.
  const int limit = w.atlas.TexHeight + 300;
  glyphs.set_texture_limit(limit);
  w.supply(glyphs);
  // A character above U+FFFF first, shown through a stand-in.
  std::string first = "\U0001F600", second;
  const char32_t s = stand_ins().lend(0x1F600, true).value();
  for (char32_t c = 0x4E00; c < 0x4E00 + 1500; ++c) first += utf8_of(c);
  glyphs.note_text(first, font);
  // On screen while its glyphs come in, however many frames that takes.
  w.supply(glyphs, [&] { glyphs.note_text(first, font); });
  ASSERT_NE(glyphs.side_glyph(font, 0x1F600), nullptr);
  const std::vector<unsigned char> smile = pixels_of(w.atlas, *glyphs.side_glyph(font, 0x1F600));
  EXPECT_LE(w.atlas.TexHeight, limit);
  const auto notice = glyphs.take_notice();
  ASSERT_TRUE(notice);
  EXPECT_FALSE(glyphs.take_notice());  // said once
  int boxes = 0;
  for (char32_t c = 0x4E00; c < 0x4E00 + 1500; ++c) boxes += font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr;
  EXPECT_GT(boxes, 0);
  EXPECT_LT(boxes, 1500);
  // The Latin glyphs are still there.
  EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
  // Frames that draw other names only: the first ones give their space back.
  for (int frame = 0; frame < 200; ++frame) glyphs.update(w.atlas, {});
  for (char32_t c = 0x5E00; c < 0x5E00 + 40; ++c) second += utf8_of(c);
  glyphs.note_text(second + "\U0001F600", font);
  w.supply(glyphs);
  for (char32_t c = 0x5E00; c < 0x5E00 + 40; ++c) EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr);
  EXPECT_NE(font->FindGlyphNoFallback('A'), nullptr);
  // The one above U+FFFF, drawn again, kept its glyph where it moved, and
  // its stand-in still shows it.
  const ImFontGlyph* moved = glyphs.side_glyph(font, 0x1F600);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(pixels_of(w.atlas, *moved), smile);
  EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(s)), moved);
  stand_ins().release_held();
  EXPECT_FALSE(glyphs.take_notice());
}

TEST(GlyphSupply, OtherScriptsStandAtTheSizeOfTheLatinAroundThem) {
  WindowAtlas w;
  ImFont* font = w.font(FontFace::Inter, 5);  // 13 points
  GlyphSupply glyphs;
  w.supply(glyphs);
  glyphs.note_text("कमल 日本 Жук", font);
  w.supply(glyphs);
  const auto height = [&](char32_t c) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    return g ? g->Y1 - g->Y0 : 0.0f;
  };
  const float capital = height('H');
  ASSERT_GT(capital, 0);
  // The Devanagari letter hangs from its headline at about the capitals'
  // height; the ideograph fills about the em.
  EXPECT_GT(height(0x0915 /* क */), 0.85f * capital);
  EXPECT_LT(height(0x0915), 1.6f * capital);
  EXPECT_GT(height(0x65E5 /* 日 */), 0.95f * capital);
  EXPECT_NEAR(height(0x0416 /* Ж */), capital, 1.5f);
}

TEST(GlyphSupply, ACharacterNoFontHasIsTheBoxNotAQuestionMark) {
  WindowAtlas w;
  GlyphSupply glyphs;
  w.supply(glyphs);
  // U+0378 is not assigned: no font has it. The supply still adds the
  // Cyrillic letter beside it.
  for (const auto& face : w.baked)
    for (const BakedFont& b : face) glyphs.note_text("\xCD\xB8 Я", b.font);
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
  w.supply(glyphs);
  for (const char* text : {"Plain ASCII", "Café – naïve → ●", "\xC4", "\xE6\x97", "\xFF\xFE\x80"})
    glyphs.note_text(text, w.font(FontFace::Inter));
  EXPECT_FALSE(w.supply(glyphs));
}

TEST(GlyphSupply, TheWakeComesWhenTheGlyphsCanBePutIn) {
  WindowAtlas w;
  GlyphSupply glyphs;
  // The wake holds the search's thread until the window's thread has taken
  // its frame: whatever the search leaves for after its wake is not there.
  std::mutex m;
  std::condition_variable cv;
  bool woken = false, framed = false;
  const auto wake = [&] {
    std::unique_lock lock(m);
    woken = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return framed; });
  };
  // Noted as the last frame before an idle window ends: the search starts
  // without another frame.
  glyphs.update(w.atlas, {});
  glyphs.note_text("Русский", w.font(FontFace::Inter));
  glyphs.search_noted(wake);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return woken; }));
  }
  const bool rebuilt = glyphs.update(w.atlas, {}).any();
  {
    std::lock_guard lock(m);
    framed = true;
  }
  cv.notify_all();
  glyphs.wait();
  EXPECT_TRUE(rebuilt);
  EXPECT_NE(w.font(FontFace::Inter)->FindGlyphNoFallback(0x0420 /* Р */), nullptr);
}

// Characters above U+FFFF: their glyphs are kept beside the font's 16-bit
// table, where the painter's text finds them, and the toolkit shows them
// through a stand-in while one is lent, the box before their glyph is in.
TEST(GlyphSupply, GlyphsAboveU16AreKeptBesideTheTableAndShownThroughStandIns) {
  WindowAtlas w;
  ImFont* font = w.font(FontFace::Inter);
  GlyphSupply glyphs;
  w.supply(glyphs);
  constexpr char32_t kSmile = 0x1F600, kDoubleA = 0x1D538, kFree = StandIns::kLast;
  glyphs.note_text("\U0001F600 \U0001D538", font);
  ASSERT_TRUE(w.supply(glyphs));
  const ImFontGlyph* smile = glyphs.side_glyph(font, kSmile);
  const ImFontGlyph* double_a = glyphs.side_glyph(font, kDoubleA);
  ASSERT_NE(smile, nullptr);
  ASSERT_NE(double_a, nullptr);
  EXPECT_GT(smile->AdvanceX, 0);
  EXPECT_GT(smile->V1, smile->V0);
  // Where the stand-ins are looked up, only the stand-ins lent are found,
  // each with the glyph of the character it stands for.
  for (char32_t c = StandIns::kFirst; c <= StandIns::kLast && static_cast<int>(c) < font->IndexLookup.Size; ++c) {
    const ImFontGlyph* found = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (found) {
      ASSERT_EQ(found, glyphs.side_glyph(font, stand_ins().real(c))) << std::hex << static_cast<uint32_t>(c);
    }
  }

  // The painter's text: its quads take the glyphs' places in the atlas,
  // its width their advances.
  ImDrawListSharedData shared;
  shared.TexUvWhitePixel = w.atlas.TexUvWhitePixel;
  ImDrawList list(&shared);
  list._ResetForNewFrame();
  list.PushClipRectFullScreen();
  list.PushTextureID(w.atlas.TexID);
  add_full_text(list, *font, font->FontSize, ImVec2(10, 20), IM_COL32_WHITE, "a\U0001F600b", glyphs);
  const auto has_quad_of = [&](const ImFontGlyph& g) {
    for (int i = 0; i + 2 < list.VtxBuffer.Size; ++i)
      if (list.VtxBuffer[i].uv.x == g.U0 && list.VtxBuffer[i].uv.y == g.V0 && list.VtxBuffer[i + 2].uv.x == g.U1 &&
          list.VtxBuffer[i + 2].uv.y == g.V1)
        return true;
    return false;
  };
  EXPECT_TRUE(has_quad_of(*smile));
  EXPECT_TRUE(has_quad_of(*font->FindGlyph('b')));
  EXPECT_FLOAT_EQ(full_text_size(*font, font->FontSize, "a\U0001F600b", glyphs).x,
                  font->GetCharAdvance('a') + smile->AdvanceX + font->GetCharAdvance('b'));
  EXPECT_FLOAT_EQ(full_text_size(*font, font->FontSize, "ab").x, font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "ab").x);

  // A stand-in shows the character it stands for, with its advance; given
  // to another character, the box until that one's glyph is in.
  glyphs.show_stand_in(kFree, kSmile);
  EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(kFree)), smile);
  EXPECT_EQ(font->GetCharAdvance(static_cast<ImWchar>(kFree)), smile->AdvanceX);
  glyphs.show_stand_in(kFree, 0x1F601);
  EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(kFree)), nullptr);
  EXPECT_EQ(font->GetCharAdvance(static_cast<ImWchar>(kFree)), font->FallbackAdvanceX);
  // A glyph that comes in for a character with a stand-in shows through it.
  const char32_t s = stand_ins().lend(0x1F601, false).value();
  glyphs.note_text("\U0001F601", font);
  ASSERT_TRUE(w.supply(glyphs));
  ASSERT_NE(glyphs.side_glyph(font, 0x1F601), nullptr);
  EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(s)), glyphs.side_glyph(font, 0x1F601));
}

}  // namespace
}  // namespace korvane
