// Spare buffers made ahead on a thread of their own: once made they are
// zeros of the asked sizes in their own room; taken while being made they
// come as far as they got, each with its whole room, and nothing writes
// them afterwards.
#include "app/spare_warming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "doc/sample_reserve.h"

namespace korvane {
namespace {

constexpr uint64_t kStretch = StretchMapper::kStretch;

void wait_until_made(const SpareWarming& w) {
  while (w.running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool zeros(const std::vector<float>& b) {
  return std::all_of(b.begin(), b.end(), [](float v) { return v == 0.0f; });
}

TEST(SpareWarming, MakesOneZeroBufferOfEachSize) {
  SpareWarming w;
  EXPECT_FALSE(w.any());
  const std::vector<uint64_t> sizes = {3 * kStretch + 5, 1000, 0};
  w.start(sizes);
  ASSERT_TRUE(w.any());
  EXPECT_EQ(w.count(), 3u);
  EXPECT_EQ(w.bytes(), (3 * kStretch + 5 + 1000) * sizeof(float)) << "counted before they are made";
  wait_until_made(w);
  std::vector<std::vector<float>> made = w.take();
  EXPECT_FALSE(w.any());
  ASSERT_EQ(made.size(), 2u) << "an empty buffer is not handed over";
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].size(), sizes[i]);
    EXPECT_EQ(made[i].capacity(), sizes[i]);
    EXPECT_TRUE(zeros(made[i]));
  }
}

TEST(SpareWarming, TakenWhileMadeComesAsFarAsItGotAndStaysAsTaken) {
  const std::vector<uint64_t> sizes = {40 * kStretch, 40 * kStretch};
  for (int round = 0; round < 3; ++round) {
    SpareWarming w;
    w.start(sizes);
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(round));
    std::vector<std::vector<float>> got = w.take();
    ASSERT_LE(got.size(), sizes.size());
    std::vector<uint64_t> taken;
    for (const auto& b : got) {
      EXPECT_EQ(b.capacity(), sizes[0]) << "its whole room from the start";
      EXPECT_EQ(b.size() % kStretch, 0u);
      EXPECT_TRUE(zeros(b));
      taken.push_back(b.size());
    }
    // The thread, let go, stops: what was taken is not grown further.
    w.start({kStretch});
    wait_until_made(w);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].size(), taken[i]);
  }
}

TEST(SpareWarming, StartingAgainOrCancellingDropsWhatWasMade) {
  SpareWarming w;
  w.start({kStretch});
  w.start({2 * kStretch, kStretch});
  EXPECT_EQ(w.count(), 2u);
  wait_until_made(w);
  auto made = w.take();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].size(), 2 * kStretch);
  w.start({kStretch});
  w.cancel();
  EXPECT_FALSE(w.any());
  EXPECT_EQ(w.bytes(), 0u);
  EXPECT_TRUE(w.take().empty());
}

}  // namespace
}  // namespace korvane
