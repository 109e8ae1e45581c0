#include "platform/font_set/font_set.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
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
// used in labels. Anything else is added as texts need it.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x2193, 0x25CF, 0x25CF, 0};
constexpr std::pair<unsigned short, unsigned short> kStartRanges[] = {
    {0x0020, 0x00FF}, {0x2010, 0x2027}, {0x2190, 0x2193}, {0x25CF, 0x25CF}};

// The replacement box of a font `pixels` tall, in pixels: an outline about
// as tall as a capital letter, standing on the baseline.
struct BoxShape {
  int width, height, stroke;
  float advance, left, top;
};
BoxShape box_shape(float pixels) {
  const auto px = [&](float share, int least) { return std::max(least, static_cast<int>(std::lround(pixels * share))); };
  const int width = px(0.45f, 3);
  return {width, px(0.6f, 4), px(1.0f / 14.0f, 1), static_cast<float>(width + px(0.2f, 1)),
          static_cast<float>(px(0.1f, 0)), static_cast<float>(px(0.2f, 0))};
}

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

std::span<const std::pair<unsigned short, unsigned short>> start_glyph_ranges() { return kStartRanges; }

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
      if (font) {
        list.push_back({points, font});
        const BoxShape box = box_shape(cfg.SizePixels);
        atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(kReplacementChar), box.width, box.height, box.advance,
                                     ImVec2(box.left, box.top));
      }
    }
  }
}

void paint_replacement_boxes(ImFontAtlas& atlas) {
  if (!atlas.TexPixelsAlpha8) return;
  for (int i = 0; i < atlas.CustomRects.Size; ++i) {
    const ImFontAtlasCustomRect& r = atlas.CustomRects[i];
    if (r.GlyphID != kReplacementChar || !r.IsPacked() || !r.Font) continue;
    const int stroke = box_shape(r.Font->FontSize).stroke;
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x) {
        const bool edge = x < stroke || y < stroke || x >= r.Width - stroke || y >= r.Height - stroke;
        const size_t at = static_cast<size_t>(r.Y + y) * static_cast<size_t>(atlas.TexWidth) + (r.X + x);
        atlas.TexPixelsAlpha8[at] = edge ? 0xFF : 0x00;
        if (atlas.TexPixelsRGBA32) atlas.TexPixelsRGBA32[at] = edge ? 0xFFFFFFFFu : 0x00FFFFFFu;
      }
  }
}

}  // namespace korvane
