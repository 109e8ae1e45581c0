// Sizing buffers for audio about to be written: whatever a buffer held
// before, it comes out at its size with its room, and fresh memory sized on
// the pool's threads is every bit as usable as memory sized on one.
#include "doc/fresh_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <optional>
#include <vector>

#include "doc/grow_fill.h"
#include "doc/sample_reserve.h"

namespace korvane {
namespace {

using Buf = std::vector<float>;

constexpr uint64_t kLong = (uint64_t{1} << 20) + 12'345;  // past the pool's threshold, odd stretches

Buf with_room(uint64_t size, uint64_t capacity, float value) {
  Buf b;
  b.reserve(capacity);
  b.assign(size, value);
  return b;
}

TEST(SizeFresh, EveryBufferComesOutAtItsSizeWithItsRoom) {
  ThreadPool pool(4);
  const struct {
    const char* what;
    uint64_t held, capacity;  // what the buffer held before
    uint64_t size, room;
    bool keeps_memory;  // the same memory afterwards
  } cases[] = {
      {"empty, long", 0, 0, kLong, kLong + 100, false},
      {"empty, short", 0, 0, 1000, 1000, false},
      {"spare holding it all", kLong, kLong + 10, kLong, kLong + 10, true},
      {"spare a little short", kLong - 100, kLong, kLong, kLong, true},
      {"spare shortened", kLong + 50, kLong + 50, kLong, kLong, true},
      {"room but mostly empty", 10, kLong, kLong, kLong, true},
      {"too little room", kLong / 2, kLong / 2, kLong, kLong, false},
      {"room below size", 0, 0, kLong, 5, false},
  };
  for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &pool}) {
    for (const auto& c : cases) {
      Buf a = with_room(c.held, c.capacity, 2.0f), b = with_room(3, 3, 1.0f);
      const float* was = a.data();
      const FreshSize sizes[] = {{&a, c.size, c.room}, {&b, kLong / 3, kLong / 3}};
      size_fresh(sizes, p);
      EXPECT_EQ(a.size(), c.size) << c.what;
      EXPECT_GE(a.capacity(), std::max(c.size, c.room)) << c.what;
      if (c.keeps_memory) {
        EXPECT_EQ(a.data(), was) << c.what;
      }
      EXPECT_EQ(b.size(), kLong / 3) << c.what;
      // Every sample is there to be written and read back.
      std::iota(a.begin(), a.end(), 0.0f);
      EXPECT_EQ(a.back(), static_cast<float>(c.size - 1)) << c.what;
    }
  }
}

// Buffers sized and written in one go: spare ones written over in parts,
// fresh ones written behind their sizing, each sample exactly once, whatever
// the buffers held and however many more buffers than threads there are.
TEST(FillFresh, WritesEverySampleOnceIntoWhateverEachBufferHeld) {
  ThreadPool two(2), four(4);
  for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &two, &four}) {
    std::vector<Buf> bufs;
    std::vector<FreshSize> sizes;
    bufs.push_back(with_room(kLong, kLong, 7.0f));       // a spare holding it all
    bufs.push_back(with_room(100, 2 * kLong, 7.0f));     // room, mostly empty
    bufs.push_back({});                                   // nothing
    bufs.push_back(with_room(kLong / 2, kLong / 2, 7.0f));  // too little room
    for (int i = 0; i < 4; ++i) bufs.emplace_back();     // more buffers than threads
    bufs.push_back(with_room(kLong + 3, 3 * kLong, 7.0f));  // partly made ahead
    const uint64_t lengths[] = {kLong, 2 * kLong, kLong + 1, kLong, 3, kLong / 3, 0, kLong * 3 / 2, 3 * kLong};
    for (size_t i = 0; i < bufs.size(); ++i) sizes.push_back({&bufs[i], lengths[i], lengths[i]});
    std::atomic<uint64_t> written{0};
    fill_fresh(sizes, p, [&](size_t i, uint64_t lo, uint64_t hi, float* into) {
      for (uint64_t k = lo; k < hi; ++k) into[k - lo] = static_cast<float>(k % 4096 + i);
      written.fetch_add(hi - lo);
    });
    uint64_t total = 0;
    for (size_t i = 0; i < bufs.size(); ++i) {
      SCOPED_TRACE(i);
      total += lengths[i];
      ASSERT_EQ(bufs[i].size(), lengths[i]);
      for (uint64_t k = 0; k < lengths[i]; ++k) ASSERT_EQ(bufs[i][k], static_cast<float>(k % 4096 + i)) << k;
    }
    EXPECT_EQ(written.load(), total);
  }
}

// Growing from what a buffer holds, a stretch at a time, for work that can
// stop between stretches (spare buffers made ahead): the held samples stay
// as they are, new ones are zero, no buffer with the room moves, and once
// stopped every buffer ends on a whole stretch (or its size).
TEST(GrowMapped, GrowsFromWhatIsHeldAndStopsBetweenStretches) {
  const uint64_t stretch = StretchMapper::kStretch;
  ThreadPool two(2), four(4);
  const struct {
    const char* what;
    uint64_t held, size;
    int stop_after;  // stretches grown before stop is set; -1 never
  } cases[] = {
      {"nothing to grow", 0, 0, -1},
      {"under a stretch", 0, 1000, -1},
      {"two and a half", 0, 2 * stretch + stretch / 2, -1},
      {"half made, not on a stretch", stretch + 777, 4 * stretch + 3, -1},
      {"all made", 3 * stretch, 3 * stretch, -1},
      {"stopped after one", 0, 6 * stretch, 1},
      {"stopped after three, from part made", stretch / 3, 9 * stretch, 3},
  };
  for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &two, &four}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Buf a, b;
      for (Buf* x : {&a, &b}) {
        reserve_samples(*x, c.size);
        x->assign(c.held, 5.0f);
      }
      const float* was[] = {a.data(), b.data()};
      std::atomic<bool> stop{false};
      std::atomic<int> grown{0};
      grow_mapped({&a, &b}, {c.size, c.size}, p,
                  [&](size_t, uint64_t) {
                    if (grown.fetch_add(1) + 1 == c.stop_after) stop = true;
                  },
                  {}, &stop);
      for (const Buf* x : {&a, &b}) {
        EXPECT_EQ(x->data(), was[x == &a ? 0 : 1]);
        if (c.stop_after < 0) {
          EXPECT_EQ(x->size(), c.size);
        } else {
          EXPECT_LT(x->size(), c.size);
          EXPECT_TRUE(x->size() == c.held || x->size() % stretch == 0) << x->size();
        }
        for (uint64_t k = 0; k < x->size(); ++k) ASSERT_EQ((*x)[k], k < c.held ? 5.0f : 0.0f) << k;
      }
    }
  }
}

// Fresh memory that would not leave a margin under what the system and the
// process's cgroup allow is refused before anything changes; memory a
// buffer already has is not asked for.
TEST(FillFresh, RefusesFreshMemoryBeyondTheRoomBeforeChangingAnything) {
  const uint64_t mib = uint64_t{1} << 20;
  const uint64_t n = 40 * mib;  // 160 MiB of samples
  const struct {
    const char* what;
    std::optional<uint64_t> room;
    uint64_t held;  // samples the buffer has before
    bool made;
  } cases[] = {
      {"nothing says", std::nullopt, 0, true},
      {"room for it and a margin", 4 * n + 100 * mib, 0, true},
      {"room for it but no margin", 4 * n + mib, 0, false},
      {"no room at all", 0, 0, false},
      {"most already held", 100 * mib, n - mib, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_fresh_room([&] { return c.room; });
    Buf b;
    reserve_samples(b, c.held > 0 ? n : 0);
    b.assign(c.held, 3.0f);
    const FreshSize to{&b, n, n};
    bool refused = false;
    try {
      fill_fresh(std::span<const FreshSize>(&to, 1), nullptr, [](size_t, uint64_t lo, uint64_t hi, float* into) {
        std::fill(into, into + (hi - lo), 1.0f);
      });
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    EXPECT_EQ(refused, !c.made);
    EXPECT_EQ(b.size(), c.made ? n : c.held);
    if (c.made) {
      EXPECT_EQ(b.back(), 1.0f);
    }
  }
  set_fresh_room({});
}

// A recording that outgrows its room moves whole: every sample kept, the
// new room there; a buffer with the room stays where it is.
TEST(MoveToRoom, KeepsEverySampleAndGivesTheRoom) {
  ThreadPool pool(3);
  for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &pool}) {
    Buf b(kLong);
    std::iota(b.begin(), b.end(), 0.0f);
    move_to_room(b, 2 * kLong, p);
    ASSERT_EQ(b.size(), kLong);
    EXPECT_GE(b.capacity(), 2 * kLong);
    for (uint64_t i = 0; i < kLong; ++i) ASSERT_EQ(b[i], static_cast<float>(i));
    const float* at = b.data();
    move_to_room(b, kLong + 1, p);
    EXPECT_EQ(b.data(), at);
  }
}

// Channels grown on the pool are filled in ranges behind their growing:
// every sample written once, by its range, whatever the lengths and with
// more channels than threads.
TEST(GrowAndFill, FillsEveryChannelToItsLength) {
  ThreadPool two(2), pool(3);
  for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &two, &pool}) {
    ChannelBuffers out(3);
    GrowFill job;
    job.lengths = {kLong * 2, kLong, 7};
    job.range = 65'536;
    job.fill = [&](uint64_t lo, uint64_t hi, const std::vector<float*>& into) {
      for (size_t c = 0; c < into.size(); ++c)
        for (uint64_t i = lo; i < std::min(hi, job.lengths[c]); ++i) into[c][i] += static_cast<float>(i % 1000 + c);
    };
    grow_and_fill(out, job, p);
    for (size_t c = 0; c < 3; ++c) {
      ASSERT_EQ(out[c].size(), job.lengths[c]);
      for (uint64_t i = 0; i < job.lengths[c]; ++i)
        ASSERT_EQ(out[c][i], static_cast<float>(i % 1000 + c)) << c << " " << i;
    }
  }
}

}  // namespace
}  // namespace korvane
