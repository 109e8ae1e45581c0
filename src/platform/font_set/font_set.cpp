#include "platform/font_set/font_set.h"

#include <imgui.h>

#include <cstdio>

namespace korvane {

namespace {

// The sizes asked for in points, then the smaller ones the painter's text
// needs: it is drawn at 0.791 of its points in pixels, from the largest font
// baked at or below that (so 7.5 to 9.5 for Inter at 10 to 12.5 points).
// Inter at 10 stays first: the first font added is the toolkit's default.
constexpr std::array<float, 15> kInterSizes = {10, 10.5f, 11, 11.5f, 12, 12.5f, 13, 13.5f, 14, 15, 15.5f, 19, 7.5f, 8.5f, 9.5f};
constexpr std::array<float, 6> kSemiboldSizes = {13, 13.5f, 14, 15.5f, 10, 11.5f};
constexpr std::array<float, 2> kItalicSizes = {12.5f, 9.5f};
constexpr std::array<float, 5> kMonoSizes = {11.5f, 13, 16.5f, 9, 10};

// Latin-1, dashes and quotes, the ellipsis, the arrows and the recording dot
// used in labels.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2193, 0x25CF, 0x25CF, 0};

}  // namespace

const char* font_face_name(FontFace face) {
  switch (face) {
    case FontFace::Inter: return "inter";
    case FontFace::InterSemibold: return "inter-semibold";
    case FontFace::InterItalic: return "inter-italic";
    case FontFace::Monospace: break;
  }
  return "monospace";
}

std::span<const float> baked_font_sizes(FontFace face) {
  switch (face) {
    case FontFace::Inter: return kInterSizes;
    case FontFace::InterSemibold: return kSemiboldSizes;
    case FontFace::InterItalic: return kItalicSizes;
    case FontFace::Monospace: break;
  }
  return kMonoSizes;
}

void add_font_set(ImFontAtlas& atlas, float zoom, const InterFaces& faces, BakedFonts& baked) {
  for (auto& list : baked) list.clear();
  // Only as tall as the glyphs need: a smaller texture to upload before the
  // first frame.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (FontFace face : {FontFace::Inter, FontFace::InterSemibold, FontFace::InterItalic, FontFace::Monospace}) {
    auto& list = baked[static_cast<size_t>(face)];
    for (float points : baked_font_sizes(face)) {
      ImFontConfig cfg;
      cfg.SizePixels = points * zoom;
      cfg.OversampleH = 2;
      cfg.OversampleV = 1;
      std::snprintf(cfg.Name, sizeof cfg.Name, "%s %g", font_face_name(face), points);
      ImFont* font = nullptr;
      if (face == FontFace::Monospace) {
        font = atlas.AddFontDefault(&cfg);
      } else {
        auto bytes = faces[static_cast<size_t>(face)];
        // The atlas copies the bytes of a font it does not own (a quarter of
        // a megabyte each time, most of the cost of adding it); it only
        // reads them, so it is handed them as its own without a copy and
        // then told they are not, so that it never frees them.
        cfg.FontDataOwnedByAtlas = true;
        font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                          cfg.SizePixels, &cfg, kGlyphRanges);
        if (!atlas.ConfigData.empty()) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
      }
      if (font) list.push_back({points, font});
    }
  }
}

}  // namespace korvane
