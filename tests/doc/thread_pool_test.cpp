/*
 * Exercises split_range and ThreadPool: how a count of items is cut into contiguous parts, how
 * many threads a pool keeps, and how run(parts, fn) calls fn once per part index across the caller
 * and workers started through an optional thread factory. The tests also pin down the failure
 * paths: workers the factory cannot start, a part that throws, a run nested inside a part, and two
 * threads calling run on one pool.
 */
#include "doc/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <set>
#include <stdexcept>
#include <system_error>

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(SplitRange, CoversTheRangeInOrderWithoutGaps) {
  struct Case {
    uint64_t n;
    unsigned parts;
  };
  // The last case uses the largest uint64_t, so computing part bounds must not overflow; {2, 8}
  // and {0, 4} force empty parts where lo equals hi.
  for (Case c : {Case{10, 3}, Case{2, 8}, Case{0, 4}, Case{1, 1}, Case{158'760'001, 8},
                 Case{~uint64_t{0}, 7}}) {
    uint64_t at = 0;
    for (unsigned i = 0; i < c.parts; ++i) {
      auto [lo, hi] = split_range(c.n, i, c.parts);
      EXPECT_EQ(lo, at) << c.n << " in " << c.parts;
      EXPECT_LE(lo, hi);
      // No part is more than one item wider than n / parts, so the remainder is spread out.
      EXPECT_LE(hi - lo, c.n / c.parts + 1);
      at = hi;
    }
    EXPECT_EQ(at, c.n);
  }
  EXPECT_EQ(split_range(10, 0, 3), (std::pair<uint64_t, uint64_t>{0, 3}));
  // For 10 items in 3 parts the widths are 3, 3, 4: the extra item lands in the last part, [6,
  // 10).
  EXPECT_EQ(split_range(10, 2, 3), (std::pair<uint64_t, uint64_t>{6, 10}));
}

TEST(ThreadPool, DefaultSizeIsTheCoresUpToEight) {
  unsigned n = ThreadPool::default_threads();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 8u);
  // Requests are clamped to 1..8 threads, so asking for 0 still gives a pool that runs its parts.
  EXPECT_EQ(ThreadPool(0).threads(), 1u);
  EXPECT_EQ(ThreadPool(64).threads(), 8u);
}

TEST(ThreadPool, RunsEveryPartOnceForAnyPartAndThreadCount) {
  for (unsigned threads : {1u, 2u, 8u}) {
    ThreadPool pool(threads);
    for (unsigned parts : {1u, 3u, 8u, 20u}) {
      std::vector<std::atomic<int>> calls(parts);
      pool.run(parts, [&](unsigned i) { calls[i]++; });
      for (unsigned i = 0; i < parts; ++i) EXPECT_EQ(calls[i].load(), 1) << threads << " threads, part " << i;
    }
  }
}

TEST(ThreadPool, PartsRunAtTheSameTimeOnSeparateThreads) {
  ThreadPool pool(4);
  std::atomic<unsigned> arrived{0};
  std::atomic<bool> all_met{true};
  std::mutex m;
  std::set<std::thread::id> ids;
  pool.run(4, [&](unsigned) {
    {
      std::lock_guard lock(m);
      ids.insert(std::this_thread::get_id());
    }
    arrived++;
    // Each part waits for the others: only true parallel parts all meet.
    auto until = std::chrono::steady_clock::now() + 10s;
    // The 10 s deadline keeps the test from hanging if parts run one after another; the part that
    // gives up records the failure instead.
    while (arrived.load() < 4) {
      if (std::chrono::steady_clock::now() > until) {
        all_met = false;
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_TRUE(all_met.load());
  EXPECT_EQ(ids.size(), 4u);
}

TEST(ThreadPool, StartsItsWorkersOnceNotPerRun) {
  std::atomic<int> started{0};
  ThreadPool pool(4, [&](std::function<void()> body) {
    started++;
    return std::thread(std::move(body));
  });
  EXPECT_EQ(started.load(), 0);  // nothing until the first run
  for (int k = 0; k < 50; ++k) pool.run(8, [](unsigned) {});
  // A pool of four starts three threads through the factory, all of them on the first run and none
  // on the 49 runs after it.
  EXPECT_EQ(started.load(), 3);
}

TEST(ThreadPool, WorkersThatCannotStartLeaveTheirPartsToTheCaller) {
  for (int refused_every : {1, 2}) {
    int asked = 0;
    ThreadPool pool(4, [&](std::function<void()> body) {
      // With refused_every 1 every start throws; with 2 every even-numbered attempt, counting from
      // zero, throws. Only the first case fixes where the parts run: all eight on the caller.
      if (asked++ % refused_every == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(body));
    });
    std::vector<std::atomic<int>> calls(8);
    std::atomic<int> on_caller{0};
    const auto caller = std::this_thread::get_id();
    pool.run(8, [&](unsigned i) {
      calls[i]++;
      if (std::this_thread::get_id() == caller) on_caller++;
    });
    for (auto& c : calls) EXPECT_EQ(c.load(), 1);
    if (refused_every == 1) {
      EXPECT_EQ(on_caller.load(), 8);
    }
  }
}

TEST(ThreadPool, RethrowsThePartsErrorAfterEveryPartEndedAndStaysUsable) {
  ThreadPool pool(3);
  std::atomic<int> ran{0};
  EXPECT_THROW(pool.run(6,
                        [&](unsigned i) {
                          ran++;
                          if (i == 2) throw std::runtime_error("part failed");
                        }),
               std::runtime_error);
  // All six parts ran although part 2 threw, so run waits for every part before rethrowing.
  EXPECT_EQ(ran.load(), 6);
  ran = 0;
  pool.run(6, [&](unsigned) { ran++; });
  EXPECT_EQ(ran.load(), 6);
}

TEST(ThreadPool, RunFromInsideAPartCompletesOnThatThread) {
  ThreadPool pool(4);
  std::atomic<int> inner{0};
  pool.run(4, [&](unsigned) {
    const auto self = std::this_thread::get_id();
    pool.run(3, [&](unsigned) {
      if (std::this_thread::get_id() == self) inner++;
    });
  });
  // Four outer parts each run three inner parts on their own thread: 4 * 3 = 12.
  EXPECT_EQ(inner.load(), 12);
}

TEST(ThreadPool, RunsFromTwoThreadsTakeTurns) {
  ThreadPool pool(4);
  std::atomic<uint64_t> sum{0};
  auto many = [&] {
    for (int k = 0; k < 200; ++k) pool.run(5, [&](unsigned i) { sum += i + 1; });
  };
  std::thread other(many);
  many();
  other.join();
  // Each run adds 1 + 2 + 3 + 4 + 5 = 15, and each of the two threads makes 200 runs.
  EXPECT_EQ(sum.load(), 2u * 200u * 15u);
}

}  // namespace
}  // namespace korvane
