/*
 * Checks disinterleave, which cuts each document's signal at its upward zero crossings and
 * alternates the kept document's pieces with the recording's, then appends whatever remains of the
 * longer list. The woven result keeps the kept document's title and rate, drops markers and loops,
 * and stamps a revision. A mono recording goes onto every kept channel, a recording at another
 * rate is resampled first, and an empty recording gives no result.
 */
#include "disinterleave/disinterleave.h"

#include <gtest/gtest.h>

#include "doc/buffer_ops.h"

namespace korvane {
namespace {

SampleDoc doc_of(ChannelBuffers channels, uint32_t rate = 44100) {
  SampleDoc d = new_sample_doc();
  d.channels = std::move(channels);
  d.rate = rate;
  return d;
}

TEST(Disinterleave, SplitsAtUpwardCrossings) {
  struct Case {
    std::vector<float> signal;
    SegmentList want;
  };
  const Case cases[] = {
      {{}, {}},
      {{0.5f, 0.2f, 0.1f}, {{0, 3}}},               // never negative
      {{0.5f, -0.2f, -0.1f}, {{0, 3}}},             // never back up
      {{-1.0f, 0.0f, 1.0f, -1.0f, 2.0f}, {{0, 1}, {1, 4}, {4, 5}}},
      {{0.3f, -0.3f, 0.3f}, {{0, 2}, {2, 3}}},
  };
  // A split falls wherever a sample at or above zero follows a negative one. In {-1, 0, 1, -1, 2}
  // that happens at 1 and at 4, giving the pieces [0, 1), [1, 4) and [4, 5).
  for (const Case& c : cases) EXPECT_EQ(split_at_zero_crossings(c.signal), c.want);
}

TEST(Disinterleave, AlternatesPiecesThenTheRestOfTheLongerList) {
  // K of 3 pieces (values 1, 2, 3 before each dip), N of 5 (10 .. 50).
  std::vector<float> k, n;
  for (float v : {1.0f, 2.0f, 3.0f}) k.insert(k.end(), {v, v, -1.0f});
  for (float v : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f}) n.insert(n.end(), {v, v, -1.0f});
  SampleDoc kept = doc_of({k});
  kept.title = "Kept";
  kept.markers.push_back(Marker{});
  kept.loops.push_back({0, 3});
  const auto woven = disinterleave(kept, doc_of({n}));
  ASSERT_TRUE(woven);
  // The first piece ends before the first upward crossing (after the dip).
  const std::vector<float> want = {1, 1, -1, 10, 10, -1, 2, 2, -1, 20, 20, -1, 3, 3, -1, 30, 30, -1,
                                   40, 40, -1, 50, 50, -1};
  EXPECT_EQ(woven->channels, ChannelBuffers{want});
  EXPECT_EQ(woven->title, "Kept");
  EXPECT_TRUE(woven->markers.empty());
  EXPECT_TRUE(woven->loops.empty());
  EXPECT_NE(woven->revision, 0u);
}

TEST(Disinterleave, StereoKeptTakesTheMonoRecordingOnBothChannels) {
  const SampleDoc kept = doc_of({{1, -1, 2}, {1, -1, 2}});
  const auto woven = disinterleave(kept, doc_of({{5, -5, 6}}));
  ASSERT_TRUE(woven);
  const std::vector<float> want = {1, -1, 5, -5, 2, 6};
  EXPECT_EQ(woven->channels, (ChannelBuffers{want, want}));
}

TEST(Disinterleave, RecordingAtAnotherRateIsBroughtToTheKeptRate) {
  std::vector<float> n(480, 0.25f);
  const auto woven = disinterleave(doc_of({{0.5f}}, 44100), doc_of({n}, 48000));
  ASSERT_TRUE(woven);
  EXPECT_EQ(woven->rate, 44100u);
  // The kept single sample comes first, then the whole resampled recording. A constant positive
  // recording has no crossing, so it stays one piece.
  EXPECT_EQ(woven->length(), 1u + resample_linear(n, 44100.0 / 48000.0).size());
}

TEST(Disinterleave, EmptyRecordingWeavesNothing) {
  EXPECT_FALSE(disinterleave(doc_of({{1, 2}}), doc_of({{}, {}})));
}

}  // namespace
}  // namespace korvane
