// The buffer operations on one hour of stereo audio at 48 kHz, each against
// one memcpy of the bytes the operation must move. Where the operation has
// to produce new memory (a buffer that grows, a copy, a resampled channel),
// the memcpy also writes into newly allocated memory. The conversion runs on
// a window's thread pool; the memcpy on one thread. Freed memory stays with
// the process and is touched once before the runs, so both sides work on
// mapped pages and the figures show the code, not the kernel's first touch
// of a page (which costs far more than the copy on some virtual machines).
// Setup and freeing are not timed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "doc/buffer_ops.h"
#include "ratio_main.h"

namespace korvane {
namespace {

constexpr uint64_t kHour48k = 48000ull * 3600;  // 172,800,000 samples a channel
constexpr uint64_t kHour44k = 44100ull * 3600;
constexpr uint64_t kTenSeconds = 48000ull * 10;

using Clock = std::chrono::steady_clock;

// Big blocks come from the heap and are never handed back to the system.
const bool kHeapWarmed = [] {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  const size_t bytes = size_t{5} << 30;  // above the runs' peak (about three copies of the hour)
  char* p = static_cast<char*>(std::malloc(bytes));
  if (p) {
    for (size_t i = 0; i < bytes; i += 4096) p[i] = 1;
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
  return p != nullptr;
}();

std::vector<float> filled(uint64_t n) {
  std::vector<float> b(n);
  for (uint64_t i = 0; i < n; ++i) b[i] = static_cast<float>(i & 1023) * (1.0f / 1024.0f) - 0.5f;
  return b;
}

SampleDoc hour_doc(uint64_t samples, uint32_t rate) {
  SampleDoc doc = new_sample_doc();
  doc.rate = rate;
  doc.channels = {filled(samples), filled(samples)};
  doc.markers.resize(100);
  for (size_t i = 0; i < doc.markers.size(); ++i) doc.markers[i].pos = i * (samples / 100);
  return doc;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One memcpy of n floats per channel of a stereo source into new memory.
void fresh_copy_base(benchmark::State& state, uint64_t n) {
  const std::vector<float> src[2] = {filled(n), filled(n)};
  for (auto _ : state) {
    std::unique_ptr<float[]> dst[2];
    auto t0 = Clock::now();
    for (int c = 0; c < 2; ++c) {
      dst[c].reset(new float[n]);  // left uninitialised
      std::memcpy(dst[c].get(), src[c].data(), n * sizeof(float));
    }
    state.SetIterationTime(seconds_since(t0));
    benchmark::DoNotOptimize(dst[0].get());
    benchmark::DoNotOptimize(dst[1].get());
  }
}

// A document sized exactly (as after loading or copy on write) grows by ten
// seconds in the middle: every sample lands in new memory once.
void BM_insert_ours(benchmark::State& state) {
  SampleDoc doc = hour_doc(kHour48k, 48000);
  ChannelBuffers clip = {filled(kTenSeconds), filled(kTenSeconds)};
  for (auto _ : state) {
    auto t0 = Clock::now();
    insert_audio_at(doc, kHour48k / 2, clip, true);
    state.SetIterationTime(seconds_since(t0));
    for (auto& ch : doc.channels.write_all()) {
      ch.resize(kHour48k);
      ch.shrink_to_fit();
    }
  }
}
void BM_insert_base(benchmark::State& state) { fresh_copy_base(state, kHour48k + kTenSeconds); }

// Ten seconds out of the middle: the half hour behind them moves up in place.
void BM_delete_ours(benchmark::State& state) {
  SampleDoc doc = hour_doc(kHour48k, 48000);
  for (auto _ : state) {
    auto t0 = Clock::now();
    delete_audio_range(doc, kHour48k / 2, kHour48k / 2 + kTenSeconds, true);
    state.SetIterationTime(seconds_since(t0));
    for (auto& ch : doc.channels.write_all()) ch.resize(kHour48k);
  }
}
void BM_delete_base(benchmark::State& state) {
  std::vector<float> ch[2] = {filled(kHour48k), filled(kHour48k)};
  const uint64_t from = kHour48k / 2 + kTenSeconds, tail = kHour48k - from;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (auto& c : ch) std::memcpy(c.data(), c.data() + from, tail * sizeof(float));  // no overlap
    state.SetIterationTime(seconds_since(t0));
  }
}

// The whole hour to the clipboard.
void BM_copy_ours(benchmark::State& state) {
  SampleDoc doc = hour_doc(kHour48k, 48000);
  for (auto _ : state) {
    auto t0 = Clock::now();
    ChannelBuffers copy = copy_audio_range(doc.channels, 0, kHour48k);
    state.SetIterationTime(seconds_since(t0));
    benchmark::DoNotOptimize(copy[0].data());
  }
}
void BM_copy_base(benchmark::State& state) { fresh_copy_base(state, kHour48k); }

// The pool a window makes: as many threads as cores, at most 8.
ThreadPool& pool() {
  static ThreadPool p;
  return p;
}

// An hour recorded at 44.1 kHz brought to 48 kHz on a window's threads.
// The memory bandwidth of a shared machine swings from second to second, so
// the conversion and the memcpy take turns and each side reports its median;
// the first turn only settles (the pool's threads start).
struct Turns {
  double ours = 0, base = 0;
};

const Turns& convert_turns() {
  static const Turns turns = [] {
    constexpr int kTurns = 8, kSettle = 1;
    report_figure("convert_sample_rate_threads", pool().threads());
    const std::vector<float> src[2] = {filled(kHour48k), filled(kHour48k)};
    std::vector<double> ours, base;
    for (int turn = 0; turn < kTurns; ++turn) {
      SampleDoc doc = hour_doc(kHour44k, 44100);
      auto t0 = Clock::now();
      (void)convert_sample_rate(doc, 48000, &pool());
      const double convert = seconds_since(t0);
      benchmark::DoNotOptimize(doc.channels[0].data());
      doc = SampleDoc{};
      std::unique_ptr<float[]> dst[2];
      t0 = Clock::now();
      for (int c = 0; c < 2; ++c) {
        dst[c].reset(new float[kHour48k]);  // left uninitialised
        std::memcpy(dst[c].get(), src[c].data(), kHour48k * sizeof(float));
      }
      const double copy = seconds_since(t0);
      benchmark::DoNotOptimize(dst[0].get());
      benchmark::DoNotOptimize(dst[1].get());
      if (turn < kSettle) continue;
      ours.push_back(convert);
      base.push_back(copy);
    }
    return Turns{median(ours), median(base)};
  }();
  return turns;
}

void BM_convert_ours(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(convert_turns().ours);
}
void BM_convert_base(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(convert_turns().base);
}

#define PAIR(what, ours, base)                                                                               \
  BENCHMARK(ours)->Name(what "/ours")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);         \
  BENCHMARK(base)->Name(what "/base")->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

PAIR("insert_audio_at_1h_stereo", BM_insert_ours, BM_insert_base)
PAIR("delete_audio_range_1h_stereo", BM_delete_ours, BM_delete_base)
PAIR("copy_audio_range_1h_stereo", BM_copy_ours, BM_copy_base)
BENCHMARK(BM_convert_ours)
    ->Name("convert_sample_rate_1h_stereo_44k_to_48k/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_convert_base)
    ->Name("convert_sample_rate_1h_stereo_44k_to_48k/base")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
