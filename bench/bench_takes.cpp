// A whole window frame with two kept takes and 10,000 markers on the
// timeline against the same frame without takes: once the takes' shared
// markers are in step, a frame spends nothing on them (window_frame_bench.h).
#include <benchmark/benchmark.h>

#include "window/window_panels.h"
#include "window_frame_bench.h"

namespace korvane {
namespace {

constexpr uint64_t kMarkers = 10'000;

// A short take of its own, as a kept take holds it.
Take kept_take(uint32_t number) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = bench::kRate;
  doc->channels.assign(2, std::vector<float>(bench::kRate, 0.25f));
  Take t;
  t.doc = doc;
  t.overview = take_overview(doc->channels);
  t.number = number;
  return t;
}

const bench::FramePair& frame_times() {
  static const bench::FramePair times = [] {
    auto* w = new bench::WindowFrames("takes");
    w->app.draw_panels = imgui_window_panels();
    // Named markers, every tenth a region, spread over the ten minutes.
    SampleDoc& doc = make_doc_unique(w->app.doc);
    for (uint64_t i = 0; i < kMarkers; ++i) {
      Marker m;
      m.pos = i * (bench::kFrames / kMarkers);
      if (i % 10 == 9) m.end = m.pos + bench::kRate / 10;
      m.name = "Marker " + std::to_string(i + 1);
      doc.markers.push_back(std::move(m));
    }
    doc.revision = next_revision();
    publish_document_to_engine(w->app.shared(), w->app.doc);
    const std::vector<Take> takes = {kept_take(1), kept_take(2)};
    w->app.current_take = 3;
    w->app.take_counter = 3;
    w->app.show_takes = false;  // the same panels on both sides
    // The first frames share the markers and build the peak summaries.
    w->app.takes = takes;
    for (int i = 0; i < 3; ++i) w->frame();
    return bench::time_frame_pair(*w, [&](bool with_takes) {
      if (with_takes)
        w->app.takes = takes;
      else
        w->app.takes.clear();
    });
  }();
  return times;
}

void takes_frame_ours(benchmark::State& state) {
  const double t = frame_times().first;
  for (auto _ : state) state.SetIterationTime(t);
}

void takes_frame_base(benchmark::State& state) {
  const double t = frame_times().second;
  for (auto _ : state) state.SetIterationTime(t);
}

// Both report the interleaved measurement above.
BENCHMARK(takes_frame_ours)
    ->Name("takes_frame_10000_markers/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(takes_frame_base)
    ->Name("takes_frame_10000_markers/base")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
