#pragma once
// The window's font set added to an atlas: every face at every size, for
// the program and for the tool that bakes the start-up atlas when the
// program is built, so that both ask the toolkit for the same atlas.
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "platform/fonts.h"

namespace korvane {

// The bytes of the three Inter faces: regular, semibold, italic.
using InterFaces = std::array<std::span<const unsigned char>, 3>;

struct BakedFont {
  float points;
  ImFont* font;
};
// The fonts added for each face, indexed by FontFace.
using BakedFonts = std::array<std::vector<BakedFont>, 4>;

// Drawn for a character no font has: a box, never a "?" that reads like
// a real question mark.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// The characters every face is baked with from the start, as first and last
// of each range.
std::span<const std::pair<unsigned short, unsigned short>> start_glyph_ranges();

// Adds the set for `zoom` to an empty atlas, Inter at its first size first:
// it is the toolkit's default font. Nothing is baked yet.
// Each font gets the replacement box as a glyph of its own, which
// paint_replacement_boxes draws once the atlas is built.
void add_font_set(ImFontAtlas& atlas, float zoom, const InterFaces& faces, BakedFonts& baked);

// Draws the replacement boxes into a built atlas's texture.
void paint_replacement_boxes(ImFontAtlas& atlas);

}  // namespace korvane
