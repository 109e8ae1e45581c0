#include "platform/jack_cycles.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

TEST(JackFramesSkipped, CountsOnlyTheCyclesThatNeverCame) {
  struct Case {
    const char* what;
    std::optional<jack_nframes_t> expected;
    jack_nframes_t start;
    uint32_t skipped;
  };
  const Case cases[] = {
      {"the first cycle", std::nullopt, 123456, 0},
      {"the next cycle, on time or late", 4096, 4096, 0},
      {"five seconds of cycles never came", 4096, 4096 + 240000, 240000},
      {"one cycle skipped", 8192, 12288, 4096},
      {"across the wrap of the frame clock", 0xFFFFF000u, 0x00001000u, 0x2000u},
      {"a clock that began again", 1000000, 2048, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(jack_frames_skipped(c.expected, c.start), c.skipped) << c.what;
}

constexpr uint32_t kRate = 48000;
constexpr jack_nframes_t kPeriod = 256;
constexpr uint64_t kPeriodNs = 5'333'333;

// Cycles read as scripted (frame time, and when each reached the client),
// then on time after them until every one is decided; returns the loss
// told before each scripted cycle.
std::vector<uint64_t> run(const std::vector<std::pair<jack_nframes_t, uint64_t>>& cycles) {
  JackCycleGaps gaps;
  std::vector<uint64_t> said;
  for (const auto& [start, called] : cycles) said.push_back(gaps.next(JackCycleReading{start, kPeriod, called}, kRate));
  auto [start, called] = cycles.back();
  for (uint32_t k = 0; k < kJackCyclesHeld; ++k) {
    start += kPeriod;
    called += kPeriodNs;
    said.push_back(gaps.next(JackCycleReading{start, kPeriod, called}, kRate));
  }
  // Nothing is told before a cycle has been held.
  for (uint32_t k = 0; k < kJackCyclesHeld; ++k) EXPECT_EQ(said[k], 0u);
  return std::vector<uint64_t>(said.begin() + kJackCyclesHeld, said.end());
}

// Cycles 256 frames apart, called a period apart, but for the frame times
// and call times given.
TEST(JackCycleGaps, ALateCycleIsNoLostOneAndEveryRealJumpIsKeptOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<jack_nframes_t, uint64_t>> cycles;
    std::vector<uint64_t> lost;  // before each cycle
  };
  const uint64_t t = 1'000'000'000;
  auto at = [&](int k) { return t + static_cast<uint64_t>(k) * kPeriodNs; };
  const uint64_t s4 = 4'000'000'000;
  const Case cases[] = {
      {"on time", {{0, at(0)}, {256, at(1)}, {512, at(2)}, {768, at(3)}}, {0, 0, 0, 0}},
      // A late cycle reads the time of the one the server began after it:
      // +256, then -256 on the next.
      {"a late cycle reading the next one's time",
       {{0, at(0)}, {256, at(1)}, {768, at(2) + 4'000'000}, {768, at(3)}, {1024, at(4)}},
       {0, 0, 0, 0, 0}},
      {"late for three cycles in a row",
       {{0, at(0)}, {512, at(1) + 5'000'000}, {768, at(2) + 5'000'000}, {1024, at(3) + 5'000'000}, {1024, at(4)},
        {1280, at(5)}},
       {0, 0, 0, 0, 0, 0}},
      {"so late that it reads two cycles on", {{0, at(0)}, {768, at(1) + 9'000'000}, {768, at(3)}, {768, at(3)}, {1024, at(4)}},
       {0, 0, 0, 0, 0}},
      // A real jump goes on from where it landed: kept once, before the
      // cycle it came before.
      {"one cycle skipped", {{0, at(0)}, {256, at(1)}, {768, at(3)}, {1024, at(4)}, {1280, at(5)}}, {0, 0, 256, 0, 0}},
      {"five seconds of cycles never came",
       {{0, at(0)}, {256, at(1)}, {512 + 240000, at(2) + 5'000'000'000}, {768 + 240000, at(3) + 5'000'000'000}},
       {0, 0, 240000, 0}},
      {"a jump read late", {{0, at(0)}, {1024, at(4)}, {1024, at(4) + 1'000'000}, {1280, at(5)}}, {0, 512, 0, 0}},
      {"across the wrap of the frame clock",
       {{0xFFFFFE00u, at(0)}, {0xFFFFFF00u, at(1)}, {0x00000200u, at(3)}, {0x00000300u, at(4)}}, {0, 0, 512, 0}},
      {"a clock that began again", {{100000, at(0)}, {100256, at(1)}, {0, at(2)}, {256, at(3)}}, {0, 0, 0, 0}},
      // A stopped server: its frame clock stands still while time runs.
      {"the server stopped for four seconds",
       {{0, at(0)}, {256, at(1)}, {512, at(2) + s4}, {768, at(3) + s4}, {1024, at(4) + s4}},
       {0, 0, 4 * kRate, 0, 0}},
      {"a cycle a hundred ms late", {{0, at(0)}, {256, at(1)}, {512, at(2) + 100'000'000}, {768, at(3)}, {1024, at(4)}},
       {0, 0, 0, 0, 0}},
      // This process stopped for 5 s between a cycle's two reads: one clock
      // shows the stall at that cycle, the other at the next; kept once.
      {"stopped after the call's time was read, before the frame time",
       {{0, at(0)}, {256, at(1)}, {512 + 240000, at(2)}, {768 + 240000, at(3) + 5'000'000'000},
        {1024 + 240000, at(4) + 5'000'000'000}},
       {0, 0, 240000, 0, 0}},
      {"stopped after the frame time was read, before the call's time",
       {{0, at(0)}, {256, at(1)}, {512, at(2) + 5'000'000'000}, {768 + 240000, at(3) + 5'000'000'000},
        {1024 + 240000, at(4) + 5'000'000'000}},
       {0, 0, 240000, 0, 0}},
      // The server stopped, then a real skip soon after: both kept.
      {"the server stopped, then a cycle skipped",
       {{0, at(0)}, {256, at(1)}, {512, at(2) + s4}, {768, at(3) + s4}, {1280, at(5) + s4}, {1536, at(6) + s4}},
       {0, 0, 4 * kRate, 0, 256, 0}},
      // Late cycles bunch up after a stall: a skip that reaches us right
      // after the cycle before is a real one, not the stall's other half.
      {"the server stopped, then a skipped cycle came at once",
       {{0, at(0)}, {256, at(1)}, {512, at(2) + s4}, {768, at(3) + s4}, {1280, at(3) + s4 + 1'000'000},
        {1536, at(6) + s4}},
       {0, 0, 4 * kRate, 0, 256, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.cycles), c.lost) << c.what;
}

// A long run of late cycles stepping ahead and back adds nothing; the jumps
// among them add up to exactly their frames.
TEST(JackCycleGaps, StepsBackAndForthUnderLoadAddUpToTheJumpsExactly) {
  JackCycleGaps gaps;
  uint64_t said = 0, jumped = 0;
  jack_nframes_t start = 0;
  uint64_t called = 0;
  for (int k = 0; k < 20000; ++k) {
    const bool late = k % 7 == 3 || k % 13 == 4;
    const bool jump = k % 101 == 50;
    if (jump) {
      start += 3 * kPeriod;
      jumped += 3 * kPeriod;
    }
    const jack_nframes_t read = late ? start + kPeriod : start;
    said += gaps.next(JackCycleReading{read, kPeriod, called + (late ? 4'000'000u : 0u)}, kRate);
    start += kPeriod;
    called += kPeriodNs + (jump ? 3 * kPeriodNs : 0);
  }
  for (uint32_t k = 0; k <= kJackCyclesHeld; ++k, start += kPeriod, called += kPeriodNs)
    said += gaps.next(JackCycleReading{start, kPeriod, called}, kRate);
  EXPECT_EQ(said, jumped);
}

// What is known so far of the gaps before the cycles held: each as it
// would be decided if no cycle came after; a late cycle's step ahead is
// taken back once a later cycle bounds it.
TEST(JackCycleGaps, HeldCyclesTellTheGapsKnownSoFar) {
  JackCycleGaps gaps;
  uint64_t known[kJackCyclesHeld];
  jack_nframes_t start = 0;
  uint64_t called = 1'000'000'000;
  auto cycle = [&](jack_nframes_t read) {
    gaps.next(JackCycleReading{read, kPeriod, called}, kRate);
    called += kPeriodNs;
    gaps.held_so_far(kRate, known);
  };
  for (int k = 0; k < 3; ++k, start += kPeriod) cycle(start);
  EXPECT_EQ(std::vector<uint64_t>(known, known + kJackCyclesHeld), std::vector<uint64_t>(kJackCyclesHeld, 0))
      << "three cycles seen, on time";
  for (int k = 0; k < 2 * static_cast<int>(kJackCyclesHeld); ++k, start += kPeriod) cycle(start);
  start += 2 * kPeriod;  // two cycles never came
  cycle(start);
  EXPECT_EQ(known[kJackCyclesHeld - 1], 2 * kPeriod);
  cycle(start + 2 * kPeriod);  // late: reads the next one's time
  EXPECT_EQ(known[kJackCyclesHeld - 1], kPeriod) << "a step ahead, as far as known";
  cycle(start + 2 * kPeriod);  // the next one, on time
  EXPECT_EQ(known[kJackCyclesHeld - 3], 2 * kPeriod);
  EXPECT_EQ(known[kJackCyclesHeld - 2], 0u) << "the late cycle was no gap";
  EXPECT_EQ(known[kJackCyclesHeld - 1], 0u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Playback catches a stall up in the cycle after it, a gap a late cycle
// could have read once it is decided, and a late cycle never; in all it
// catches up exactly the gaps.
TEST(JackCatchUp, CatchesAStallUpAtOnceAndEveryGapExactlyOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<jack_nframes_t, uint64_t>> cycles;
    size_t at;        // the cycle that catches up (then on-time cycles after)
    uint64_t frames;  // how much
  };
  const uint64_t t = 1'000'000'000;
  auto at = [&](int k) { return t + static_cast<uint64_t>(k) * kPeriodNs; };
  const Case cases[] = {
      {"a late cycle", {{0, at(0)}, {512, at(1) + 4'000'000}, {512, at(2)}, {768, at(3)}}, 0, 0},
      {"one cycle skipped: once decided", {{0, at(0)}, {512, at(2)}, {768, at(3)}}, 1 + kJackCyclesHeld, 256},
      {"this process stopped for 5 s: at once",
       {{0, at(0)}, {256 + 240000, at(1) + 5'000'000'000}, {512 + 240000, at(2) + 5'000'000'000}}, 1, 240000},
      {"the server stopped for 4 s: at once", {{0, at(0)}, {256, at(1) + 4'000'000'000}, {512, at(2) + 4'000'000'000}},
       1, 4 * kRate},
      {"this process stopped between a cycle's two reads: once",
       {{0, at(0)}, {256 + 240000, at(1)}, {512 + 240000, at(2) + 5'000'000'000}}, 1, 240000},
  };
  for (const Case& c : cases) {
    JackCatchUp catch_up;
    std::vector<uint64_t> caught;
    for (const auto& [start, called] : c.cycles) caught.push_back(catch_up.next(JackCycleReading{start, kPeriod, called}, kRate));
    auto [start, called] = c.cycles.back();
    for (uint32_t k = 0; k < kJackCyclesHeld; ++k) {
      start += kPeriod;
      called += kPeriodNs;
      caught.push_back(catch_up.next(JackCycleReading{start, kPeriod, called}, kRate));
    }
    std::vector<uint64_t> expected(c.cycles.size() + kJackCyclesHeld, 0);
    expected.at(c.at) = c.frames;
    EXPECT_EQ(caught, expected) << c.what;
  }
}

}  // namespace
}  // namespace korvane
