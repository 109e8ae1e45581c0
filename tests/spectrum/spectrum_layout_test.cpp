#include "spectrum/spectrum_layout.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(SpectrumLayout, ImageSizeFollowsThePixelsWithinItsLimits) {
  struct Case {
    uint64_t width, height;
    bool draft;
    SpectrumImageSize want;
  };
  const Case cases[] = {
      {3000, 400, false, {3000, 400}}, {9000, 400, false, {4096, 400}}, {4500, 400, true, {2250, 400}},
      {9001, 400, true, {4096, 400}},  {31, 10, true, {16, 16}},        {800, 1401, false, {800, 1400}},
      {0, 0, false, {16, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.draft ? " draft" : ""));
    EXPECT_EQ(spectrum_image_size(c.width, c.height, c.draft), c.want);
  }
}

TEST(SpectrumLayout, FftSizeIsTwiceTheBandsAsAPowerOfTwoWithinLimits) {
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 256},     {32, 256},     {129, 512},       {1024, 2048},
                                                 {1025, 4096}, {8192, 16384}, {100'000, 16384}, {UINT64_MAX, 16384}};
  for (auto [bands, n] : cases) EXPECT_EQ(spectrum_fft_size(bands), n) << bands << " bands";
}

TEST(SpectrumLayout, ColumnRangesHaveEvenChunks) {
  auto ranges = spectrum_column_ranges(1100, 8);
  ASSERT_EQ(ranges.size(), 8u);
  for (size_t k = 0; k + 1 < ranges.size(); ++k) {
    EXPECT_EQ(ranges[k], (ColumnRange{k * 138, (k + 1) * 138}));
  }
  EXPECT_EQ(ranges.back(), (ColumnRange{966, 1100}));

  // ceil(17 / 8) = 3 is odd, so the chunk is 4 and only five ranges are needed.
  ranges = spectrum_column_ranges(17, 8);
  ASSERT_EQ(ranges.size(), 5u);
  EXPECT_EQ(ranges.back(), (ColumnRange{16, 17}));

  // One worker takes every column; tiny images still get chunks of two.
  EXPECT_EQ(spectrum_column_ranges(1101, 1), (std::vector<ColumnRange>{{0, 1101}}));
  EXPECT_EQ(spectrum_column_ranges(3, 8), (std::vector<ColumnRange>{{0, 2}, {2, 3}}));
}

TEST(SpectrumLayout, LinearBandsSpanWholeBins) {
  // 8,000 Hz, N 256: 31.25 Hz bins; 32 rows of 125 Hz are four bins each.
  const auto bands = spectrum_bands(32, 8000, 256, false);
  ASSERT_EQ(bands.size(), 32u);
  EXPECT_EQ(bands[0], (SpectrumBand{0, 4, -1.0f}));
  EXPECT_EQ(bands[10], (SpectrumBand{40, 44, -1.0f}));
  // The top row stops at the last bin below half the transform.
  EXPECT_EQ(bands[31], (SpectrumBand{124, 127, -1.0f}));
}

TEST(SpectrumLayout, RowsNarrowerThanABinInterpolate) {
  // 512 rows over 128 bins: a quarter of a bin each.
  const auto bands = spectrum_bands(512, 8000, 256, false);
  EXPECT_EQ(bands[0], (SpectrumBand{0, 1, 0.125f}));
  EXPECT_EQ(bands[5], (SpectrumBand{1, 2, 0.375f}));
  // At the top both ends clamp to the last bin.
  EXPECT_EQ(bands[511], (SpectrumBand{127, 127, 0.0f}));
}

TEST(SpectrumLayout, NaturalScaleSpacesRowsByRatioFrom20Hz) {
  // 44,100 Hz, N 2048: 21.53 Hz bins. The lowest rows lie inside the first
  // bins and interpolate; the highest span many bins.
  const auto bands = spectrum_bands(400, 44'100, 2048, true);
  EXPECT_GE(bands[0].w, 0.0f);
  EXPECT_EQ(bands[0].lo_bin, 0u);
  EXPECT_LT(bands[399].w, 0.0f);
  EXPECT_EQ(bands[399].hi_bin, 1023u);
  for (size_t r = 1; r < bands.size(); ++r) EXPECT_GE(bands[r].lo_bin, bands[r - 1].lo_bin) << r;
}

TEST(SpectrumLayout, ImpossibleRateStaysWithinTheBins) {
  for (bool natural : {false, true}) {
    for (const SpectrumBand& b : spectrum_bands(20, 0, 256, natural)) {
      EXPECT_LE(b.lo_bin, 127u);
      EXPECT_LE(b.hi_bin, 127u);
    }
  }
}

TEST(SpectrumLayout, HannWindowIsPeriodic) {
  const auto w = hann_window(8);
  ASSERT_EQ(w.size(), 8u);
  EXPECT_FLOAT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[2], 0.5f);
  EXPECT_FLOAT_EQ(w[4], 1.0f);
  EXPECT_FLOAT_EQ(w[6], 0.5f);
}

}  // namespace
}  // namespace korvane
