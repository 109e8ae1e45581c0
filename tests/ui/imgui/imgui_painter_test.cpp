// The ImGui painter's shapes as they land on a real draw list, read back
// from its vertices in desktop points (GUI points × zoom).
#include "ui/imgui/imgui_painter.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <string>

#include "platform/fonts.h"
#include "support/imgui_harness.h"

namespace korvane {
namespace {

constexpr float kZoom = 0.791f;

struct Bounds {
  float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
};

class ImGuiPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.shell.begin_gui_frame();
    list = ImGui::GetForegroundDrawList();
  }
  void TearDown() override { ImGui::EndFrame(); }

  // Vertices added since `from`.
  Bounds bounds(int from) const {
    Bounds b;
    for (int i = from; i < list->VtxBuffer.Size; ++i) {
      const ImVec2 p = list->VtxBuffer[i].pos;
      b.left = std::min(b.left, p.x);
      b.top = std::min(b.top, p.y);
      b.right = std::max(b.right, p.x);
      b.bottom = std::max(b.bottom, p.y);
    }
    return b;
  }

  testing::ImGuiHarness gui{{1000, 800}};
  ImDrawList* list = nullptr;
};

// The edge `got` is `want` in GUI points moved outward by at most `fringe`
// pixels and not inward. ImGui's anti-aliased fills reach half a pixel past
// their outline (more at sharp corners); its strokes up to one pixel past
// their edge, where the line texture fades them out.
void expect_edges(const Bounds& got, UiRect want, float fringe) {
  const float eps = 1e-3f;
  EXPECT_LE(got.left, want.left * kZoom + eps);
  EXPECT_GE(got.left, want.left * kZoom - fringe - eps);
  EXPECT_LE(got.top, want.top * kZoom + eps);
  EXPECT_GE(got.top, want.top * kZoom - fringe - eps);
  EXPECT_GE(got.right, want.right * kZoom - eps);
  EXPECT_LE(got.right, want.right * kZoom + fringe + eps);
  EXPECT_GE(got.bottom, want.bottom * kZoom - eps);
  EXPECT_LE(got.bottom, want.bottom * kZoom + fringe + eps);
}

TEST_F(ImGuiPainterTest, RoundedOutlineStaysInsideItsRectangle) {
  ImGuiPainter p(list, kZoom);
  const UiRect r{100, 100, 300, 160};
  for (float width : {1.0f, 4.0f, 10.0f}) {
    SCOPED_TRACE(width);
    int from = list->VtxBuffer.Size;
    p.rounded_rect(r, 12, width, {200, 100, 50, 255});
    ASSERT_GT(list->VtxBuffer.Size, from);
    // A stroke centred on the edge would reach width / 2 points beyond it.
    expect_edges(bounds(from), r, 1.0f);
  }
  // Too small for two strokes: filled, still within the rectangle.
  int from = list->VtxBuffer.Size;
  p.rounded_rect({10, 10, 16, 40}, 3, 4, {255, 255, 255, 255});
  expect_edges(bounds(from), {10, 10, 16, 40}, 0.6f);
}

TEST_F(ImGuiPainterTest, FilledShapesCoverTheirOutlineInEitherWinding) {
  ImGuiPainter p(list, kZoom);
  int from = list->VtxBuffer.Size;
  p.fill_rounded_rect({20, 30, 56, 50}, 10, {0, 0, 0, 255});  // a pill
  expect_edges(bounds(from), {20, 30, 56, 50}, 0.6f);

  // The play triangle as drawn (counter-clockwise on screen) and reversed:
  // the same fringe outward, never an inward one.
  const Pt ccw[] = {{95, 93}, {95, 107}, {107, 100}};
  const Pt cw[] = {{107, 100}, {95, 107}, {95, 93}};
  from = list->VtxBuffer.Size;
  p.fill_polygon(ccw, {0, 0, 0, 255});
  Bounds a = bounds(from);
  from = list->VtxBuffer.Size;
  p.fill_polygon(cw, {0, 0, 0, 255});
  Bounds b = bounds(from);
  expect_edges(a, {95, 93, 107, 107}, 1.5f);
  EXPECT_FLOAT_EQ(a.left, b.left);
  EXPECT_FLOAT_EQ(a.right, b.right);
  EXPECT_FLOAT_EQ(a.top, b.top);
  from = list->VtxBuffer.Size;
  p.fill_triangle(ccw[0], ccw[1], ccw[2], {0, 0, 0, 255});
  EXPECT_FLOAT_EQ(bounds(from).left, a.left);

  // Fewer than three points paint nothing.
  from = list->VtxBuffer.Size;
  p.fill_polygon(std::span<const Pt>(ccw, 2), {0, 0, 0, 255});
  p.closed_polyline(std::span<const Pt>(ccw, 1), 1, {0, 0, 0, 255});
  EXPECT_EQ(list->VtxBuffer.Size, from);
}

TEST_F(ImGuiPainterTest, RingAndClosedLineAreStrokesAroundTheirPath) {
  ImGuiPainter p(list, kZoom);
  int from = list->VtxBuffer.Size;
  p.circle({200, 200}, 8, 1.6f, {0, 0, 0, 255});
  // Centred on the radius: 0.8 points beyond it, plus the fringe.
  expect_edges(bounds(from), {191.2f, 191.2f, 208.8f, 208.8f}, 1.0f);
  const int ring_vertices = list->VtxBuffer.Size - from;
  from = list->VtxBuffer.Size;
  p.fill_circle({200, 200}, 8, {0, 0, 0, 255});
  EXPECT_NE(list->VtxBuffer.Size - from, ring_vertices);  // a ring has a hole

  const Pt tri[] = {{300, 300}, {320, 300}, {310, 320}};
  from = list->VtxBuffer.Size;
  const int idx = list->IdxBuffer.Size;
  p.closed_polyline(tri, 2, {0, 0, 0, 255});
  const int closed = list->IdxBuffer.Size - idx;
  p.polyline(tri, 2, {0, 0, 0, 255});
  EXPECT_GT(closed, list->IdxBuffer.Size - idx - closed);  // one more segment
}

TEST_F(ImGuiPainterTest, ShadowLayersWidenOnTheDrawList) {
  ImGuiPainter p(list, kZoom);
  const UiRect r{100, 100, 300, 200};
  const ShadowStyle style{{0, 12}, 30, 0, {0, 0, 0, 120}};
  const auto layers = shadow_layers(r, 16, style);
  int from = list->VtxBuffer.Size;
  p.shadow(r, 16, style);
  expect_edges(bounds(from), layers.back().rect, 0.6f);
  // Every layer is painted in its own translucent colour.
  const ImU32 want = to_imgui_colour(layers[0].colour);
  int solid = 0;
  for (int i = from; i < list->VtxBuffer.Size; ++i) {
    ImU32 c = list->VtxBuffer[i].col;
    if ((c >> IM_COL32_A_SHIFT) != 0) {
      EXPECT_EQ(c, want);
      ++solid;
    }
  }
  EXPECT_GT(solid, 0);
}

// A store that hands out ids without a graphics context.
struct CountingStore : TextureStore {
  std::map<std::string, TextureHandle, std::less<>> kept;
  int uploads = 0;
  TextureHandle load(std::string_view key, uint32_t w, uint32_t h, std::span<const uint8_t>) override {
    ++uploads;
    auto [it, fresh] = kept.try_emplace(std::string(key), TextureHandle{kept.size() + 7, w, h});
    it->second.width = w;
    it->second.height = h;
    return it->second;
  }
  TextureHandle find(std::string_view key) const override {
    auto it = kept.find(key);
    return it == kept.end() ? TextureHandle{} : it->second;
  }
};

TEST_F(ImGuiPainterTest, ImagesAreStretchedOverTheirRectangleWithTheirTexture) {
  CountingStore store;
  ImGuiPainter p(list, kZoom, &store);
  const std::vector<uint8_t> px(16, 255);
  TextureHandle t = p.texture("spectrum", 2, 2, px);
  EXPECT_EQ(p.find_texture("spectrum"), t);
  EXPECT_FALSE(p.find_texture("other").valid());
  EXPECT_EQ(store.uploads, 1);
  int from = list->VtxBuffer.Size;
  p.image(t, {10, 20, 110, 70});
  Bounds b = bounds(from);
  EXPECT_FLOAT_EQ(b.left, 10 * kZoom);
  EXPECT_FLOAT_EQ(b.bottom, 70 * kZoom);
  const auto id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
  EXPECT_TRUE(std::any_of(list->CmdBuffer.begin(), list->CmdBuffer.end(),
                          [&](const ImDrawCmd& cmd) { return cmd.TextureId == id && cmd.ElemCount == 6; }));
  EXPECT_EQ(list->VtxBuffer.back().col, IM_COL32_WHITE);

  // Without a store nothing loads and nothing is painted.
  ImGuiPainter bare(list, kZoom);
  EXPECT_FALSE(bare.texture("spectrum", 2, 2, px).valid());
  from = list->VtxBuffer.Size;
  bare.image({}, {0, 0, 10, 10});
  EXPECT_EQ(list->VtxBuffer.Size, from);
}

// The canvas skips marks far out of view by a bound of their labels' width:
// it must never fall below the measured width, whatever the text.
TEST_F(ImGuiPainterTest, TextWidthBoundIsNeverBelowTheMeasure) {
  ImGuiTextMeasurer m;
  const std::string texts[] = {"", "i", "WWWW", "Marker 12", "\u00e9t\u00e9", "\u65e5\u672c", "\U0001F3B5",
                               "a\tb", "\u2014\u2014"};
  for (float size : {10.0f, 12.5f, 15.0f}) {
    for (FontFace face : {FontFace::Inter, FontFace::InterSemibold}) {
      for (const std::string& t : texts) {
        EXPECT_GE(m.width_at_most(t, size, face), m.measure(t, size, face).x) << t << " at " << size;
      }
    }
  }
}

// A glyph put in later, as names need it, counts in the bound at once.
TEST_F(ImGuiPainterTest, TextWidthBoundTakesInAGlyphPutInLater) {
  ImFont* font = text_font(FontFace::Inter, 12.5f);
  const float before = ImGuiTextMeasurer().widest_byte(12.5f, FontFace::Inter);
  // A character the font lacks, within its index, given a wide glyph as
  // the glyph supply puts glyphs in.
  int c = 0x100;
  while (c < font->IndexLookup.Size && font->IndexLookup[c] != static_cast<ImWchar>(-1)) ++c;
  ASSERT_LT(c, font->IndexLookup.Size);
  font->AddGlyph(nullptr, static_cast<ImWchar>(c), 0, 0, 1, 1, 0, 0, 0, 0, 20 * font->FontSize);
  font->IndexLookup[c] = static_cast<ImWchar>(font->Glyphs.Size - 1);
  font->IndexAdvanceX[c] = font->Glyphs.back().AdvanceX;
  char utf8[5] = {};
  ImTextCharToUtf8(utf8, static_cast<unsigned int>(c));
  ImGuiTextMeasurer m;
  const float bound = m.width_at_most(utf8, 12.5f, FontFace::Inter), width = m.measure(utf8, 12.5f, FontFace::Inter).x;
  // As it was, for the tests after.
  font->Glyphs.pop_back();
  font->IndexLookup[c] = static_cast<ImWchar>(-1);
  font->IndexAdvanceX[c] = font->FallbackAdvanceX;
  EXPECT_GT(width, 10 * before);
  EXPECT_GE(bound, width);
}

// The smaller fonts baked for painted text come after the others: the
// toolkit's own text keeps Inter at 10 points as its default font.
TEST_F(ImGuiPainterTest, ToolkitDefaultFontIsInterAtTenPoints) {
  ASSERT_FALSE(ImGui::GetIO().Fonts->Fonts.empty());
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], font_at(FontFace::Inter, 10.0f));
}

// A hyphen is one pixel tall at some sizes: drawn shrunk from a larger baked
// font it fell between two pixel rows and vanished ("Auto scroll"). Text is
// drawn from a font baked at or below its size on screen, so no stroke of it
// gets thinner than it was baked. The fonts here are baked at kGuiZoom; in the
// window they are baked at 1 and the painter draws at kGuiZoom, which the
// first zoom below reproduces.
TEST_F(ImGuiPainterTest, TextStrokesNeverShrinkBelowTheirBakedThickness) {
  const std::pair<FontFace, float> faces[] = {
      {FontFace::Inter, 10.0f},         {FontFace::Inter, 11.0f},     {FontFace::Inter, 13.5f},
      {FontFace::Inter, 19.0f},         {FontFace::InterSemibold, 13.0f}, {FontFace::InterItalic, 12.5f},
      {FontFace::Monospace, 11.5f},     {FontFace::Monospace, 13.0f}};
  for (float zoom : {kGuiZoom * kGuiZoom, kGuiZoom, 0.999f, 1.0f, 1.3f}) {
    ImGuiPainter p(list, zoom);
    for (const auto& [face, points] : faces) {
      SCOPED_TRACE(::testing::Message() << "zoom " << zoom << ", " << font_face_name(face) << " " << points);
      const int from = list->VtxBuffer.Size;
      p.text({40, 40}, "-", points, face, {255, 255, 255, 255});
      ASSERT_EQ(list->VtxBuffer.Size, from + 4);
      const Bounds b = bounds(from);
      EXPECT_GE(b.bottom - b.top, 1.0f - 1e-4f);
    }
  }
}

}  // namespace
}  // namespace korvane
