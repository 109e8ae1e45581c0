#pragma once
// Glyphs drawn one at a time for the atlas, off the window's thread: from
// the Inter face of the font that shows them where Inter has the character,
// else from the desktop's font that has it, scaled to Inter's em so that
// every script stands at the size of the Latin text around it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/fonts.h"

namespace korvane {

// What a font of the atlas is: its face and its height in pixels, as the
// toolkit was given it.
struct GlyphStyle {
  FontFace face = FontFace::Inter;
  float pixels = 0;
  bool operator==(const GlyphStyle&) const = default;
};

// A glyph's coverage and where it stands: the box from the pen position,
// y down from the baseline (negative above it), as the toolkit places it.
struct RasterGlyph {
  int width = 0, height = 0;  // of `coverage`, one byte a pixel
  std::vector<unsigned char> coverage;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float advance = 0;
};

class GlyphRasteriser {
 public:
  GlyphRasteriser();
  ~GlyphRasteriser();
  GlyphRasteriser(const GlyphRasteriser&) = delete;
  GlyphRasteriser& operator=(const GlyphRasteriser&) = delete;

  // The glyph of `c` for a font of `style`; none when no font has it.
  // Reads font files and fontconfig's caches: never on the window's thread.
  std::optional<RasterGlyph> draw(char32_t c, const GlyphStyle& style);

 private:
  struct Face;
  Face* face_for(char32_t c, const GlyphStyle& style, int& glyph);
  std::vector<std::unique_ptr<Face>> inter_;   // by FontFace; monospace falls back to regular
  std::vector<std::unique_ptr<Face>> system_;  // in the order they were first needed
};

}  // namespace korvane
