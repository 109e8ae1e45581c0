// One canvas rendered through the ImGui painter and OpenGL under a private
// Xvfb, checked at a few pixels against the colours it must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "offscreen_canvas.h"
#include "platform/shell.h"
#include "ui/canvas_layout.h"
#include "window/window_layers.h"

namespace korvane {
namespace {

using testing::OffscreenCanvas;
using testing::Pixels;

constexpr int kWidth = 791;   // 1,000 GUI points
constexpr int kHeight = 396;  // about 500 GUI points

// Where GUI point (x, y) lands on screen.
Rgba pixel_at(const Pixels& px, float x, float y) {
  return px.at(static_cast<int>(x * kGuiZoom), static_cast<int>(y * kGuiZoom));
}

::testing::AssertionResult near(Rgba got, Rgba want) {
  auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
  if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << int(got.r) << ", " << int(got.g) << ", " << int(got.b)
                                       << ") want (" << int(want.r) << ", " << int(want.g) << ", " << int(want.b)
                                       << ")";
}

class CanvasRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    canvas_ = OffscreenCanvas::open(kWidth, kHeight, why).release();
    if (!canvas_) skip_reason_ = why;
  }
  static void TearDownTestSuite() {
    delete canvas_;
    canvas_ = nullptr;
  }
  void SetUp() override {
    if (!canvas_) GTEST_SKIP() << "canvas not rendered: " << skip_reason_;
    // One channel swinging between +0.9 and -0.9: every column is a bar
    // from y(0.9) to y(-0.9).
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels.assign(1, std::vector<float>(100'000));
    for (size_t s = 0; s < doc->channels[0].size(); ++s) doc->channels.write(0)[s] = s % 2 ? 0.9f : -0.9f;
    app.doc = doc;
    app.view_start = 0;
    app.view_len = 100'000;
    app.selection = SampleRange{50'000, 75'000};
    app.shared().position.store(-1e9);
  }

  static inline OffscreenCanvas* canvas_ = nullptr;
  static inline std::string skip_reason_;
  AppState app;
  CanvasLayers layers;
};

// Layout of a 1,000 × 500 point canvas: lanes 58 .. 964 and 22 .. 482; the
// lane's bars span y(0.9) = 252 − 0.9 × 226 ≈ 48.6 .. 455.4.
TEST_F(CanvasRender, WaveformColoursInBothThemes) {
  for (bool dark : {false, true}) {
    app.dark = dark;
    const ThemePalette pal = theme_palette(dark);
    const CanvasColours own = canvas_colours(dark);
    Pixels px = canvas_->render(app, layers);
    SCOPED_TRACE(dark ? "dark" : "light");
    EXPECT_TRUE(near(pixel_at(px, 200, 35), pal.bg));           // lanes, above the bars
    EXPECT_TRUE(near(pixel_at(px, 200, 10), pal.surface));      // ruler
    EXPECT_TRUE(near(pixel_at(px, 20, 300), pal.bg));           // left margin, between labels
    EXPECT_TRUE(near(pixel_at(px, 200, 300), pal.text_faint));  // bar outside the selection
    EXPECT_TRUE(near(pixel_at(px, 600, 35), pal.accent_soft));  // selection fill above the bars
    EXPECT_TRUE(near(pixel_at(px, 600, 300), own.selection_wave));
  }
}

TEST_F(CanvasRender, TranslucentColoursBlendAsPremultiplied) {
  // The Dual view's lanes are (24, 30, 45, 204) premultiplied: over the light
  // background F6F7F9 they show as 24 + 0.2 × 246, 30 + 0.2 × 247, 45 + 0.2 × 249.
  app.display = DisplayMode::Dual;
  app.selection.reset();
  Pixels px = canvas_->render(app, layers);
  // A pixel whose centre lies outside the 0.4-point overlap of neighbouring
  // bars (the lanes start at 58 points, one column a point), where the
  // translucent colour is laid once.
  int x = 200;
  auto in_overlap = [](int px) {
    float pt = (static_cast<float>(px) + 0.5f) / kGuiZoom - 58.0f;
    float frac = pt - std::floor(pt);
    return frac < 0.5f || frac > 0.9f;
  };
  while (in_overlap(x)) ++x;
  EXPECT_TRUE(near(px.at(x, static_cast<int>(300 * kGuiZoom)), Rgba{73, 79, 95, 255}));
  // In the overlap it is laid twice: 24 + 0.2 × 73 and so on.
  while (!in_overlap(x) || (static_cast<float>(x) + 0.5f) / kGuiZoom - 58.0f -
                                   std::floor((static_cast<float>(x) + 0.5f) / kGuiZoom - 58.0f) > 0.3f) {
    ++x;
  }
  EXPECT_TRUE(near(px.at(x, static_cast<int>(300 * kGuiZoom)), Rgba{39, 46, 64, 255}));
}

// The painter's rounded shapes, shadow and pictures as they reach the screen.
TEST_F(CanvasRender, RoundedShapesShadowAndPictures) {
  const Rgba white{255, 255, 255, 255}, red{220, 30, 30, 255}, blue{30, 30, 220, 255};
  const std::vector<uint8_t> four{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  const std::vector<uint8_t> half_blue{0, 0, 128, 128};  // premultiplied
  Pixels px = canvas_->render(white, [&](Painter& p, UiRect) {
    p.fill_rounded_rect({100, 100, 300, 200}, 40, red);
    p.rounded_rect({400, 100, 600, 200}, 12, 4, blue);
    p.shadow({100, 250, 300, 300}, 12, {{0, 8}, 24, 0, {0, 0, 0, 110}});
    p.image(p.texture("four", 2, 2, four), {650, 100, 750, 200});
    p.image(p.texture("half", 1, 1, half_blue), {650, 250, 700, 300});
  });
  EXPECT_TRUE(near(pixel_at(px, 200, 150), red));
  EXPECT_TRUE(near(pixel_at(px, 102, 150), red));
  EXPECT_TRUE(near(pixel_at(px, 103, 103), white));  // cut off by the corner
  // The outline's 4 points lie inside its rectangle.
  EXPECT_TRUE(near(pixel_at(px, 401, 150), blue));
  EXPECT_TRUE(near(pixel_at(px, 599, 150), blue));
  EXPECT_TRUE(near(pixel_at(px, 399, 150), white));
  EXPECT_TRUE(near(pixel_at(px, 406, 150), white));
  // The shadow darkens most under its middle and fades out to the right.
  int last = 0;
  for (float x : {200.0f, 296.0f, 302.0f, 308.0f, 316.0f}) {
    int v = pixel_at(px, x, 283).r;
    EXPECT_GT(v, last) << x;
    last = v;
  }
  EXPECT_NEAR(pixel_at(px, 200, 283).r, 255 * (1 - 110 / 255.0), 10);
  EXPECT_EQ(last, 255);
  // Pictures: corners of the stretched 2 × 2 image, and a translucent
  // premultiplied pixel over white.
  EXPECT_TRUE(near(pixel_at(px, 652, 102), {255, 0, 0, 255}));
  EXPECT_TRUE(near(pixel_at(px, 748, 102), {0, 255, 0, 255}));
  EXPECT_TRUE(near(pixel_at(px, 652, 198), {0, 0, 255, 255}));
  EXPECT_TRUE(near(pixel_at(px, 748, 198), white));
  EXPECT_TRUE(near(pixel_at(px, 675, 275), {127, 127, 255, 255}));

  // A picture replaced in place, then at another size; the key keeps its id.
  const std::vector<uint8_t> black{0, 0, 0, 255};
  std::vector<uint8_t> green(16, 0);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
  TextureHandle first, second, third;
  px = canvas_->render(white, [&](Painter& p, UiRect) {
    first = p.find_texture("four");
    second = p.texture("four", 2, 2, green);
    p.image(second, {650, 100, 750, 200});
  });
  EXPECT_TRUE(near(pixel_at(px, 652, 102), {0, 255, 0, 255}));
  px = canvas_->render(white, [&](Painter& p, UiRect) {
    third = p.texture("four", 1, 1, black);
    p.image(third, {650, 100, 750, 200});
  });
  EXPECT_TRUE(near(pixel_at(px, 700, 150), {0, 0, 0, 255}));
  EXPECT_TRUE(first.valid());
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(third.id, first.id);
  EXPECT_EQ(third.width, 1u);
}

// The window's painter, told the colour the window is cleared to, draws a
// fill over that colour only where it reaches off it: the screen shows
// exactly what drawing every fill shows. The window as it paints its
// panels, and shapes that leave edges near pixel centres, clips, text and
// translucent colours between fills of one colour.
TEST_F(CanvasRender, FillsOverTheirOwnColourLeaveTheSamePixels) {
  auto same = [&](Rgba bg, const std::function<void(Painter&, UiRect)>& paint) {
    const Pixels on_ground = canvas_->render(bg, paint, true);
    const Pixels all = canvas_->render(bg, paint, false);
    int differing = 0;
    for (size_t i = 0; i < all.rgba.size(); ++i) differing += on_ground.rgba[i] != all.rgba[i];
    return differing;
  };
  for (bool dark : {false, true}) {
    app.dark = dark;
    const ThemePalette pal = theme_palette(dark);
    EXPECT_EQ(same(pal.bg,
                   [&](Painter& p, UiRect area) {
                     // The window, its top row with a rule on its edge, the
                     // central panel and the canvas in it.
                     p.fill_rect(area, pal.bg);
                     p.fill_rect({area.left, area.top, area.right, 88}, pal.surface);
                     p.line({area.left, 88}, {area.right, 88}, 1.0f, pal.border);
                     const UiRect central{area.left, 88, area.right, area.bottom - 31};
                     p.fill_rect(central, pal.bg);
                     PointerFrame no_pointer;
                     draw_main_view(app, p, central, layers, no_pointer);
                   }),
              0)
        << (dark ? "dark" : "light");
  }
  // Each a shape on grey, then a grey fill over part of it and most of the
  // window: the part over the shape must be drawn.
  const Rgba grey{200, 200, 200, 255}, ink{20, 30, 40, 255};
  const auto below = [](float y) { return UiRect{0, y, 2000, 2000}; };
  const std::vector<std::pair<const char*, std::function<void(Painter&)>>> shapes = {
      {"edges at, near and between pixel centres",
       [&](Painter& p) {
         const float offsets[] = {0.0f, 0.25f, 0.49f, 0.5f, 0.51f, 0.75f, 0.999f};
         for (size_t i = 0; i < std::size(offsets); ++i) {
           const float x = 50.0f + 60.0f * static_cast<float>(i), y = 20.0f + 40.0f * static_cast<float>(i);
           p.fill_rect({x / kGuiZoom, y / kGuiZoom, (x + 30.0f + offsets[i]) / kGuiZoom, (y + 30.0f) / kGuiZoom}, ink);
           p.fill_rect(below((y + 15.0f + offsets[i]) / kGuiZoom), grey);
         }
       }},
      {"a line",
       [&](Painter& p) {
         p.line({10, 200}, {900, 200}, 1.5f, ink);
         p.fill_rect(below(200.3f), grey);
       }},
      {"text",
       [&](Painter& p) {
         p.text({100, 200}, "Marker 1", 14.0f, FontFace::Inter, ink);
         p.fill_rect(below(206), grey);
       }},
      {"a translucent fill",
       [&](Painter& p) {
         p.fill_rect({100, 180, 300, 240}, {0, 0, 0, 120});
         p.fill_rect(below(210.5f), grey);
       }},
      {"a fill given right to left",
       [&](Painter& p) {
         p.fill_rect({300, 180, 100, 240}, ink);
         p.fill_rect(below(210), grey);
       }},
      {"a clip with edges between pixels",
       [&](Painter& p) {
         p.push_clip({40.3f, 150.7f, 300.6f, 250.2f});
         p.fill_rect({0, 100, 500, 300}, ink);
         p.fill_rect({0, 200.4f, 500, 300}, grey);
         p.pop_clip();
         p.fill_rect(below(220), grey);
       }},
  };
  for (const auto& [what, shape] : shapes) {
    EXPECT_EQ(same(grey,
                   [&](Painter& p, UiRect area) {
                     p.fill_rect(area, grey);
                     shape(p);
                   }),
              0)
        << what;
  }
}

// A 1 kHz sine at 44.1 kHz in the Spectrum view: the brightest row of the
// picture lies where 1 kHz falls on the lanes' linear scale from 0 Hz at the
// bottom to 22,050 Hz at the top.
TEST_F(CanvasRender, SpectrogramShowsASineAtItsFrequency) {
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  doc->channels.assign(1, std::vector<float>(44'100));
  for (size_t s = 0; s < 44'100; ++s) {
    doc->channels.write(0)[s] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * s / 44'100.0));
  }
  app.doc = doc;
  app.view_start = 0;
  app.view_len = 44'100;
  app.selection.reset();
  app.display = DisplayMode::Spectrum;
  WindowCanvasLayers window;
  Pixels px = canvas_->render(app, window);

  const UiRect area{0, 0, kWidth / kGuiZoom, kHeight / kGuiZoom};
  const UiRect lanes = canvas_layout(area, false, false, DisplayMode::Spectrum).lanes;
  const float want = (lanes.bottom - 1000.0f / 22050.0f * lanes.height()) * kGuiZoom;
  // Brightness of each screen row, summed over columns across the lanes.
  int best_row = -1;
  long best = -1;
  for (int y = static_cast<int>(lanes.top * kGuiZoom) + 1; y < static_cast<int>(lanes.bottom * kGuiZoom) - 1; ++y) {
    long sum = 0;
    for (int x = static_cast<int>(lanes.left * kGuiZoom) + 2; x < static_cast<int>(lanes.right * kGuiZoom) - 2; ++x) {
      const Rgba c = px.at(x, y);
      sum += c.r + c.g + c.b;
    }
    if (sum > best) {
      best = sum;
      best_row = y;
    }
  }
  EXPECT_NEAR(best_row + 0.5f, want, 1.0f);
  // Far from the tone the picture is dark (between two lines of the beat
  // grid, which lie an eighth of the lanes apart here).
  const float quiet_x = lanes.left + lanes.width() * 9 / 16;
  const Rgba quiet = px.at(static_cast<int>(quiet_x * kGuiZoom), static_cast<int>(lanes.top * kGuiZoom) + 5);
  EXPECT_LT(quiet.r + quiet.g + quiet.b, 60);
}

// Premultiplied `src` laid over the opaque `dst`.
Rgba over(Rgba src, Rgba dst) {
  const float keep = 1.0f - src.a / 255.0f;
  return {colour_byte(src.r + dst.r * keep), colour_byte(src.g + dst.g * keep), colour_byte(src.b + dst.b * keep),
          255};
}

// Loops, a region, tempo markers and the downbeat over the waveform, in
// both themes and every time format. Sample s lies at x = 58 + s × 0.00906.
TEST_F(CanvasRender, MarksInBothThemesAndEveryTimeFormat) {
  Marker region;
  region.pos = 20'000;  // x 239.2 .. 420.4
  region.end = 40'000;
  region.name = "Verse";
  Marker hit;
  hit.pos = 5'000;
  hit.name = "Hit";
  hit.bpm = 100.0f;
  hit.beats_per_bar = 3;
  Marker tempo;
  tempo.pos = 85'000;  // x 828.1
  tempo.bpm = 140.0f;
  app.doc->markers = {hit, region, tempo};
  app.doc->loops = {{60'000, 80'000}};  // x 601.6 .. 782.8
  app.doc->downbeat = 10'000;
  app.show_regions = true;
  app.selection.reset();
  const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
  const std::pair<TimeFormat, const char*> formats[] = {
      {TimeFormat::Seconds, "seconds"}, {TimeFormat::Samples, "samples"}, {TimeFormat::Bars, "bars"}};
  for (bool dark : {false, true}) {
    app.dark = dark;
    const ThemePalette pal = theme_palette(dark);
    std::vector<std::vector<Rgba>> ruler_rows;
    for (const auto& [format, name] : formats) {
      app.time_fmt = format;
      Pixels px = canvas_->render(app, layers);
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + name);
      // The region's band over its own fill, between two grid lines.
      const Rgba under = over(scale_colour(pal.accent, 0.1f), pal.bg);
      EXPECT_TRUE(near(pixel_at(px, 330, 24), over(scale_colour(pal.accent, 0.85f), under)));
      // The current loop's band in the ruler, and a tempo marker's dot.
      EXPECT_TRUE(near(pixel_at(px, 700, 20), over(scale_colour(pal.danger, 0.7f), pal.surface)));
      EXPECT_TRUE(near(pixel_at(px, 828.1f, 28), pal.accent));
      std::vector<Rgba> row;
      for (float x = 60; x < 960; x += 0.5f) row.push_back(pixel_at(px, x, 9));
      ruler_rows.push_back(std::move(row));
      if (dir && *dir) {
        testing::write_png(std::string(dir) + "/canvas-marks-" + name + (dark ? "-dark" : "-light") + ".png", px);
      }
    }
    // Each format labels the ruler its own way.
    EXPECT_NE(ruler_rows[0], ruler_rows[1]);
    EXPECT_NE(ruler_rows[1], ruler_rows[2]);
    EXPECT_NE(ruler_rows[0], ruler_rows[2]);
  }
}

}  // namespace
}  // namespace korvane
