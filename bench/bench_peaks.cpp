// A change of view (scroll or zoom) refreshes the peak columns of a
// 1,100-point canvas. On an hour of stereo 48 kHz audio that must cost at
// most 5% of one full min/max scan of the audio, at every zoom from the
// whole hour down to single samples; the summaries of the revision are built
// once, before the views change.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "ratio_main.h"
#include "ui/peak_summary.h"
#include "ui/waveform_lanes.h"

namespace {

using namespace korvane;

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kHour = 3600ull * kRate;
constexpr uint64_t kColumns = 1100;

// Music-like audio: a few partials under a slow envelope, plus noise.
DocPtr hour_of_stereo() {
  auto doc = std::make_shared<SampleDoc>();
  doc->rate = kRate;
  stamp_audio_change(*doc);
  doc->channels.assign(2, std::vector<float>(kHour));
  uint32_t lcg = 12345;
  std::vector<float>& left = doc->channels.write(0);
  std::vector<float>& right = doc->channels.write(1);
  for (uint64_t s = 0; s < kHour; ++s) {
    lcg = lcg * 1664525u + 1013904223u;
    float noise = static_cast<float>(lcg >> 8) / 16777216.0f - 0.5f;
    float t = static_cast<float>(s % (kRate * 8)) / kRate;
    float env = 0.3f + 0.3f * std::sin(0.7f * t);
    float tone = std::sin(0.0314f * static_cast<float>(s % 200'000)) * env;
    left[s] = tone + 0.05f * noise;
    right[s] = 0.8f * tone - 0.05f * noise;
  }
  return doc;
}

AppState& app() {
  static std::unique_ptr<AppState> state = [] {
    auto a = std::make_unique<AppState>();
    a->doc = hour_of_stereo();
    a->wf_mode = WaveLayout::Stacked;
    // The revision's summaries are made once, by the first whole view.
    a->view_start = 0;
    a->view_len = static_cast<double>(kHour);
    refresh_peak_cache(*a, kColumns);
    return a;
  }();
  return *state;
}

std::map<std::string, double>& seconds_per_run() {
  static std::map<std::string, double> m;
  return m;
}

template <class Body>
void timed(benchmark::State& state, const std::string& key, const Body& body) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  if (state.iterations() > 0) seconds_per_run()[key] = d.count() / static_cast<double>(state.iterations());
}

void refresh_ours(benchmark::State& state, double view_len, const std::string& name) {
  AppState& a = app();
  a.view_len = view_len;
  const double room = std::max(static_cast<double>(kHour) - view_len, 0.0);
  // Each run scrolls the view by a different amount; the whole hour, which
  // cannot scroll, alternates with a view a column narrower.
  uint64_t k = 0;
  timed(state, name + "/ours", [&] {
    ++k;
    if (room > 0) {
      a.view_start = std::fmod(static_cast<double>(k) * 7919.37 * std::max(view_len / kColumns, 1.0), room);
    } else {
      a.view_start = 0;
      a.view_len = view_len - (k % 2) * (view_len / kColumns);
    }
    benchmark::DoNotOptimize(refresh_peak_cache(a, kColumns).data());
  });
}

void full_scan_base(benchmark::State& state, const std::string& name) {
  const SampleDoc& doc = *app().doc;
  timed(state, name + "/base", [&] {
    for (const auto& ch : doc.channels) {
      float mn = 1.0f, mx = -1.0f;
      fold_samples(ch, mn, mx);
      benchmark::DoNotOptimize(mn);
      benchmark::DoNotOptimize(mx);
    }
  });
}

struct Zoom {
  const char* name;
  double view_len;
};
const Zoom kZooms[] = {
    {"peaks_refresh_hour", static_cast<double>(kHour)},
    {"peaks_refresh_10min", 600.0 * kRate},
    {"peaks_refresh_1min", 60.0 * kRate},
    {"peaks_refresh_5s", 5.0 * kRate},
    {"peaks_refresh_500ms", 0.5 * kRate},
    {"peaks_refresh_1spp", static_cast<double>(kColumns)},  // one sample per point
    {"peaks_refresh_dots", kColumns / 20.0},                 // dot mode
};

int register_all() {
  for (const Zoom& z : kZooms) {
    std::string name = z.name;
    double len = z.view_len;
    benchmark::RegisterBenchmark((name + "/ours").c_str(), [=](benchmark::State& s) { refresh_ours(s, len, name); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((name + "/base").c_str(), [=](benchmark::State& s) { full_scan_base(s, name); })
        ->Unit(benchmark::kMicrosecond);
  }
  // Runs last: the worst of the pairs above.
  benchmark::RegisterBenchmark("peaks_refresh_worst", [](benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(s.iterations());
    double worst = 0;
    for (const Zoom& z : kZooms) {
      auto& m = seconds_per_run();
      std::string n = z.name;
      if (m.count(n + "/ours") && m.count(n + "/base") && m[n + "/base"] > 0) {
        worst = std::max(worst, m[n + "/ours"] / m[n + "/base"]);
      }
    }
    static bool reported = false;
    if (!reported) report_figure("peaks_refresh_worst_ratio", worst);
    reported = true;
  })->Iterations(1);
  return 0;
}
const int registered = register_all();

}  // namespace
