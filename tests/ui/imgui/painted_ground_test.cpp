// The ground the window's painter keeps: where its draw list shows one
// colour with nothing over it, a fill of that colour is put on the list only
// where it reaches off it.
#include "ui/imgui/painted_ground.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "ui/imgui/imgui_painter.h"
#include "support/imgui_harness.h"

namespace korvane {
namespace {

std::vector<PixelRect> parts_off(const PaintedGround& g, const PixelRect& r) {
  std::vector<PixelRect> out;
  g.for_each_part_off(r, [&](const PixelRect& p) { out.push_back(p); });
  return out;
}

int64_t area(const std::vector<PixelRect>& rects) {
  int64_t sum = 0;
  for (const PixelRect& r : rects) sum += r.area();
  return sum;
}

TEST(PaintedGround, KeepsTheLargestPartClearOfWhatIsDrawn) {
  struct Case {
    const char* what;
    PixelRect drawn;
    PixelRect left;  // the ground after it
  };
  const PixelRect window{0, 0, 100, 60};
  const Case cases[] = {
      {"a row across the top", {0, 0, 100, 10}, {0, 10, 100, 60}},
      {"a row across the bottom", {0, 50, 100, 60}, {0, 0, 100, 50}},
      {"a column on the right", {90, 0, 100, 60}, {0, 0, 90, 60}},
      {"a small shape in the middle", {40, 20, 60, 40}, {0, 0, 40, 60}},
      {"beside the ground", {100, 0, 120, 60}, window},
      {"nothing", {50, 50, 50, 60}, window},
      {"over all of it", {-5, -5, 105, 65}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintedGround g;
    g.filled(window, 0xFF112233);
    g.drawn_over(c.drawn);
    EXPECT_EQ(parts_off(g, window).empty(), c.left == window);
    EXPECT_EQ(area(parts_off(g, window)), window.area() - c.left.area());
    EXPECT_EQ(g.shows_part(c.left, 0xFF112233), !c.left.empty());
  }
}

TEST(PaintedGround, PartsOffTheGroundMakeUpTheRestOfAFill) {
  PaintedGround g;
  g.filled({10, 10, 50, 50}, 0xFFFFFFFF);
  EXPECT_FALSE(g.shows_part({0, 0, 100, 100}, 0xFF000000)) << "another colour";
  for (const PixelRect& fill : {PixelRect{0, 0, 100, 100}, PixelRect{20, 20, 30, 30}, PixelRect{40, 0, 60, 20},
                                PixelRect{60, 60, 70, 70}}) {
    const std::vector<PixelRect> parts = parts_off(g, fill);
    const PixelRect in = pixel_intersection(fill, {10, 10, 50, 50});
    EXPECT_EQ(area(parts), fill.area() - in.area());
    for (const PixelRect& p : parts) {
      EXPECT_FALSE(p.overlaps({10, 10, 50, 50}));
      EXPECT_EQ(pixel_intersection(p, fill), p);
      for (const PixelRect& q : parts) {
        if (&p != &q) {
          EXPECT_FALSE(p.overlaps(q));
        }
      }
    }
  }
  // A larger fill of the same colour becomes the ground.
  g.widened_to({0, 0, 100, 100});
  EXPECT_TRUE(parts_off(g, {0, 0, 100, 100}).empty());
}

class GroundPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui.shell.begin_gui_frame();
    list = ImGui::GetBackgroundDrawList();
    ASSERT_EQ(list->VtxBuffer.Size, 0);
  }
  void TearDown() override { ImGui::EndFrame(); }
  // The vertices `paint` puts on the list.
  template <class F>
  int vertices(F paint) {
    const int before = list->VtxBuffer.Size;
    paint();
    return list->VtxBuffer.Size - before;
  }

  testing::ImGuiHarness gui{{1000, 800}};
  ImDrawList* list = nullptr;
  const Rgba bg{246, 247, 249, 255}, ink{29, 35, 48, 255};
};

TEST_F(GroundPainterTest, FillsOverTheirOwnColourAreLeftOutOrCutToWhatLiesOffIt) {
  ImGuiPainter p(list, 1.0f);
  p.assume_cleared_to(bg);
  EXPECT_EQ(vertices([&] { p.fill_rect({0, 0, 1000, 800}, bg); }), 0) << "the window's own colour";
  EXPECT_EQ(vertices([&] { p.fill_rect({0, 0, 1000, 40}, ink); }), 4) << "another colour";
  // The ground is now what lies below the row; the panel under it is left
  // out, one reaching into the row is drawn where it overlaps the row.
  EXPECT_EQ(vertices([&] { p.fill_rect({0, 40, 1000, 800}, bg); }), 0);
  EXPECT_EQ(vertices([&] { p.fill_rect({0, 30, 1000, 800}, bg); }), 4);
  const ImDrawVert& corner = list->VtxBuffer[list->VtxBuffer.Size - 2];
  EXPECT_FLOAT_EQ(corner.pos.y, 40.0f) << "only the strip off the ground";
  // Translucent fills and text are drawn, and keep later fills off them.
  EXPECT_EQ(vertices([&] { p.fill_rect({100, 100, 200, 200}, {0, 0, 0, 100}); }), 4);
  EXPECT_GT(vertices([&] { p.text({300, 300}, "Ag", 14.0f, FontFace::Inter, ink); }), 0);
  EXPECT_GT(vertices([&] { p.fill_rect({0, 40, 1000, 800}, bg); }), 0);
}

TEST_F(GroundPainterTest, WithoutTheWindowsClearColourEveryFillIsDrawn) {
  ImGuiPainter p(list, 1.0f);
  EXPECT_EQ(vertices([&] { p.fill_rect({0, 0, 1000, 800}, bg); }), 4);
  EXPECT_EQ(vertices([&] { p.fill_rect({0, 40, 1000, 800}, bg); }), 4);
}

TEST_F(GroundPainterTest, AnEdgeNearAPixelsCentreIsDrawnAsItIs) {
  ImGuiPainter p(list, 1.0f);
  p.assume_cleared_to(bg);
  // Whether the pixel of that edge is covered is the rasteriser's choice.
  const int drawn = vertices([&] { p.fill_rect({0, 10.5f, 1000, 800}, bg); });
  EXPECT_EQ(drawn, 4);
  EXPECT_FLOAT_EQ(list->VtxBuffer[list->VtxBuffer.Size - 4].pos.y, 10.5f);
}

}  // namespace
}  // namespace korvane
