/*
 * Compares the start-up font atlas restored from a saved image with one the toolkit bakes itself,
 * field by field and pixel by pixel. AddedSet adds the window's fonts at a zoom to a fresh atlas.
 * bake builds that atlas and paints the replacement boxes, and expect_same_atlas compares
 * textures, texture coordinates, custom rectangles and font tables. The tests check that the
 * embedded image equals a fresh bake at kBuiltInFontZoom, that other zooms are baked instead, that
 * lookups agree, and that any damaged image is refused while the atlas stays ready to bake.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

#include "platform/embedded.h"
#include "platform/font_set/atlas_image.h"
#include "platform/font_set/font_set.h"
#include "platform/fonts.h"

namespace korvane {
namespace {

// The embedded regular, semibold and italic faces.
InterFaces program_faces() { return {embedded_inter_regular(), embedded_inter_semibold(), embedded_inter_italic()}; }

// The window's set added at `zoom` to an atlas of its own, not built yet.
struct AddedSet {
  explicit AddedSet(float zoom) { add_font_set(atlas, zoom, program_faces(), baked); }
  ImFontAtlas atlas;
  BakedFonts baked;
};

// Baked by the toolkit, with the replacement boxes drawn as the window does.
void bake(ImFontAtlas& atlas) {
  atlas.Build();
  paint_replacement_boxes(atlas);
}

// The set at the start-up zoom, baked by the toolkit as at any other zoom.
ImFontAtlas& reference_bake() {
  // A static, so it is built once per run and shared by later tests; the IsBuilt check keeps a
  // second call from baking again.
  static AddedSet set(kBuiltInFontZoom);
  if (!set.atlas.IsBuilt()) bake(set.atlas);
  return set.atlas;
}

using GlyphRow = std::tuple<unsigned, bool, bool, std::array<float, 9>>;

// One row per glyph in the font's order, so two fonts compare equal only when they have the same
// glyphs, in the same sequence, at the same places.
std::vector<GlyphRow> glyph_rows(const ImFont& font) {
  std::vector<GlyphRow> rows;
  for (const ImFontGlyph& g : font.Glyphs)
    rows.emplace_back(g.Codepoint, g.Visible, g.Colored,
                      std::array<float, 9>{g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1, g.AdvanceX});
  return rows;
}

template <class T>
std::vector<T> items(const ImVector<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

std::vector<std::array<float, 4>> line_uvs(const ImFontAtlas& atlas) {
  std::vector<std::array<float, 4>> uvs;
  for (const ImVec4& uv : atlas.TexUvLines) uvs.push_back({uv.x, uv.y, uv.z, uv.w});
  return uvs;
}

// Size, ascent, descent, fallback and ellipsis characters, the fallback's
// advance and place, the sources and the texture area the glyphs take.
auto font_metrics(const ImFont& f) {
  // FallbackGlyph is compared as an index into Glyphs because the two atlases keep their glyph
  // arrays at different addresses.
  return std::tuple(f.FontSize, f.Ascent, f.Descent, f.FallbackChar, f.EllipsisChar, f.FallbackAdvanceX,
                    f.FallbackGlyph - f.Glyphs.Data, f.ConfigDataCount, f.MetricsTotalSurface);
}

void expect_same_atlas(ImFontAtlas& got, ImFontAtlas& want) {
  unsigned char *got_alpha = nullptr, *want_alpha = nullptr, *got_rgba = nullptr, *want_rgba = nullptr;
  int gw = 0, gh = 0, ww = 0, wh = 0;
  got.GetTexDataAsAlpha8(&got_alpha, &gw, &gh);
  want.GetTexDataAsAlpha8(&want_alpha, &ww, &wh);
  ASSERT_EQ(gw, ww);
  ASSERT_EQ(gh, wh);
  // Widths and heights are asserted equal first, so one pixel count serves both buffers; RGBA
  // takes four bytes a pixel.
  const size_t pixels = static_cast<size_t>(ww) * static_cast<size_t>(wh);
  EXPECT_TRUE(std::equal(got_alpha, got_alpha + pixels, want_alpha));
  // Asking for RGBA after alpha makes the toolkit convert the alpha texture, so this also checks
  // that the converted pixels agree.
  got.GetTexDataAsRGBA32(&got_rgba, &gw, &gh);
  want.GetTexDataAsRGBA32(&want_rgba, &ww, &wh);
  EXPECT_TRUE(std::equal(got_rgba, got_rgba + pixels * 4, want_rgba));
  EXPECT_TRUE(got.IsBuilt());
  EXPECT_EQ(got.TexUvScale.x, want.TexUvScale.x);
  EXPECT_EQ(got.TexUvScale.y, want.TexUvScale.y);
  EXPECT_EQ(got.TexUvWhitePixel.x, want.TexUvWhitePixel.x);
  EXPECT_EQ(got.TexUvWhitePixel.y, want.TexUvWhitePixel.y);
  EXPECT_EQ(line_uvs(got), line_uvs(want));
  ASSERT_EQ(got.CustomRects.Size, want.CustomRects.Size);
  for (int i = 0; i < got.CustomRects.Size; ++i) {
    EXPECT_EQ(got.CustomRects[i].X, want.CustomRects[i].X);
    EXPECT_EQ(got.CustomRects[i].Y, want.CustomRects[i].Y);
  }
  ASSERT_EQ(got.Fonts.Size, want.Fonts.Size);
  for (int i = 0; i < got.Fonts.Size; ++i) {
    const ImFont& g = *got.Fonts[i];
    const ImFont& w = *want.Fonts[i];
    SCOPED_TRACE(w.GetDebugName());
    EXPECT_EQ(font_metrics(g), font_metrics(w));
    // Each font must point back to the atlas that holds it, not to the one its data came from.
    EXPECT_EQ(g.ContainerAtlas, &got);
    EXPECT_EQ(glyph_rows(g), glyph_rows(w));
    EXPECT_EQ(items(g.IndexAdvanceX), items(w.IndexAdvanceX));
    EXPECT_EQ(items(g.IndexLookup), items(w.IndexLookup));
  }
}

TEST(StartFonts, TheBuiltInAtlasIsTheToolkitsOwnBake) {
  ImFontAtlas& baked = reference_bake();
  // Made at build time from the font files: the same bytes as saved from
  // the faces embedded in the program.
  const auto image = embedded_start_font_atlas();
  // Saving a fresh bake must give exactly the embedded bytes, so the image stays in step with the
  // font files and the toolkit.
  EXPECT_TRUE(std::ranges::equal(save_built_atlas(baked), image));

  // An atlas that has only had its fonts added, once restored, must equal the baked one.
  AddedSet restored(kBuiltInFontZoom);
  ASSERT_TRUE(restore_built_atlas(restored.atlas, image));
  expect_same_atlas(restored.atlas, baked);

  auto prepared = prepare_font_set(kBuiltInFontZoom);
  expect_same_atlas(*prepared_atlas(*prepared), baked);
}

TEST(StartFonts, OtherZoomsBakeAsBefore) {
  const float zoom = 1.25f;
  AddedSet baked(zoom);
  bake(baked.atlas);
  auto prepared = prepare_font_set(zoom);
  expect_same_atlas(*prepared_atlas(*prepared), baked.atlas);

  AddedSet other(zoom);
  // The embedded image fits kBuiltInFontZoom only; restoring it into a set added at 1.25 is
  // refused.
  EXPECT_FALSE(restore_built_atlas(other.atlas, embedded_start_font_atlas()));
}

// Which font of its atlas each lookup gives, over a range of sizes.
std::vector<int> lookups(const ImFontAtlas& atlas) {
  std::vector<int> found;
  auto index = [&](const ImFont* font) {
    auto it = std::find(atlas.Fonts.begin(), atlas.Fonts.end(), font);
    // -1 marks a font outside this atlas; the restored side must have none.
    return it == atlas.Fonts.end() ? -1 : static_cast<int>(it - atlas.Fonts.begin());
  };
  for (FontFace face : {FontFace::Inter, FontFace::InterSemibold, FontFace::InterItalic, FontFace::Monospace})
    for (float size = 5; size <= 26; size += 0.25f) {
      found.push_back(index(font_at(face, size)));
      found.push_back(index(font_for_pixels(face, size)));
    }
  return found;
}

TEST(StartFonts, TheRestoredSetAnswersLookupsAsABakedOne) {
  auto prepared = prepare_font_set(kBuiltInFontZoom);
  // The context takes the prepared atlas, so the lookups below read the restored fonts.
  ImGuiContext* restored = ImGui::CreateContext(prepared_atlas(*prepared));
  ASSERT_TRUE(use_prepared_font_set(*prepared, kBuiltInFontZoom));
  const std::vector<int> from_restored = lookups(*prepared_atlas(*prepared));
  ImGui::DestroyContext(restored);

  ImGuiContext* baked = ImGui::CreateContext();
  install_font_set(kBuiltInFontZoom);
  // Built here so that both sides are compared once baked.
  ImGui::GetIO().Fonts->Build();
  const std::vector<int> from_baked = lookups(*ImGui::GetIO().Fonts);
  ImGui::DestroyContext(baked);

  EXPECT_EQ(std::count(from_restored.begin(), from_restored.end(), -1), 0);
  EXPECT_EQ(from_restored, from_baked);
}

// Places in the saved bytes, from the layout atlas_image.h gives.
struct Layout {
  // Byte offsets into a saved image.
  size_t width, height, first_rect, font_count, first_glyph_count, first_glyph;
};

template <class T>
T read_at(const std::vector<unsigned char>& bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

template <class T>
void write_at(std::vector<unsigned char>& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The header has a length at byte 12, and a block of that length starts at 16. Then come width,
// height, a rectangle count with 8-byte entries after it, and the font count. For example, a
// length of 40 puts the width at 56, the height at 60, the rectangle count at 64 and the first
// rectangle at 68.
Layout layout_of(const std::vector<unsigned char>& bytes) {
  Layout l;
  l.width = 16 + read_at<uint32_t>(bytes, 12);
  l.height = l.width + 4;
  l.first_rect = l.height + 8;
  l.font_count = l.first_rect + 8 * read_at<uint32_t>(bytes, l.height + 4);
  // The first font's glyph count lies 16 bytes past the font count, and its glyphs follow it; the
  // ascent lies 8 bytes before that count.
  l.first_glyph_count = l.font_count + 16;
  l.first_glyph = l.first_glyph_count + 4;
  return l;
}

TEST(StartFonts, AnImageThatDoesNotFitIsBakedInstead) {
  const auto built_in = embedded_start_font_atlas();
  const std::vector<unsigned char> good(built_in.begin(), built_in.end());
  const Layout at = layout_of(good);
  // These asserts tie the offsets to a real bake, so a layout change fails here and the damage
  // cases never write to the wrong place.
  ASSERT_EQ(read_at<int32_t>(good, at.width), reference_bake().TexWidth);
  ASSERT_EQ(read_at<uint32_t>(good, at.font_count), static_cast<uint32_t>(reference_bake().Fonts.Size));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using Bytes = std::vector<unsigned char>;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  // Each case changes one thing in a copy of the good image. A glyph's fields are 4 bytes each
  // after its codepoint, so first_glyph + 4 is its first position and 16 bytes further on is its
  // first texture coordinate.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"another mark", [](Bytes& b) { b[0] ^= 1; }},
      {"a later format", [](Bytes& b) { write_at<uint32_t>(b, 8, 2); }},
      {"a byte short", [](Bytes& b) { b.pop_back(); }},
      {"a byte more", [](Bytes& b) { b.push_back(0); }},
      {"cut in the glyphs", [&](Bytes& b) { b.resize(at.first_glyph + 100); }},
      {"other inputs", [](Bytes& b) { b[20] ^= 1; }},
      {"no texture", [&](Bytes& b) { write_at<int32_t>(b, at.width, 0); }},
      {"a texture too wide", [&](Bytes& b) { write_at<int32_t>(b, at.width, 1 << 20); }},
      {"a texture lower than its rectangles", [&](Bytes& b) { write_at<int32_t>(b, at.height, 1); }},
      {"a rectangle past the right edge",
       [&](Bytes& b) { write_at<uint32_t>(b, at.first_rect, static_cast<uint32_t>(reference_bake().TexWidth)); }},
      {"a rectangle wrapping around", [&](Bytes& b) { write_at<uint32_t>(b, at.first_rect + 4, 0xFFFFFFFFu); }},
      {"one font more", [&](Bytes& b) { write_at<uint32_t>(b, at.font_count, read_at<uint32_t>(b, at.font_count) + 1); }},
      {"more glyphs than bytes", [&](Bytes& b) { write_at<uint32_t>(b, at.first_glyph_count, 0xFFFFFFFFu); }},
      {"a codepoint beyond the toolkit's", [&](Bytes& b) { write_at<uint32_t>(b, at.first_glyph, 0x110000u); }},
      {"a position not a number", [&](Bytes& b) { write_at<float>(b, at.first_glyph + 4, nan); }},
      {"texture coordinates outside", [&](Bytes& b) { write_at<float>(b, at.first_glyph + 4 + 4 * 4, 1.5f); }},
      {"an ascent not a number", [&](Bytes& b) { write_at<float>(b, at.first_glyph_count - 8, nan); }},
      {"another zoom's atlas", [](Bytes& b) {
         // A valid image, but saved from a set built at 1.5, not at this zoom.
         AddedSet other(1.5f);
         other.atlas.Build();
         b = save_built_atlas(other.atlas);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    c.damage(bytes);
    // After each refusal the same atlas must still bake to the reference, so a failed restore
    // leaves nothing behind.
    AddedSet set(kBuiltInFontZoom);
    EXPECT_FALSE(restore_built_atlas(set.atlas, bytes));
    bake(set.atlas);
    expect_same_atlas(set.atlas, reference_bake());
  }
}

TEST(StartFonts, OnlyBuiltAtlasesAreSaved) {
  AddedSet unbuilt(kBuiltInFontZoom);
  // An atlas that has not been built saves as no bytes at all.
  EXPECT_TRUE(save_built_atlas(unbuilt.atlas).empty());
  ImFontAtlas empty;
  // An atlas with no fonts added refuses the image and stays without fonts.
  EXPECT_FALSE(restore_built_atlas(empty, embedded_start_font_atlas()));
  EXPECT_EQ(empty.Fonts.Size, 0);
}

}  // namespace
}  // namespace korvane
