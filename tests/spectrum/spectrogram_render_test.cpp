#include "spectrum/spectrogram_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "doc/thread_pool.h"

namespace korvane {
namespace {

using Mix = std::shared_ptr<std::vector<float>>;

// Samples of sines made in double precision; bin k of an N-point transform
// at `rate` is k × rate / N Hz.
Mix sine(uint32_t rate, double hz, double amplitude, size_t length) {
  auto m = std::make_shared<std::vector<float>>(length);
  for (size_t i = 0; i < length; ++i) {
    (*m)[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
  }
  return m;
}

// A palette whose entry i shows i, so that a pixel tells its level's index.
SpectrumPalette index_palette() {
  SpectrumPalette p;
  for (size_t i = 0; i < p.size(); ++i) p[i] = {static_cast<uint8_t>(i & 0xff), static_cast<uint8_t>(i >> 8), 0, 255};
  return p;
}
size_t index_of(Rgba c) { return c.r | (size_t{c.g} << 8); }

SpectrogramImage render(const SpectrogramRequest& rq, unsigned threads, bool show_index = true) {
  SpectrogramSetup setup = spectrogram_setup(rq);
  if (show_index) setup.palette = index_palette();
  ThreadPool pool(threads);
  return render_spectrogram(setup, pool);
}

Rgba pixel(const SpectrogramImage& im, uint64_t column, uint64_t row) { return im.pixels[row * im.width + column]; }

// 8,000 Hz, 128 bands: N 256, bins of 31.25 Hz; 32 rows of four bins each.
SpectrogramRequest eight_khz(Mix mix, uint64_t columns) {
  SpectrogramRequest rq;
  rq.mono = std::move(mix);
  rq.rate = 8000;
  rq.view_start = 1000;
  rq.view_end = 7000;
  rq.size = {columns, 32};
  rq.bands = 128;
  return rq;
}

TEST(SpectrogramRender, SineOnABinShowsItsLevelInItsRow) {
  // Bin 42 (1312.5 Hz) lies in row 10 (bins 40 ..= 44), image row 31 − 10.
  // Amplitude 0.5 is −6.02 dB: (120 − 6.02) / 120 × 1023 = 971.6; 6 dB more
  // with `enhanced`; the natural weight of row 10 is sqrt(1250 / 1000), +0.97 dB.
  struct Case {
    bool enhanced, weight;
    size_t want;
  };
  for (const Case& k : {Case{false, false, 971}, Case{true, false, 1022}, Case{false, true, 979}}) {
    SpectrogramRequest rq = eight_khz(sine(8000, 1312.5, 0.5, 8000), 40);
    rq.enhanced = k.enhanced;
    rq.natural_weight = k.weight;
    const SpectrogramImage im = render(rq, 3);
    for (uint64_t c = 0; c < im.width; ++c) {
      SCOPED_TRACE(testing::Message() << "column " << c << (k.enhanced ? " enhanced" : "")
                                      << (k.weight ? " weighted" : ""));
      EXPECT_EQ(index_of(pixel(im, c, 21)), k.want);
      EXPECT_LT(index_of(pixel(im, c, 20)), 100u);
      EXPECT_LT(index_of(pixel(im, c, 22)), 100u);
    }
  }
}

TEST(SpectrogramRender, EachColumnOfAPairShowsItsOwnFrame) {
  // Blocks of 375 samples, one per column, alternate between bin 22 (row 5)
  // and bin 62 (row 15); every frame lies inside its column's block.
  auto mix = std::make_shared<std::vector<float>>(8000);
  for (size_t i = 0; i < mix->size(); ++i) {
    const bool even_block = (static_cast<int64_t>(i) - 1000) / 375 % 2 == 0;
    const double hz = even_block ? 22 * 31.25 : 62 * 31.25;
    (*mix)[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 8000));
  }
  const SpectrogramImage im = render(eight_khz(mix, 16), 2);
  for (uint64_t c = 0; c < 16; ++c) {
    SCOPED_TRACE(testing::Message() << "column " << c);
    const uint64_t bright = c % 2 == 0 ? 5 : 15;
    const uint64_t dark = c % 2 == 0 ? 15 : 5;
    EXPECT_GT(index_of(pixel(im, c, 31 - bright)), 900u);
    EXPECT_LT(index_of(pixel(im, c, 31 - dark)), 100u);
  }
}

TEST(SpectrogramRender, ImageDoesNotDependOnTheWorkerCount) {
  // An odd column count, so the last range holds a lone column.
  auto mix = std::make_shared<std::vector<float>>(44'100);
  uint32_t lcg = 7;
  for (size_t i = 0; i < mix->size(); ++i) {
    lcg = lcg * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 44'100;
    (*mix)[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * (200 + 4000 * t) * t) +
                                   0.01 * (static_cast<double>(lcg >> 8) / 16777216.0 - 0.5));
  }
  SpectrogramRequest rq;
  rq.mono = mix;
  rq.view_start = 0;
  rq.view_end = 44'100;
  rq.size = {1101, 64};
  rq.bands = 1024;
  rq.natural_scale = true;
  rq.natural_weight = true;
  const SpectrogramImage one = render(rq, 1, false);
  for (unsigned p : {2u, 3u, 8u}) {
    const SpectrogramImage more = render(rq, p, false);
    EXPECT_TRUE(more.pixels == one.pixels) << p << " workers";
  }
  // The image is the workers' column lists laid out row by row.
  const SpectrogramSetup setup = spectrogram_setup(rq);
  const ColumnPixels cols = render_spectrogram_columns(setup.job({0, 1101}));
  EXPECT_EQ(cols.first_column, 0u);
  ASSERT_EQ(cols.pixels.size(), one.pixels.size());
  for (uint64_t c = 0; c < 1101; c += 100) {
    for (uint64_t r = 0; r < 64; ++r) ASSERT_EQ(pixel(one, c, r), cols.pixels[c * 64 + r]) << c << ", " << r;
  }
}

TEST(SpectrogramRender, WorkersThatCannotStartLeaveTheirRangesToTheCaller) {
  SpectrogramRequest rq = eight_khz(sine(8000, 1312.5, 0.5, 8000), 101);
  const SpectrogramImage want = render(rq, 1);
  ThreadPool refusing(
      8, [](std::function<void()>) -> std::thread { throw std::system_error(EAGAIN, std::generic_category()); });
  SpectrogramSetup setup = spectrogram_setup(rq);
  setup.palette = index_palette();
  EXPECT_TRUE(render_spectrogram(setup, refusing).pixels == want.pixels);
}

TEST(SpectrogramRender, ReusedImageIsWrittenWhole) {
  SpectrogramRequest rq = eight_khz(sine(8000, 1312.5, 0.5, 8000), 101);
  ThreadPool pool(3);
  const SpectrogramImage fresh = render_spectrogram(rq, pool);
  SpectrogramImage kept{101, 32, std::vector<Rgba>(101 * 32, Rgba{1, 2, 3, 4})};
  render_spectrogram(spectrogram_setup(rq), pool, kept);
  EXPECT_TRUE(kept.pixels == fresh.pixels);
  rq.view_end = rq.view_start;  // nothing to show: black again
  render_spectrogram(spectrogram_setup(rq), pool, kept);
  EXPECT_TRUE(std::all_of(kept.pixels.begin(), kept.pixels.end(), [](Rgba c) { return c == kSpectrumBlack; }));
}

TEST(SpectrogramRender, SilenceAndFramesPastTheAudioShowTheFloorColour) {
  const Rgba floor{4, 8, 20, 255};  // Glacier's first colour
  const Rgba black{0, 0, 0, 255};
  struct Case {
    const char* name;
    Mix mix;
    uint64_t start, end;
    Rgba want;
  };
  const Case cases[] = {
      {"silence", std::make_shared<std::vector<float>>(8000, 0.0f), 1000, 7000, floor},
      {"past the end", sine(8000, 1000, 0.5, 8000), 100'000, 110'000, floor},
      {"from the start", std::make_shared<std::vector<float>>(8000, 0.0f), 0, 300, floor},
      {"zero span", sine(8000, 1000, 0.5, 8000), 4000, 4000, black},
      {"no audio", std::make_shared<std::vector<float>>(), 0, 8000, black},
  };
  for (const Case& c : cases) {
    SpectrogramRequest rq = eight_khz(c.mix, 16);
    rq.view_start = c.start;
    rq.view_end = c.end;
    rq.gradient = SpecGradient::Glacier;
    const SpectrogramImage im = render(rq, 2, false);
    ASSERT_EQ(im.pixels.size(), 16u * 32u) << c.name;
    for (const Rgba& p : im.pixels) ASSERT_EQ(p, c.want) << c.name;
  }
}

TEST(SpectrogramRender, NonFiniteSamplesShowTheFloor) {
  // Column 8's frame (centre 4250 of view [0, 8000) over 16 columns) holds
  // the bad sample; its pair, column 9, shares the transform. With 32 rows
  // a row takes the largest of its bins; with 400 it interpolates.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    for (uint64_t rows : {32u, 400u}) {
      SCOPED_TRACE(testing::Message() << bad << ", " << rows << " rows");
      Mix mix = sine(8000, 1312.5, 0.5, 8000);
      (*mix)[4250] = bad;
      SpectrogramRequest rq = eight_khz(mix, 16);
      rq.view_start = 0;
      rq.view_end = 8000;
      rq.size.rows = rows;
      const SpectrogramImage im = render(rq, 4);
      for (uint64_t r = 0; r < rows; ++r) {
        for (uint64_t c : {8u, 9u}) {
          const size_t index = index_of(pixel(im, c, r));
          // An infinite sample may leave an infinite magnitude: the top level.
          ASSERT_TRUE(index == 0 || (std::isinf(bad) && index == 1023)) << "column " << c << " row " << r;
        }
      }
      // Other columns still show the sine.
      uint64_t brightest = 0;
      for (uint64_t r = 0; r < rows; ++r) brightest = std::max<uint64_t>(brightest, index_of(pixel(im, 3, r)));
      EXPECT_GE(brightest, 960u);
    }
  }
}

}  // namespace
}  // namespace korvane
