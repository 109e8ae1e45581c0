/*
 * Draws and measures text placed as the toolkit places it, taking characters it cannot look up
 * from the glyph supply's side table. Both entry points hand text without such characters straight
 * to the toolkit. Otherwise each_glyph walks the UTF-8 once, giving each character's glyph and
 * advance, and a lambda either places quads or sums widths line by line.
 */
#include "platform/full_text.h"

#include <cfloat>
#include <cmath>

#include "platform/toolkit_text.h"
#include "platform/utf8.h"

namespace korvane {

namespace {

// The characters of the text with their glyphs (none for a character the
// font passes over) and advances, the toolkit's way: a line feed starts a
// new line, a carriage return is nothing.
template <class Visit>
void each_glyph(const ImFont& font, std::string_view text, const GlyphSupply& glyphs, Visit visit) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const Utf8Char ch = utf8_char_at(p, end);
    p += ch.bytes;
    if (ch.c == '\r') continue;
    if (ch.c == '\n') {
      visit(ch.c, nullptr, 0.0f);
      continue;
    }
    if (needs_stand_in(ch.c)) {
      const ImFontGlyph* g = glyphs.side_glyph(&font, ch.c);
      // Without a side glyph, the font's fallback glyph and its advance are used, as the toolkit
      // does for a missing character.
      if (!g) g = font.FallbackGlyph;
      visit(ch.c, g, g ? g->AdvanceX : font.FallbackAdvanceX);
      continue;
    }
    const auto c = static_cast<ImWchar>(ch.c);
    visit(ch.c, font.FindGlyph(c), font.GetCharAdvance(c));
  }
}

}  // namespace

void add_full_text(ImDrawList& list, const ImFont& font, float size, ImVec2 pos, ImU32 colour, std::string_view utf8,
                   const GlyphSupply& glyphs) {
  // A fully transparent colour would draw nothing, so the walk is skipped.
  if ((colour & IM_COL32_A_MASK) == 0 || utf8.empty()) return;
  if (!may_need_stand_ins(utf8)) {
    list.AddText(&font, size, pos, colour, utf8.data(), utf8.data() + utf8.size());
    return;
  }
  // Placed on whole pixels as the toolkit places text.
  const float start_x = std::floor(pos.x);
  float x = start_x, y = std::floor(pos.y);
  const float scale = size / font.FontSize;
  // Coloured glyphs keep their own colours and take only the alpha of colour, since every other
  // bit is set to white.
  const ImU32 untinted = colour | ~IM_COL32_A_MASK;
  each_glyph(font, utf8, glyphs, [&](char32_t c, const ImFontGlyph* g, float advance) {
    if (c == '\n') {
      x = start_x;
      y += font.FontSize * scale;
      return;
    }
    if (g && g->Visible) {
      list.PrimReserve(6, 4);
      list.PrimRectUV(ImVec2(x + g->X0 * scale, y + g->Y0 * scale), ImVec2(x + g->X1 * scale, y + g->Y1 * scale),
                      ImVec2(g->U0, g->V0), ImVec2(g->U1, g->V1), g->Colored ? untinted : colour);
    }
    x += advance * scale;
  });
}

ImVec2 full_text_size(const ImFont& font, float size, std::string_view utf8, const GlyphSupply& glyphs) {
  if (!may_need_stand_ins(utf8))
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, utf8.data(), utf8.data() + utf8.size());
  const float scale = size / font.FontSize, line_height = size;
  ImVec2 out(0, 0);
  float line = 0;
  each_glyph(font, utf8, glyphs, [&](char32_t c, const ImFontGlyph*, float advance) {
    if (c == '\n') {
      out.x = std::max(out.x, line);
      out.y += line_height;
      line = 0;
      return;
    }
    line += advance * scale;
  });
  out.x = std::max(out.x, line);
  // A last line with text adds its height, while text that ends in a line feed adds none unless
  // nothing else did: "a\nb" gives two line heights, "a\n" one, and empty text one.
  if (line > 0 || out.y == 0) out.y += line_height;
  return out;
}

}  // namespace korvane
