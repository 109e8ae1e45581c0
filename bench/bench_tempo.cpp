// The tempo map is rebuilt every frame and its grid drawn every frame: the
// build with 1,000 tempo markers and the beat grid over an hour at 48 kHz
// must both stay far below one frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ratio_main.h"
#include "tempo/tempo_map.h"

namespace {

using korvane::GridLine;
using korvane::TempoEvent;
using korvane::TempoMap;

constexpr uint32_t kRate = 48000;
constexpr double kHour = 3600.0 * kRate;
constexpr int kMarkers = 1000;

// Tempo changes, metre changes and ramps spread over the hour, in a shuffled
// list order as a document's marker list may hold them.
std::vector<TempoEvent> hour_of_events() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> bpm(70.0f, 180.0f);
  std::vector<TempoEvent> events;
  for (int i = 0; i < kMarkers; ++i) {
    TempoEvent e;
    e.pos = kHour * i / kMarkers + (i % 7) * 1000.0;
    if (i % 4 != 1) e.bpm = bpm(rng);
    if (i % 3 == 0 || !e.bpm) e.beats_per_bar = 2 + i % 6;
    e.ramp = e.bpm && i % 5 == 0;
    events.push_back(e);
  }
  std::shuffle(events.begin(), events.end(), rng);
  return events;
}

const std::vector<TempoEvent>& events() {
  static const std::vector<TempoEvent> e = hour_of_events();
  return e;
}

const TempoMap& hour_map() {
  static const TempoMap map = korvane::build_tempo_map(120.0f, kRate, 0.0, 4, events());
  return map;
}

// Milliseconds per call of the last (reported) run of each benchmark.
std::map<std::string, double>& figures_ms() {
  static std::map<std::string, double> f;
  return f;
}

template <typename Body>
void timed(benchmark::State& state, const std::string& figure, Body body) {
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - t0;
  if (state.iterations() > 0) figures_ms()[figure] = spent.count() / static_cast<double>(state.iterations());
}

void build_ours(benchmark::State& state) {
  timed(state, "tempo_build_1000_markers_ms", [] {
    TempoMap map = korvane::build_tempo_map(120.0f, kRate, 0.0, 4, events());
    benchmark::DoNotOptimize(map.segments.data());
  });
  state.counters["segments"] = static_cast<double>(hour_map().segments.size());
}

// The floor of any build: copy the events and sort them stably by position.
void build_base(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<TempoEvent> copy = events();
    std::stable_sort(copy.begin(), copy.end(), [](const TempoEvent& a, const TempoEvent& b) { return a.pos < b.pos; });
    benchmark::DoNotOptimize(copy.data());
  }
}

void grid_ours(benchmark::State& state) {
  size_t count = 0;
  timed(state, "tempo_grid_lines_hour_ms", [&] {
    std::vector<GridLine> lines = korvane::beat_grid_lines(hour_map(), 0.0, kHour, 1.0);
    count = lines.size();
    benchmark::DoNotOptimize(lines.data());
  });
  state.counters["lines"] = static_cast<double>(count);
}

// A plain loop filling a list of the same number of grid lines.
void grid_base(benchmark::State& state) {
  const size_t count = korvane::beat_grid_lines(hour_map(), 0.0, kHour, 1.0).size();
  for (auto _ : state) {
    std::vector<GridLine> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) lines.push_back({static_cast<double>(i) * 24000.0, static_cast<double>(i)});
    benchmark::DoNotOptimize(lines.data());
  }
}

void publish_figures(benchmark::State& state) {
  for (auto _ : state) {
  }
  for (const auto& [name, ms] : figures_ms()) report_figure(name, ms);
}

BENCHMARK(build_ours)->Name("tempo_build/ours");
BENCHMARK(build_base)->Name("tempo_build/base");
BENCHMARK(grid_ours)->Name("tempo_grid_hour/ours");
BENCHMARK(grid_base)->Name("tempo_grid_hour/base");
BENCHMARK(publish_figures)->Name("tempo_figures")->Iterations(1);

}  // namespace
