#include "platform/fonts.h"

#include <imgui.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/embedded.h"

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

struct Baked {
  float points;
  ImFont* font;
};
using BakedTable = std::array<std::vector<Baked>, 4>;
BakedTable g_baked;

std::span<const unsigned char> face_bytes(FontFace face) {
  switch (face) {
    case FontFace::Inter: return embedded_inter_regular();
    case FontFace::InterSemibold: return embedded_inter_semibold();
    case FontFace::InterItalic: return embedded_inter_italic();
    case FontFace::Monospace: break;
  }
  return {};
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

struct PreparedFontSet {
  ImFontAtlas atlas;
  BakedTable baked;
  float zoom = 0;
};

namespace {

// Adds every face at every size to an empty atlas, Inter at the first size
// first: it is the toolkit's default font.
void add_font_set(ImFontAtlas& atlas, float zoom, BakedTable& baked) {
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
        auto bytes = face_bytes(face);
        cfg.FontDataOwnedByAtlas = false;  // the bytes live in the program image
        font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                          cfg.SizePixels, &cfg, kGlyphRanges);
      }
      if (font) list.push_back({points, font});
    }
  }
}

}  // namespace

void install_font_set(float zoom) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  add_font_set(atlas, zoom, g_baked);
}

std::shared_ptr<PreparedFontSet> prepare_font_set(float zoom) {
  auto set = std::make_shared<PreparedFontSet>();
  set->zoom = zoom;
  add_font_set(set->atlas, zoom, set->baked);
  // What the first frame asks for: the atlas as RGBA pixels.
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  set->atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  return set;
}

ImFontAtlas* prepared_atlas(PreparedFontSet& set) { return &set.atlas; }

bool use_prepared_font_set(const PreparedFontSet& set, float zoom) {
  if (ImGui::GetIO().Fonts != &set.atlas || set.zoom != zoom) return false;
  g_baked = set.baked;
  return true;
}

namespace {

// The baked font of `face` whose `size_of` is nearest `target`.
template <class SizeOf>
ImFont* nearest_baked(FontFace face, float target, SizeOf size_of) {
  ImFont* best = nullptr;
  float best_gap = 0;
  for (const auto& b : g_baked[static_cast<size_t>(face)]) {
    float gap = std::fabs(size_of(b) - target);
    if (!best || gap < best_gap) best = b.font, best_gap = gap;
  }
  return best;
}

}  // namespace

ImFont* font_at(FontFace face, float points) {
  return nearest_baked(face, points, [](const Baked& b) { return b.points; });
}

ImFont* font_for_pixels(FontFace face, float pixels) {
  // Never shrunk where a font at or below the size is baked; the rounding
  // of a zoom must not push the size just under its own font.
  constexpr float kSlack = 0.01f;
  ImFont* best = nullptr;
  for (const auto& b : g_baked[static_cast<size_t>(face)])
    if (b.font->FontSize <= pixels + kSlack && (!best || b.font->FontSize > best->FontSize)) best = b.font;
  return best ? best : nearest_baked(face, pixels, [](const Baked& b) { return b.font->FontSize; });
}

}  // namespace korvane
