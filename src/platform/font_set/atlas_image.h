#pragma once
// A built font atlas kept as bytes, and put back into an atlas with the same
// fonts added without rasterising a glyph: the texture's alpha, where the
// custom rectangles (pointer shapes, thick lines) lie, each font's metrics
// and glyphs. The toolkit then finishes the atlas as after its own bake.
//
// The bytes, all numbers in the machine's order: "KVATLAS" and a zero, the
// format number (u32), the length of the inputs' description (u32) and the
// description; the texture's width and height (i32); the number of custom
// rectangles (u32) and each one's x and y (u32); the number of fonts (u32)
// and for each whether it was set up (u32), its ascent and descent (f32),
// its number of glyphs (u32) and each glyph's codepoint (u32), x0, y0, x1,
// y1, u0, v0, u1, v1 and advance (f32); then the texture's alpha, row by row.
#include <span>
#include <vector>

struct ImFontAtlas;

namespace korvane {

// The bytes of a built atlas; empty when it is not built or holds fonts
// merged into others.
std::vector<unsigned char> save_built_atlas(const ImFontAtlas& atlas);

// Builds `atlas`, which has its fonts added but is not built, from `bytes`
// saved from an atlas with the same fonts, sizes and settings under the same
// toolkit version. False when the bytes do not fit the atlas or are damaged:
// the atlas is then left to bake as usual.
bool restore_built_atlas(ImFontAtlas& atlas, std::span<const unsigned char> bytes);

}  // namespace korvane
