// Spare buffers made ahead on threads of their own: once made they are
// zeros of the asked sizes in their own room; taken while being made they
// come as far as they got, each with its whole room, and nothing writes
// them afterwards. They are made only where the memory the window may use
// leaves room for them, and given back when it no longer does.
#include "app/spare_warming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <chrono>
#include <thread>

#include "doc/sample_reserve.h"

namespace korvane {
namespace {

constexpr uint64_t kStretch = StretchMapper::kStretch;

// A machine with plenty of memory.
std::optional<uint64_t> plenty() { return uint64_t{1} << 40; }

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
  w.start(sizes, plenty);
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
  for (int round = 0; round < 6; ++round) {
    SpareWarming w(round % 2 == 0 ? 1 : 4);
    w.start(sizes, plenty);
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(round));
    std::vector<std::vector<float>> got = w.take();
    ASSERT_LE(got.size(), sizes.size());
    std::vector<uint64_t> taken;
    for (const auto& b : got) {
      EXPECT_GE(b.capacity(), sizes[0]) << "its whole room from the start";
      EXPECT_EQ(b.size() % kStretch, 0u);
      EXPECT_TRUE(zeros(b));
      taken.push_back(b.size());
    }
    // The thread, let go, stops: what was taken is not grown further.
    w.start({kStretch}, plenty);
    wait_until_made(w);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].size(), taken[i]);
  }
}

TEST(SpareWarming, StartingAgainOrCancellingDropsWhatWasMade) {
  SpareWarming w;
  w.start({kStretch}, plenty);
  w.start({2 * kStretch, kStretch}, plenty);
  EXPECT_EQ(w.count(), 2u);
  wait_until_made(w);
  auto made = w.take();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].size(), 2 * kStretch);
  w.start({kStretch}, plenty);
  w.cancel();
  EXPECT_FALSE(w.any());
  EXPECT_EQ(w.bytes(), 0u);
  EXPECT_TRUE(w.take().empty());
}

// The memory view as a test sets it, read by the making threads: `left`
// for the first `big_for` asks, then `then`.
struct FakeRoom {
  std::atomic<uint64_t> left{0}, then{0};
  std::atomic<int> big_for{1 << 30};
  std::atomic<int> asked{0};
  SpareWarming::Room room() {
    return [this]() -> std::optional<uint64_t> { return asked.fetch_add(1) < big_for ? left.load() : then.load(); };
  }
};

TEST(SpareWarming, IsMadeOnlyWhereItFitsTwiceAndOtherwiseCountsNothing) {
  const uint64_t size = 64 * kStretch, bytes = 2 * size * sizeof(float);
  const struct {
    const char* what;
    std::optional<uint64_t> left;
    bool made;
  } cases[] = {
      {"room twice over", 2 * bytes, true},
      {"room for it once and a half", bytes + bytes / 2, false},
      {"no room", 0, false},
      {"nothing says", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpareWarming w(2);
    w.start({size, size}, [&] { return c.left; });
    wait_until_made(w);
    EXPECT_EQ(w.count(), c.made ? 2u : 0u);
    EXPECT_EQ(w.bytes(), c.made ? bytes : 0u) << "what was not made is not counted";
    EXPECT_EQ(w.any(), c.made);
    std::vector<std::vector<float>> got = w.take();
    EXPECT_EQ(got.size(), c.made ? 2u : 0u);
    for (const auto& b : got) EXPECT_EQ(b.size(), size);
  }
}

// Memory taken by something else while the buffers are made: once what is
// left no longer holds what is still to be made (and a margin), the making
// stops and what was made is freed, not kept; a later start tries again
// once the wait after it has passed.
TEST(SpareWarming, IsGivenBackWhenTheRoomShrinksWhileItIsMadeAndTriedAgainLater) {
  const uint64_t size = 128 * kStretch, bytes = size * sizeof(float);  // 256 MiB
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    FakeRoom room;
    // Room at the start; from the first time the threads ask while making,
    // something else has taken it.
    room.left = 4 * bytes;
    room.then = bytes / 8;
    room.big_for = 1;
    SpareWarming w(threads, 0);
    w.start({size}, room.room());
    wait_until_made(w);
    EXPECT_GE(room.asked.load(), 2) << "never asked while making";
    EXPECT_EQ(w.count(), 0u);
    EXPECT_EQ(w.bytes(), 0u);
    EXPECT_TRUE(w.take().empty()) << "given back, not handed out";
    // With room again, the next start makes them.
    room.big_for = 1 << 30;
    w.start({size}, room.room());
    wait_until_made(w);
    EXPECT_EQ(w.count(), 1u);
    const auto made = w.take();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].size(), size);
  }
}

TEST(SpareWarming, ATryThatDidNotFitIsNotMadeAgainUntilTheWaitHasPassed) {
  FakeRoom room;  // no room at first
  SpareWarming w(1, std::numeric_limits<int64_t>::max() / 2);
  w.start({kStretch}, room.room());
  wait_until_made(w);
  EXPECT_EQ(w.count(), 0u);
  room.left = uint64_t{1} << 40;
  const int asked = room.asked.load();
  w.start({kStretch}, room.room());
  wait_until_made(w);
  EXPECT_EQ(room.asked.load(), asked) << "tried again at once";
  EXPECT_EQ(w.count(), 0u);
  // A cancel (a new document) forgets it.
  w.cancel();
  w.start({kStretch}, room.room());
  wait_until_made(w);
  EXPECT_EQ(w.count(), 1u);
}

}  // namespace
}  // namespace korvane
