#include "bpm/tempo_detect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "doc/buffer_ops.h"
#include "test_signals.h"

namespace korvane {
namespace {

using test_signals::click_train;
using test_signals::drum_loop;

constexpr uint32_t kRate = 44100;

TEST(DetectBpm, HopLength) {
  struct Case {
    uint32_t rate;
    uint64_t hop;
  };
  for (Case c : {Case{44100, 110}, Case{48000, 120}, Case{12800, 32}, Case{8000, 32}})
    EXPECT_EQ(tempo_hop_length(c.rate), c.hop) << c.rate;
}

TEST(DetectBpm, TooShortSilentOrWithoutRateGivesNone) {
  EXPECT_EQ(detect_bpm(click_train(120, kRate, 2 * kRate - 1), kRate).kind, TempoKind::None);
  EXPECT_EQ(detect_bpm(std::vector<float>(10 * kRate, 0.0f), kRate).kind, TempoKind::None);
  EXPECT_EQ(detect_bpm(click_train(120, kRate, 10 * kRate), 0).kind, TempoKind::None);
  EXPECT_EQ(detect_bpm({}, kRate).kind, TempoKind::None);
}

TEST(DetectBpm, ExactlyTwoSecondsIsAnalysed) {
  const DetectedTempo t = detect_bpm(click_train(120, kRate, 2 * kRate), kRate);
  EXPECT_NE(t.kind, TempoKind::None);
}

TEST(DetectBpm, ClickTrains) {
  // 7.3 s holds no whole number of beats near these tempi, so the scan
  // itself is what is measured.
  for (double bpm : {84.0, 96.0, 110.0, 120.0, 133.0, 150.0, 172.0}) {
    const DetectedTempo t = detect_bpm(click_train(bpm, kRate, 7.3 * kRate), kRate);
    EXPECT_EQ(t.kind, TempoKind::BestScore) << bpm;
    EXPECT_NEAR(t.bpm, bpm, 0.25) << bpm;
    EXPECT_GT(t.confidence, 0.0f);
    EXPECT_LE(t.confidence, 1.0f);
  }
}

TEST(DetectBpm, ClickTrainsOfWholeBeatsComeOutExact) {
  // 32 beats fill the input exactly: the tempo that loops is reported.
  for (double bpm : {90.0, 120.0, 140.0, 175.0}) {
    const std::vector<float> x = click_train(bpm, kRate, test_signals::beat_sample(32, bpm, kRate));
    const DetectedTempo t = detect_bpm(x, kRate);
    EXPECT_EQ(t.kind, TempoKind::WholeBeats) << bpm;
    EXPECT_NEAR(t.bpm, bpm, 0.01) << bpm;
  }
}

TEST(DetectBpm, EightSecondLoopIsExactly120) {
  const ChannelBuffers loop = drum_loop(120.0, kRate, 4);
  ASSERT_EQ(loop[0].size(), 8u * kRate);
  const DetectedTempo t = detect_bpm(mix_to_mono(loop), kRate);
  EXPECT_EQ(t.kind, TempoKind::WholeBeats);
  EXPECT_EQ(t.bpm, 120.0f);
}

TEST(DetectBpm, SlowTempoIsDoubledIntoRange) {
  // 60 BPM lies below the range: its double is the only candidate.
  const DetectedTempo t = detect_bpm(click_train(60.0, kRate, 9.1 * kRate), kRate);
  ASSERT_NE(t.kind, TempoKind::None);
  EXPECT_NEAR(t.bpm, 120.0f, 0.25f);
}

TEST(DetectBpm, StaysInRangeOnNoise) {
  test_signals::Noise noise(7);
  std::vector<float> x(6 * kRate);
  for (float& v : x) v = 0.3f * noise.next();
  const DetectedTempo t = detect_bpm(x, kRate);
  if (t.kind != TempoKind::None) {
    EXPECT_GE(t.bpm, 80.0f);
    EXPECT_LE(t.bpm, 180.0f);
  }
}

TEST(DetectBpm, LongInputIsAnalysedOverItsFirstTwoMinutes) {
  // Clicks for the first two minutes, silence after: only the clicks are
  // analysed. Ten minutes hold no whole-beat tempo in range.
  std::vector<float> x = click_train(125.0, kRate, 120 * kRate);
  x.resize(600 * kRate, 0.0f);
  const DetectedTempo t = detect_bpm(x, kRate);
  EXPECT_EQ(t.kind, TempoKind::BestScore);
  EXPECT_NEAR(t.bpm, 125.0f, 0.3f);
}

TEST(DetectBpm, RunsConcurrentlyFromSeveralThreads) {
  const std::vector<float> x = mix_to_mono(drum_loop(128.0, kRate, 4));
  const DetectedTempo expected = detect_bpm(x, kRate);
  std::vector<DetectedTempo> got(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = detect_bpm(x, kRate); });
  for (auto& th : threads) th.join();
  for (const DetectedTempo& t : got) {
    EXPECT_EQ(t.kind, expected.kind);
    EXPECT_EQ(t.bpm, expected.bpm);
    EXPECT_EQ(t.confidence, expected.confidence);
  }
}

TEST(ScoreTempoLag, HarmonicWeights) {
  // a is 1 at the lag itself and 0 at its multiples, so the score is
  // 1 / weight; fewer frames leave out the higher multiples.
  std::vector<float> a(100, 0.0f);
  a[10] = 1.0f;
  struct Case {
    uint64_t frames;
    float score;  // 1 / weight
  };
  for (Case c : {Case{30, 1.0f}, Case{40, 1.0f / 1.7071068f}, Case{60, 1.0f / 2.2844572f},
                 Case{80, 1.0f / 2.7844572f}, Case{1000, 1.0f / 2.7844572f}})
    EXPECT_FLOAT_EQ(score_tempo_lag(a, 10.0f, c.frames), c.score) << c.frames;
}

TEST(ScoreTempoLag, OutOfReachLagsScoreZero) {
  std::vector<float> a(50, 1.0f);
  EXPECT_EQ(score_tempo_lag(a, 49.0f, 1000), 0.0f);  // not below N - 1
  EXPECT_GT(score_tempo_lag(a, 48.5f, 1000), 0.0f);
  EXPECT_EQ(score_tempo_lag(a, 10.5f, 20), 0.0f);  // beyond half the frames
  EXPECT_EQ(score_tempo_lag(a, 10.0f, 20), 1.0f);
  EXPECT_EQ(score_tempo_lag(a, -1.0f, 1000), 0.0f);
  EXPECT_EQ(score_tempo_lag(a, std::nanf(""), 1000), 0.0f);
  EXPECT_EQ(score_tempo_lag({}, 1.0f, 1000), 0.0f);
}

TEST(ScoreTempoLag, InterpolatesBetweenLags) {
  std::vector<float> a(100, 0.0f);
  a[10] = 1.0f;  // 2x, 3x, 4x fall on zeros
  EXPECT_FLOAT_EQ(score_tempo_lag(a, 10.25f, 1000), 0.75f / 2.7844572f);
  EXPECT_FLOAT_EQ(score_tempo_lag(a, 9.5f, 1000), 0.5f / 2.7844572f);
}

}  // namespace
}  // namespace korvane
