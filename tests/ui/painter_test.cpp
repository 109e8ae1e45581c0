#include "ui/painter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

// How much of the shadow's colour the stacked layers lay down at a point.
float coverage(const std::vector<ShadowLayer>& layers, Pt p) {
  float through = 1.0f;
  for (const ShadowLayer& l : layers)
    if (p.x >= l.rect.left && p.x <= l.rect.right && p.y >= l.rect.top && p.y <= l.rect.bottom)
      through *= 1.0f - static_cast<float>(l.colour.a) / 255.0f;
  return 1.0f - through;
}

TEST(ShadowLayers, WidenOutwardAndFadeToTheEdge) {
  // A menu's shadow: 8 points down, corner 12, black at alpha 110, blur 24.
  const UiRect r{100, 100, 300, 200};
  const ShadowStyle style{{0, 8}, 24, 0, {0, 0, 0, 110}};
  auto layers = shadow_layers(r, 12, style);
  ASSERT_EQ(layers.size(), 12u);
  for (size_t i = 1; i < layers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(layers[i].rect.left, layers[i - 1].rect.left - 2.0f, 1e-4f);
    EXPECT_NEAR(layers[i].rect.bottom, layers[i - 1].rect.bottom + 2.0f, 1e-4f);
    EXPECT_NEAR(layers[i].radius, layers[i - 1].radius + 2.0f, 1e-4f);
    EXPECT_EQ(layers[i].colour, layers[0].colour);
  }
  // The outermost layer ends half the blur outside the moved shape.
  EXPECT_EQ(layers.back().rect, (UiRect{88, 96, 312, 220}));
  EXPECT_FLOAT_EQ(layers.back().radius, 24.0f);
  // Deep inside, the layers together give the colour's alpha; at the
  // shape's edge about half; beyond the outermost layer nothing.
  EXPECT_NEAR(coverage(layers, {200, 158}), 110.0f / 255.0f, 0.02f);
  const float at_edge = coverage(layers, {300.5f, 158});
  EXPECT_GT(at_edge, 0.15f);
  EXPECT_LT(at_edge, 0.30f);
  EXPECT_GT(coverage(layers, {296, 158}), at_edge);
  EXPECT_GT(at_edge, coverage(layers, {306, 158}));
  EXPECT_EQ(coverage(layers, {313, 158}), 0.0f);
}

TEST(ShadowLayers, Table) {
  struct Case {
    const char* name;
    UiRect r;
    float radius;
    ShadowStyle style;
    size_t count;
    UiRect outer;  // of the last layer
    float outer_radius;
  };
  const Rgba black{0, 0, 0, 120};
  const Case cases[] = {
      {"no blur: the moved shape itself", {0, 0, 10, 10}, 4, {{2, 3}, 0, 0, black}, 1, {2, 3, 12, 13}, 4},
      {"spread grows shape and corners", {0, 0, 10, 10}, 4, {{0, 0}, 0, 2, black}, 1, {-2, -2, 12, 12}, 6},
      {"negative spread keeps corners at 0", {0, 0, 10, 10}, 1, {{0, 0}, 0, -2, black}, 1, {2, 2, 8, 8}, 0},
      {"long blur is capped at 12 layers", {0, 0, 100, 100}, 16, {{0, 12}, 30, 0, black}, 12, {-15, -3, 115, 127},
       31},
      {"empty rectangle", {5, 5, 5, 20}, 4, {{0, 0}, 8, 0, black}, 0, {}, 0},
      {"clear colour", {0, 0, 10, 10}, 4, {{0, 0}, 8, 0, {}}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layers = shadow_layers(c.r, c.radius, c.style);
    ASSERT_EQ(layers.size(), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(layers.back().rect, c.outer);
    EXPECT_FLOAT_EQ(layers.back().radius, c.outer_radius);
    if (c.count == 1) {
      EXPECT_EQ(layers[0].colour, c.style.colour);
    }
  }
  // A blur wider than a small shape drops the inner layers that would turn
  // inside out, but still fades out at the same place.
  auto small = shadow_layers({0, 0, 4, 4}, 2, {{0, 0}, 16, 0, black});
  EXPECT_LT(small.size(), 8u);
  EXPECT_EQ(small.back().rect, (UiRect{-8, -8, 12, 12}));
}

TEST(RecordingPainter, KeepsPicturesByKeyWithLoadsAndReplacements) {
  RecordingPainter p;
  EXPECT_FALSE(p.find_texture("spectrum").valid());
  const std::vector<uint8_t> four(2 * 2 * 4, 200), six(3 * 2 * 4, 100);
  TextureHandle first = p.texture("spectrum", 2, 2, four);
  ASSERT_TRUE(first.valid());
  TextureHandle again = p.texture("spectrum", 3, 2, six);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.width, 3u);
  EXPECT_EQ(p.find_texture("spectrum"), again);
  EXPECT_NE(p.texture("other", 2, 2, four).id, first.id);
  // Pixels that do not fill the size load nothing and change nothing.
  EXPECT_FALSE(p.texture("spectrum", 4, 4, six).valid());
  EXPECT_FALSE(p.texture("empty", 0, 0, {}).valid());
  const auto& kept = p.textures.at("spectrum");
  EXPECT_EQ(kept.loads, 1);
  EXPECT_EQ(kept.replacements, 1);
  EXPECT_EQ(kept.rgba, six);
  EXPECT_EQ(p.textures.count("empty"), 0u);

  p.image(again, {0, 0, 30, 20});
  ASSERT_EQ(p.of(Shape::Kind::Image).size(), 1u);
  EXPECT_EQ(p.shapes.back().texture, again);
  EXPECT_EQ(p.shapes.back().rect, (UiRect{0, 0, 30, 20}));
}

}  // namespace
}  // namespace korvane
