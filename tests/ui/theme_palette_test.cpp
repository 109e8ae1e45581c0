/*
 * Pins both palettes to fixed colours and checks the helpers built on them: hover_fill, faded and
 * scale_colour. The last two scale every channel, alpha included, and round the products.
 */
#include "ui/theme_palette.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ThemePalette, LightAndDarkValues) {
  ThemePalette light = theme_palette(false);
  ThemePalette dark = theme_palette(true);
  EXPECT_EQ(light.bg, (Rgba{0xF6, 0xF7, 0xF9, 255}));
  EXPECT_EQ(dark.bg, (Rgba{0x1B, 0x1F, 0x27, 255}));
  EXPECT_EQ(light.accent, (Rgba{0xD9, 0x62, 0x2B, 255}));
  EXPECT_EQ(dark.accent, (Rgba{0xFF, 0x8A, 0x4C, 255}));
  EXPECT_EQ(light.text_faint, (Rgba{0x9A, 0xA3, 0xB5, 255}));
  EXPECT_EQ(dark.danger, (Rgba{0xEF, 0x4F, 0x5B, 255}));
  EXPECT_EQ(dark.tint, (Rgba{0x22, 0x27, 0x32, 255}));
  // Every colour of both themes is opaque, and no colour is shared by
  // accident between the themes.
  const Rgba ThemePalette::*fields[] = {&ThemePalette::bg,     &ThemePalette::surface,    &ThemePalette::control,
                                        &ThemePalette::text,   &ThemePalette::text_dim,   &ThemePalette::border,
                                        &ThemePalette::accent, &ThemePalette::accent_soft, &ThemePalette::text_faint,
                                        &ThemePalette::tint,   &ThemePalette::danger};
  // The member list is written out by hand, so a field added to ThemePalette goes unchecked until
  // it is listed here.
  for (auto f : fields) {
    EXPECT_EQ((light.*f).a, 255);
    EXPECT_EQ((dark.*f).a, 255);
    EXPECT_NE(light.*f, dark.*f);
  }
}

TEST(ThemePalette, HoverFill) {
  EXPECT_EQ(hover_fill(theme_palette(false)), (Rgba{239, 240, 241, 255}));
  EXPECT_EQ(hover_fill(theme_palette(true)), (Rgba{46, 51, 62, 255}));
}

TEST(ThemePalette, FadedKeepsPremultipliedAlpha) {
  // 0xD9 × 0.6 = 130.2, 0x62 × 0.6 = 58.8, 0x2B × 0.6 = 25.8, 255 × 0.6 = 153.
  EXPECT_EQ(faded(theme_palette(false).accent, 0.6f), (Rgba{130, 59, 26, 153}));
  // 0xFF8A4C × 0.7 gives 178.5, 96.6 and 53.2, with alpha 178.5, so halves round up to 179.
  EXPECT_EQ(faded(theme_palette(true).accent, 0.7f), (Rgba{179, 97, 53, 179}));
}

TEST(Colour, ScaleRoundsAndClamps) {
  // 10 × 0.25 = 2.5 rounds up to 3, and 255 × 0.25 = 63.75 rounds to 64. The next two lines show
  // that results above 255 clamp to 255 and negatives clamp to 0.
  EXPECT_EQ(scale_colour({10, 11, 255, 255}, 0.25f), (Rgba{3, 3, 64, 64}));
  EXPECT_EQ(scale_colour({200, 200, 200, 200}, 2.0f), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(scale_colour({200, 200, 200, 200}, -1.0f), (Rgba{0, 0, 0, 0}));
}

}  // namespace
}  // namespace korvane
