#include "engine/capture_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

namespace korvane {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kBase = 1'000'000 * kMs;  // the stream starts 1,000 s into the audio clock

// One buffer as the audio library hands it over: when (ms after the
// stream started) and how many frames.
struct Delivery {
  double at_ms;
  size_t frames;
};

// A source that hands on `burst_s` seconds at once every `burst_s` seconds
// (in buffers of `per` frames), its first burst `first_s` after the stream
// started, each burst late by up to `late_ms` (seeded), `missing_count`
// bursts from burst `missing` on never coming. The library calls back once as the stream starts, before
// any data: an empty buffer.
std::vector<Delivery> bursts(double burst_s, double first_s, double total_s, double late_ms, int missing,
                             int missing_count, uint32_t seed, size_t per = 1024) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> late(0.0, late_ms);
  std::vector<Delivery> out{{0.0, 0}};
  const auto in_burst = static_cast<size_t>(burst_s * kRate);
  for (int k = 0; first_s + k * burst_s < total_s; ++k) {
    const double at = (first_s + k * burst_s) * 1000 + late(rng);
    if (k >= missing && k < missing + missing_count) continue;
    for (size_t done = 0, i = 0; done < in_burst; ++i) {
      const size_t n = std::min(per, in_burst - done);
      out.push_back({at + 0.02 * static_cast<double>(i), n});
      done += n;
    }
  }
  return out;
}

struct Outcome {
  uint64_t lost = 0;
  // Where each loss goes: the frames delivered before the run it ends.
  std::vector<uint64_t> lost_at;
  uint64_t latency_ns = 0;
  uint64_t period_ns = 0;
  // Buffers with frames that came later after the one before than the
  // stall wait allows (latency plus the longer of period and latency).
  int stalls = 0;
};

Outcome replay(const std::vector<Delivery>& deliveries, size_t per) {
  CaptureClock clock(kRate);
  Outcome out;
  uint64_t delivered = 0, run_start = 0;
  // What a host buffers and a busy machine's delay, as the input stream
  // gives it: two buffers and 50 ms.
  const uint64_t allowance = 2 * per * 1'000'000'000ull / kRate + 50 * kMs;
  uint64_t stall_deadline = 0;
  for (const Delivery& d : deliveries) {
    const uint64_t now = kBase + static_cast<uint64_t>(d.at_ms * kMs);
    if (d.frames > 0 && stall_deadline != 0 && now > stall_deadline) ++out.stalls;
    const CaptureClock::Verdict v = clock.on_buffer(now, d.frames, allowance);
    if (v.run_begins) run_start = delivered;
    if (v.lost > 0) {
      out.lost += v.lost;
      out.lost_at.push_back(run_start);
    }
    delivered += d.frames;
    if (d.frames > 0) {
      const uint64_t latency = clock.latency_ns();
      stall_deadline = now + latency + std::max(clock.period_ns(), latency) + 300 * kMs;
    }
  }
  out.latency_ns = clock.latency_ns();
  out.period_ns = clock.period_ns();
  return out;
}

// Bursts of half a second to four seconds after the library's empty first
// buffer, the first one sooner or later than a burst's length after it,
// late by up to 0.6 s: no frame is lost, the latency measured is a burst's
// length and its lateness, the period a burst's, and no pause between two
// bursts outlasts the stall wait. A source that stops for more than its
// burst is a stall, and the bursts that never came are lost, once, where
// they were missing.
TEST(CaptureClock, BurstsAfterAnEmptyStartAreMeasuredAndOnlyAMissingBurstIsLost) {
  struct Case {
    const char* what;
    double burst_s, first_s, late_ms;
    int missing, missing_count;
    int stalls;
  } cases[] = {
      {"0.5 s bursts, the first soon", 0.5, 0.3, 0, -1, 0, 0},
      {"0.5 s bursts, the first late", 0.5, 0.8, 0, -1, 0, 0},
      {"1 s bursts", 1.0, 1.4, 0, -1, 0, 0},
      {"2 s bursts, the first past a burst's length", 2.0, 2.3, 0, -1, 0, 0},
      {"2 s bursts, the first soon", 2.0, 1.1, 0, -1, 0, 0},
      {"2 s bursts, 7 to 71 ms late", 2.0, 2.3, 71, -1, 0, 0},
      {"2 s bursts, up to 0.6 s late", 2.0, 1.0, 600, -1, 0, 0},
      {"4 s bursts, the first past a burst's length", 4.0, 4.6, 0, -1, 0, 0},
      {"4 s bursts, the first soon", 4.0, 2.5, 30, -1, 0, 0},
      {"0.5 s bursts, up to 150 ms late", 0.5, 0.2, 150, -1, 0, 0},
      {"2 s bursts stop for 6 s", 2.0, 2.3, 20, 5, 3, 1},
      {"2 s bursts stop for 4 s", 2.0, 1.7, 60, 4, 2, 1},
      {"4 s bursts stop for 8 s", 4.0, 1.5, 0, 2, 2, 1},
      {"0.5 s bursts stop for 1.5 s", 0.5, 0.3, 0, 20, 3, 1},
  };
  const size_t per = 1024;
  for (const Case& c : cases) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      const Outcome o =
          replay(bursts(c.burst_s, c.first_s, 40.0, c.late_ms, c.missing, c.missing_count, seed, per), per);
      const double burst_ns = c.burst_s * 1e9;
      const double slack_ns = c.late_ms * 1e6 + 2.0 * per * 1e9 / kRate + 1e6;
      EXPECT_GE(static_cast<double>(o.latency_ns), burst_ns - slack_ns);
      EXPECT_LE(static_cast<double>(o.latency_ns), burst_ns + slack_ns);
      EXPECT_GE(static_cast<double>(o.period_ns), burst_ns - slack_ns);
      EXPECT_LE(static_cast<double>(o.period_ns), burst_ns + slack_ns);
      EXPECT_EQ(o.stalls, c.stalls);
      if (c.missing < 0) {
        EXPECT_EQ(o.lost, 0u);
        continue;
      }
      EXPECT_NEAR(static_cast<double>(o.lost), c.missing_count * c.burst_s * kRate, c.late_ms * kRate / 1000 + 2 * per);
      ASSERT_EQ(o.lost_at.size(), 1u);
      EXPECT_EQ(o.lost_at[0], static_cast<uint64_t>(c.missing * c.burst_s * kRate)) << "where the bursts never came";
    }
  }
}

// A steady source (10 ms buffers) after the empty first buffer: nothing is
// lost, the latency and the period are a buffer's; 300 ms that never come
// are lost once, at their place, whenever the stream starts delivering.
TEST(CaptureClock, ASteadySourceLosesOnlyWhatNeverCameAtItsPlace) {
  for (const double first_ms : {5.0, 180.0, 2100.0}) {
    SCOPED_TRACE("first buffer " + std::to_string(first_ms) + " ms after the start");
    std::vector<Delivery> d{{0.0, 0}};
    double t = first_ms;
    for (int i = 0; i < 300; ++i, t += 10) d.push_back({t, 480});
    const uint64_t before_gap = 300 * 480;
    t += 300;  // 300 ms of frames that never come
    for (int i = 0; i < 300; ++i, t += 10) d.push_back({t, 480});
    const Outcome o = replay(d, 480);
    EXPECT_LT(o.latency_ns, 12 * kMs);
    EXPECT_LT(o.period_ns, 12 * kMs);
    EXPECT_NEAR(static_cast<double>(o.lost), 0.3 * kRate, 480);
    ASSERT_EQ(o.lost_at.size(), 1u);
    EXPECT_EQ(o.lost_at[0], before_gap);
  }
}

// Buffers without frames anywhere tell nothing: they neither anchor the
// clock nor open a lag.
TEST(CaptureClock, EmptyBuffersTellNothing) {
  CaptureClock clock(kRate);
  EXPECT_EQ(clock.on_buffer(kBase, 0, 0).lost, 0u);
  EXPECT_FALSE(clock.anchored());
  clock.on_buffer(kBase + 2000 * kMs, 96000, 50 * kMs);  // two seconds at once, 2 s in
  EXPECT_EQ(clock.anchor_ns(), static_cast<int64_t>(kBase));
  const CaptureClock::Verdict v = clock.on_buffer(kBase + 3500 * kMs, 0, 50 * kMs);
  EXPECT_FALSE(v.in_run);
  EXPECT_EQ(clock.frames(), 96000u);
  EXPECT_EQ(clock.last_arrival_ns(), kBase + 2000 * kMs);
}

}  // namespace
}  // namespace korvane
