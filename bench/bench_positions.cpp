// Snapping a pointer with every target on (regions, grid, pitch period, zero
// crossings) on one hour of stereo audio against the same on ten seconds:
// the cost must not grow with the document, so the ratio stays near 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/positions.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = 48'000;

// A window holding `frames` of a 220 Hz tone with a few regions, zoomed to
// 20 ms around the middle like a user placing a cut.
std::unique_ptr<AppState> window_with(uint64_t frames) {
  auto app = std::make_unique<AppState>();
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = kRate;
  doc->channels.assign(2, std::vector<float>(frames));
  for (auto& ch : doc->channels.write_all())
    for (uint64_t i = 0; i < frames; ++i)
      ch[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / kRate)) + 0.01f;
  for (int k = 1; k <= 8; ++k) {
    Marker m;
    m.pos = frames * k / 10;
    m.end = m.pos + kRate;
    doc->markers.push_back(m);
  }
  app->doc = doc;
  app->snap = Snap{true, true, true, true, true};
  app->view_len = kRate / 50.0;
  app->view_start = static_cast<double>(frames / 2) - app->view_len / 2;
  return app;
}

void snap_around_middle(benchmark::State& state, uint64_t frames) {
  auto app = window_with(frames);
  const double mid = static_cast<double>(frames / 2) + 0.3;
  double nudge = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(snap_position(*app, mid + nudge, 1000.0f));
    nudge = nudge > 100 ? 0 : nudge + 7;
  }
}

void BM_snap_hour(benchmark::State& s) { snap_around_middle(s, uint64_t{kRate} * 3600); }
void BM_snap_ten_seconds(benchmark::State& s) { snap_around_middle(s, uint64_t{kRate} * 10); }

}  // namespace
}  // namespace korvane

BENCHMARK(korvane::BM_snap_ten_seconds)->Name("snap_position_1h_vs_10s/base")->Unit(benchmark::kMicrosecond);
BENCHMARK(korvane::BM_snap_hour)->Name("snap_position_1h_vs_10s/ours")->Unit(benchmark::kMicrosecond);
