#include "platform/fonts.h"

#include <imgui.h>

#include <cmath>

#include "platform/embedded.h"
#include "platform/font_set/atlas_image.h"
#include "platform/font_set/font_set.h"
#include "platform/glyph_supply.h"

namespace korvane {

namespace {

BakedFonts g_baked;

InterFaces embedded_faces() { return {embedded_inter_regular(), embedded_inter_semibold(), embedded_inter_italic()}; }

}  // namespace

struct PreparedFontSet {
  ImFontAtlas atlas;
  BakedFonts baked;
  float zoom = 0;
};

void install_font_set(float zoom) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  glyph_supply().forget_atlas();
  add_font_set(atlas, zoom, embedded_faces(), g_baked);
  atlas.Build();
  paint_replacement_boxes(atlas);
}

std::shared_ptr<PreparedFontSet> prepare_font_set(float zoom) {
  auto set = std::make_shared<PreparedFontSet>();
  set->zoom = zoom;
  add_font_set(set->atlas, zoom, embedded_faces(), set->baked);
  // The atlas of the start-up zoom comes built with the program; when it
  // does not fit (or at any other zoom) the call below bakes.
  const bool restored = zoom == kBuiltInFontZoom && restore_built_atlas(set->atlas, embedded_start_font_atlas());
  // What the first frame uploads: the coverage of every glyph.
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  set->atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  if (!restored) paint_replacement_boxes(set->atlas);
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
  ImFont* font = nearest_baked(face, points, [](const BakedFont& b) { return b.points; });
  // The toolkit's widgets draw with the fonts chosen here.
  glyph_supply().note_toolkit_font(font);
  return font;
}

ImFont* font_for_pixels(FontFace face, float pixels) {
  // Never shrunk where a font at or below the size is baked; the rounding
  // of a zoom must not push the size just under its own font.
  constexpr float kSlack = 0.01f;
  ImFont* best = nullptr;
  for (const auto& b : g_baked[static_cast<size_t>(face)])
    if (b.font->FontSize <= pixels + kSlack && (!best || b.font->FontSize > best->FontSize)) best = b.font;
  return best ? best : nearest_baked(face, pixels, [](const BakedFont& b) { return b.font->FontSize; });
}

}  // namespace korvane
