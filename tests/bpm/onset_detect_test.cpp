#include "bpm/onset_detect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kBlock = 220;

// Silence of the given length with bursts of a 1 kHz tone, each 2 ms long,
// starting at the given samples.
ChannelBuffers bursts(uint64_t length, std::initializer_list<uint64_t> starts, int channels = 1) {
  std::vector<float> x(length, 0.0f);
  for (uint64_t at : starts)
    for (uint64_t i = 0; i < 88 && at + i < length; ++i) x[at + i] = 0.8f * std::sin(float(i) * 0.142476f);
  return ChannelBuffers(static_cast<size_t>(channels), x);
}

TEST(DetectOnsets, NothingToFind) {
  EXPECT_TRUE(detect_onsets({}, kRate, 1).empty());
  EXPECT_TRUE(detect_onsets({{}, {}}, kRate, 1).empty());
  EXPECT_TRUE(detect_onsets({std::vector<float>(44100, 0.0f)}, kRate, 1).empty());
  // Opposite channels cancel in the mono mix.
  std::vector<float> up(44100, 0.5f), down(44100, -0.5f);
  EXPECT_TRUE(detect_onsets({up, down}, kRate, 2).empty());
}

TEST(DetectOnsets, BlockLength) {
  struct Case {
    uint32_t rate;
    uint64_t block;
  };
  for (Case c : {Case{44100, 220}, Case{48000, 240}, Case{8000, 40}, Case{6400, 32}, Case{4000, 32}, Case{0, 32}})
    EXPECT_EQ(onset_block_length(c.rate), c.block) << c.rate;
}

TEST(DetectOnsets, FewerThanThreeBlocksGiveOnlyTheStart) {
  std::vector<float> x(300, 0.0f);
  x[250] = 0.9f;
  EXPECT_EQ(detect_onsets({x}, kRate, 2), (OnsetList{0}));
}

TEST(DetectOnsets, BurstMovesBackToWhereTheRiseBegan) {
  // Block 100 fires; it is louder than block 99, so the onset is block 99.
  for (uint8_t s = 0; s <= 2; ++s)
    EXPECT_EQ(detect_onsets(bursts(44100, {100 * kBlock}), kRate, s), (OnsetList{0, 99 * kBlock})) << int(s);
}

TEST(DetectOnsets, MinimumGapAfterTheStart) {
  // The start is an onset at block 0, so nothing fires before the gap.
  struct Case {
    uint8_t sensitivity;
    uint64_t gap_blocks;
  };
  for (Case c : {Case{0, 50}, Case{1, 24}, Case{2, 10}}) {
    EXPECT_EQ(detect_onsets(bursts(44100, {(c.gap_blocks - 1) * kBlock}), kRate, c.sensitivity), (OnsetList{0}))
        << int(c.sensitivity);
    EXPECT_EQ(detect_onsets(bursts(44100, {c.gap_blocks * kBlock}), kRate, c.sensitivity),
              (OnsetList{0, (c.gap_blocks - 1) * kBlock}))
        << int(c.sensitivity);
  }
}

TEST(DetectOnsets, TwoBurstsTwentyBlocksApart) {
  const uint64_t first = 60 * kBlock, second = 80 * kBlock;
  const ChannelBuffers x = bursts(44100, {first, second}, 2);
  EXPECT_EQ(detect_onsets(x, kRate, 2), (OnsetList{0, first - kBlock, second - kBlock}));
  EXPECT_EQ(detect_onsets(x, kRate, 1), (OnsetList{0, first - kBlock}));
  EXPECT_EQ(detect_onsets(x, kRate, 0), (OnsetList{0, first - kBlock}));
}

TEST(DetectOnsets, RiseFactorPerSensitivity) {
  // A steady level of 0.1 that doubles at block 100: a rise of 2.0 passes
  // the factors 1.25 and 1.6 but not 2.2.
  std::vector<float> x(44100, 0.1f);
  for (uint64_t i = 100 * kBlock; i < x.size(); ++i) x[i] = 0.2f;
  EXPECT_EQ(detect_onsets({x}, kRate, 0), (OnsetList{0}));
  EXPECT_EQ(detect_onsets({x}, kRate, 1), (OnsetList{0, 99 * kBlock}));
  EXPECT_EQ(detect_onsets({x}, kRate, 2), (OnsetList{0, 99 * kBlock}));
}

TEST(DetectOnsets, QuietRiseBelowTheAbsoluteFloorIsIgnored) {
  // A loud burst sets the peak; a tiny blip later rises from silence but
  // stays under 4 % of the peak.
  ChannelBuffers x = bursts(44100, {60 * kBlock});
  for (uint64_t i = 150 * kBlock; i < 151 * kBlock; ++i) x.write(0)[i] = 0.001f;
  EXPECT_EQ(detect_onsets(x, kRate, 2), (OnsetList{0, 59 * kBlock}));
}

TEST(DetectOnsets, BurstInTheLastShortBlockStaysInsideTheAudio) {
  const uint64_t n = 100 * kBlock + 7;  // the last block holds 7 samples
  std::vector<float> x(n, 0.0f);
  for (uint64_t i = 100 * kBlock; i < n; ++i) x[i] = 0.9f;
  const OnsetList onsets = detect_onsets({x}, kRate, 2);
  ASSERT_EQ(onsets, (OnsetList{0, 99 * kBlock}));
  EXPECT_LE(onsets.back(), n - 1);
}

TEST(DetectOnsets, NanSamplesDoNotHideOtherOnsets) {
  ChannelBuffers x = bursts(44100, {60 * kBlock, 120 * kBlock});
  x.write(0)[30 * kBlock] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(detect_onsets(x, kRate, 1), (OnsetList{0, 59 * kBlock, 119 * kBlock}));
}

TEST(TempoFromOnsets, MiddleIntervalFoldedIntoRange) {
  struct Case {
    double interval_seconds;
    float bpm;
  };
  for (Case c : {Case{0.5, 120.0f}, Case{0.8, 150.0f}, Case{0.3, 100.0f}, Case{1.5, 80.0f}, Case{0.25, 120.0f}}) {
    OnsetList onsets;
    for (int i = 0; i < 6; ++i) onsets.push_back(static_cast<uint64_t>(std::llround(i * c.interval_seconds * kRate)));
    EXPECT_EQ(tempo_from_onsets(onsets, kRate), c.bpm) << c.interval_seconds;
  }
}

TEST(TempoFromOnsets, UsesTheUpperMiddleIntervalAndNeedsFourOnsets) {
  // Intervals 22,050, 22,050, 44,100: sorted, the middle one (index 1) is 22,050.
  EXPECT_EQ(tempo_from_onsets({0, 22050, 44100, 88200}, kRate), 120.0f);
  // Four intervals 11,025 x2 and 33,075 x2: index 2 is 33,075, 80 BPM.
  EXPECT_EQ(tempo_from_onsets({0, 11025, 22050, 55125, 88200}, kRate), 80.0f);
  EXPECT_EQ(tempo_from_onsets({0, 22050, 44100}, kRate), std::nullopt);
  // A rate of 0 would never double into the range.
  EXPECT_EQ(tempo_from_onsets({0, 10, 20, 30}, 0), std::nullopt);
}

}  // namespace
}  // namespace korvane
