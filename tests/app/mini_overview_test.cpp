#include "app/mini_overview.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(MiniOverview, ColumnPeaksOverChannelsReadingEveryKthSample) {
  SampleDoc doc;
  // 160 × 400 samples: each column spans 400, read every 2nd sample.
  doc.channels = {std::vector<float>(64'000, 0.0f), std::vector<float>(64'000, 0.0f)};
  doc.channels.write(0)[400] = 0.5f;      // column 1, read
  doc.channels.write(1)[802] = -0.75f;    // column 2, read, the second channel
  doc.channels.write(0)[1201] = 0.9f;     // column 3, between two reads
  std::array<float, kMiniColumns> peaks{};
  compute_mini_overview(doc, peaks);
  EXPECT_EQ(peaks[0], 0.0f);
  EXPECT_EQ(peaks[1], 0.5f);
  EXPECT_EQ(peaks[2], 0.75f);
  EXPECT_EQ(peaks[3], 0.0f);
  // A short second channel is read only as far as it goes; a sample of
  // fewer than 160 frames leaves columns empty.
  doc.channels = {{0.1f, -0.2f, 0.3f}, {0.4f}};
  compute_mini_overview(doc, peaks);
  EXPECT_EQ(peaks[0], 0.0f);
  EXPECT_EQ(peaks[53], 0.4f);
  EXPECT_EQ(peaks[159], 0.3f);
}

TEST(MiniOverview, RecomputedOnlyWhenTheAudioOrItsLengthChanges) {
  SampleDoc doc;
  doc.channels = {std::vector<float>(1600, 0.25f)};
  doc.audio_generation = 7;
  MiniOverview cache;
  EXPECT_EQ(mini_overview_of(doc, cache)[0], 0.25f);
  doc.channels.write(0).assign(1600, 0.5f);  // changed behind the generation's back
  EXPECT_EQ(mini_overview_of(doc, cache)[0], 0.25f);
  doc.channels.write(0).push_back(0.5f);  // appended: the length tells
  EXPECT_EQ(mini_overview_of(doc, cache)[0], 0.5f);
  doc.channels.write(0).assign(1601, 1.0f);
  doc.revision = 9;  // marks alone: the overview stands
  EXPECT_EQ(mini_overview_of(doc, cache)[0], 0.5f);
  doc.audio_generation = 8;
  EXPECT_EQ(mini_overview_of(doc, cache)[0], 1.0f);
}

}  // namespace
}  // namespace korvane
