#pragma once
// Text drawn and measured as the toolkit draws it, with the glyphs it cannot
// look up too: characters above U+FFFF and of the Private Use Area, whose
// glyphs the glyph supply keeps beside the font's table. Text without them
// goes to the toolkit as it is.
#include <imgui.h>

#include <string_view>

#include "platform/glyph_supply.h"

namespace korvane {

void add_full_text(ImDrawList& list, const ImFont& font, float size, ImVec2 pos, ImU32 colour, std::string_view utf8,
                   const GlyphSupply& glyphs = glyph_supply());

ImVec2 full_text_size(const ImFont& font, float size, std::string_view utf8, const GlyphSupply& glyphs = glyph_supply());

}  // namespace korvane
