/*
 * Checks the spectrum_palette tables: single entries of several gradients at chosen indices, and,
 * for gradient values 0 through 7, the first entry and that every entry's alpha is 255.
 */
#include "spectrum/spectrum_palette.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Each case names a gradient, an index into its palette and the exact colour expected there;
// Steps12dB at 204 and 205 checks both sides of a change.
TEST(SpectrumPalette, KnownEntries) {
  struct Case {
    SpecGradient g;
    size_t index;
    Rgba want;
  };
  const Case cases[] = {
      {SpecGradient::VioletHeat, 0, {0, 0, 0, 255}},
      {SpecGradient::VioletHeat, 1023, {255, 255, 255, 255}},
      {SpecGradient::Steps12dB, 204, {0, 0, 0, 255}},
      {SpecGradient::Steps12dB, 205, {17, 25, 51, 255}},
      {SpecGradient::Steps12dB, 1023, {85, 127, 255, 255}},
      {SpecGradient::Glacier, 0, {4, 8, 20, 255}},
      {SpecGradient::Glacier, 1023, {240, 252, 255, 255}},
      {SpecGradient::Temperature, 1023, {230, 30, 20, 255}},
      // Between Charcoal's first two stops: t = 256 / 1023 gives f = 0.5005.
      {SpecGradient::Charcoal, 256, {50, 50, 56, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.g) << " at " << c.index);
    EXPECT_EQ(spectrum_palette(c.g)[c.index], c.want);
  }
}

TEST(SpectrumPalette, EveryGradientIsOpaqueAndStartsAtItsFirstStop) {
  // Listed in enum order, since the loop casts 0 through 7 to SpecGradient and indexes this array
  // by the same number.
  const Rgba first[] = {{0, 0, 0, 255}, {0, 0, 0, 255},  {10, 10, 12, 255}, {8, 4, 4, 255},
                        {0, 0, 0, 255}, {4, 8, 20, 255}, {10, 10, 90, 255}, {0, 6, 0, 255}};
  for (uint8_t g = 0; g < 8; ++g) {
    const SpectrumPalette p = spectrum_palette(static_cast<SpecGradient>(g));
    EXPECT_EQ(p[0], first[g]) << int(g);
    // ASSERT ends the whole test at the first entry that is not opaque, rather than reporting
    // every entry of the table.
    for (const Rgba& c : p) ASSERT_EQ(c.a, 255) << int(g);
  }
}

}  // namespace
}  // namespace korvane
