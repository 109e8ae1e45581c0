// The mini view's overview of an hour of stereo 48 kHz while a recording
// appends to it: every frame the length changes and the 160 columns are
// made again. Against one full min/max scan of the same audio, it must cost
// at most 2%.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "app/mini_overview.h"
#include "hour_window.h"
#include "ratio_main.h"

namespace {

using namespace korvane;

constexpr uint64_t kBlock = 768;  // 16 ms at 48 kHz

AppState& hour() {
  static std::unique_ptr<AppState> app = [] {
    std::unique_ptr<AppState> a(new_hour_window());
    // Room for the frames appended below, as a recording reserves ahead.
    for (auto& ch : a->doc->channels.write_all()) ch.reserve(kHourFrames + 100'000 * kBlock);
    return a;
  }();
  return *app;
}

void BM_mini_overview_ours(benchmark::State& state) {
  AppState& app = hour();
  SampleDoc& doc = *app.doc;
  for (auto _ : state) {
    state.PauseTiming();
    if (doc.channels[0].size() + kBlock > doc.channels[0].capacity())
      for (auto& ch : doc.channels.write_all()) ch.resize(kHourFrames);
    for (auto& ch : doc.channels.write_all()) ch.resize(ch.size() + kBlock, 0.25f);
    state.ResumeTiming();
    benchmark::DoNotOptimize(mini_overview_of(doc, app.mini_overview).data());
  }
}

void BM_mini_overview_base(benchmark::State& state) {
  const SampleDoc& doc = *hour().doc;
  for (auto _ : state) {
    float lo = 0.0f, hi = 0.0f;
    for (const auto& ch : doc.channels) {
      for (float v : ch) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
}

}  // namespace

BENCHMARK(BM_mini_overview_ours)->Name("mini_overview/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_mini_overview_base)->Name("mini_overview/base")->Unit(benchmark::kMicrosecond);
