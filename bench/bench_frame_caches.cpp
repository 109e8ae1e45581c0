// Canvas frames over an hour of stereo 48 kHz whose caches of the samples
// must outlive everything that is not audio. Each frame goes through the
// canvas's pointer handling and painting into a headless ImGui draw list,
// the spectrogram through the window's own layer.
// - drag_frame_hour_waveform(_tenth): one follow frame of a marker drag over
//   the whole hour (a tenth of it), against one min/max pass over the
//   samples in view;
// - drag_frame_hour_spectrum(_tenth): the same in the Spectrum view, against
//   a frame of the same view in which nothing changed;
// - the Spectrum round trip's memory: open, Spectrum, back to Waveform,
//   which lets the mono mix go;
// - spectrum_frame_10000_regions: the Spectrum view of ten minutes holding
//   10,000 regions, 20 of them in view, against one holding only those 20.
// The sides take turns of a few frames, so that the load of a shared
// machine falls on both, and each reports its median.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_canvas.h"
#include "ratio_main.h"
#include "ui/peak_summary.h"

namespace korvane {
namespace {

using bench::FrameCanvas;
using bench::seconds_of;

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kFrames = uint64_t{kRate} * 3600;
constexpr Modifiers kAlt{.alt = true};

// The hour with a marker in its middle. Undo for large samples is off and
// the engine holds nothing of it, so that a drag changes the document in
// place instead of copying an hour first.
AppState& window() {
  static AppState* app = [] {
    auto* a = new AppState();
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = kRate;
    doc->channels.assign(2, std::vector<float>(kFrames));
    for (auto& ch : doc->channels.write_all())
      for (uint64_t i = 0; i < kFrames; ++i) ch[i] = static_cast<float>((i * 7919) % 2001) / 2000.0f - 0.5f;
    Marker m;
    m.pos = kFrames / 2;
    doc->markers.push_back(m);
    stamp_audio_change(*doc);
    a->doc = doc;
    a->undo_large = false;
    a->show_regions = a->had_markers = true;
    return a;
  }();
  return *app;
}

// One min/max pass over the samples [start, start + len) of every channel.
void minmax_pass(const AppState& app) {
  const auto lo = static_cast<uint64_t>(app.view_start);
  const auto n = static_cast<uint64_t>(app.view_len);
  for (const auto& ch : app.doc->channels) {
    float mn = 1.0f, mx = -1.0f;
    fold_samples(std::span<const float>(ch).subspan(lo, n), mn, mx);
    benchmark::DoNotOptimize(mn);
    benchmark::DoNotOptimize(mx);
  }
}

struct Pair {
  double ours = 0;
  double base = 0;
  bool ok = true;
};

// Median seconds of one drag follow frame and of the baseline, for a view
// of `share` of the hour around the marker in `display`.
Pair drag_pair(DisplayMode display, double share) {
  AppState& app = window();
  FrameCanvas canvas;
  app.display = display;
  app.view_len = static_cast<double>(kFrames) * share;
  app.view_start = static_cast<double>(kFrames / 2) - app.view_len / 2;
  const float marker_x = canvas.x_of(app, static_cast<double>(app.doc->markers[0].pos));
  canvas.frame(app);  // builds what the view needs: summaries, mix, picture
  canvas.frame(app);
  std::vector<double> ours, base;
  float x = marker_x;
  Pair pair;
  for (int turn = 0; turn < 24; ++turn) {
    canvas.frame(app, PointerEvent::Kind::Press, x, kAlt);
    x += 8.0f;
    canvas.frame(app, PointerEvent::Kind::Move, x, kAlt);  // past the threshold: the drag is on
    if (app.drag_kind != CanvasDrag::MoveMarker) pair.ok = false;
    double follow = 0;
    for (int i = 0; i < 8; ++i) {
      x += (turn % 2 ? -1.0f : 1.0f);
      follow += seconds_of([&] { canvas.frame(app, PointerEvent::Kind::Move, x, kAlt); });
    }
    canvas.frame(app, PointerEvent::Kind::Release, x, kAlt);
    // The engine lets go of the hour again, so that the next drag does not
    // copy it (what it costs is the drag start's, measured elsewhere).
    publish_document_to_engine(app.shared(), std::make_shared<SampleDoc>());
    collect_engine_leftovers(app);
    double plain = 0;
    for (int i = 0; i < 8; ++i)
      plain += seconds_of([&] { display == DisplayMode::Waveform ? minmax_pass(app) : canvas.frame(app); });
    if (turn < 2) continue;  // settling
    ours.push_back(follow / 8);
    base.push_back(plain / 8);
  }
  pair.ours = median(ours);
  pair.base = median(base);
  app.doc->markers[0].pos = kFrames / 2;
  return pair;
}

void report(benchmark::State& state, const Pair& p, bool ours) {
  if (!p.ok) state.SkipWithError("the press did not take the marker");
  for (auto _ : state) state.SetIterationTime(ours ? p.ours : p.base);
}

// Each pair is measured once, the first time either of its sides asks.
template <DisplayMode D, bool Tenth>
const Pair& drag() {
  static const Pair p = drag_pair(D, Tenth ? 0.1 : 1.0);
  return p;
}

// Open (the hour in the window), Spectrum, back to Waveform: the peak above
// the open window and what stays after the return.
void BM_spectrum_round_trip(benchmark::State& state) {
  AppState& app = window();
  FrameCanvas canvas;
  for (auto _ : state) {
    app.display = DisplayMode::Waveform;
    app.view_start = 0;
    app.view_len = static_cast<double>(kFrames);
    app.spectrogram_cache = SpectrogramCache{};  // the picture is made anew
    canvas.textures.kept.clear();
    canvas.frame(app);
    const double open = status_mb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark from here
    app.display = DisplayMode::Spectrum;
    canvas.frame(app);
    const double in_spectrum = status_mb("VmRSS:");
    app.display = DisplayMode::Waveform;
    canvas.frame(app);
    const double after = status_mb("VmRSS:");
    const double peak = status_mb("VmHWM:");
    const double channel_mb = static_cast<double>(kFrames * sizeof(float)) / (1024.0 * 1024.0);
    report_figure("spectrum_round_trip_channel_mb", channel_mb);
    report_figure("spectrum_round_trip_peak_over_open_mb", peak - open);
    report_figure("spectrum_round_trip_spectrum_over_open_mb", in_spectrum - open);
    report_figure("spectrum_round_trip_after_return_over_open_mb", after - open);
    if (app.mono_mix_cache.samples) state.SkipWithError("the mix outlived the Spectrum view");
  }
}

// Ten minutes of mono with 10,000 regions (or only the 20 that show),
// the view on 20 of them, in the Spectrum view.
std::unique_ptr<AppState> regions_window(bool all) {
  constexpr uint64_t kLength = 600ull * kRate, kRegions = 10'000, kSpacing = kLength / kRegions;
  constexpr uint64_t kFirstInView = 5'000, kInView = 20;
  auto app = std::make_unique<AppState>();
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = kRate;
  doc->channels.assign(1, std::vector<float>(kLength));
  std::vector<float>& ch = doc->channels.write(0);
  for (uint64_t s = 0; s < kLength; ++s) ch[s] = 0.5f * std::sin(0.001f * static_cast<float>(s % 100'000));
  for (uint64_t n = 0; n < kRegions; ++n) {
    if (!all && (n < kFirstInView || n >= kFirstInView + kInView)) continue;
    Marker m;
    m.pos = n * kSpacing + kSpacing / 4;
    m.end = m.pos + kSpacing / 2;
    m.name = "Region " + std::to_string(n + 1);
    doc->markers.push_back(std::move(m));
  }
  stamp_audio_change(*doc);
  app->doc = doc;
  app->display = DisplayMode::Spectrum;
  app->show_regions = app->had_markers = true;
  app->view_start = static_cast<double>(kFirstInView * kSpacing);
  app->view_len = static_cast<double>(kInView * kSpacing);
  return app;
}

const bench::TurnMedians& regions_pair() {
  static const bench::TurnMedians p = [] {
    std::unique_ptr<AppState> all = regions_window(true), few = regions_window(false);
    FrameCanvas all_canvas, few_canvas;
    return bench::in_turns([](bool) {}, [&](bool side) { (side ? all_canvas : few_canvas).frame(side ? *all : *few); }, 20,
                    50);
  }();
  return p;
}

void regions_ours(benchmark::State& s) {
  for (auto _ : s) s.SetIterationTime(regions_pair().ours);
}
void regions_base(benchmark::State& s) {
  for (auto _ : s) s.SetIterationTime(regions_pair().base);
}
void waveform_ours(benchmark::State& s) { report(s, drag<DisplayMode::Waveform, false>(), true); }
void waveform_base(benchmark::State& s) { report(s, drag<DisplayMode::Waveform, false>(), false); }
void waveform_tenth_ours(benchmark::State& s) { report(s, drag<DisplayMode::Waveform, true>(), true); }
void waveform_tenth_base(benchmark::State& s) { report(s, drag<DisplayMode::Waveform, true>(), false); }
void spectrum_ours(benchmark::State& s) { report(s, drag<DisplayMode::Spectrum, false>(), true); }
void spectrum_base(benchmark::State& s) { report(s, drag<DisplayMode::Spectrum, false>(), false); }
void spectrum_tenth_ours(benchmark::State& s) { report(s, drag<DisplayMode::Spectrum, true>(), true); }
void spectrum_tenth_base(benchmark::State& s) { report(s, drag<DisplayMode::Spectrum, true>(), false); }

#define KORVANE_PAIR(fn, name) \
  BENCHMARK(fn)->Name(name)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1)

BENCHMARK(BM_spectrum_round_trip)->Name("spectrum_round_trip_memory")->Unit(benchmark::kMillisecond)->Iterations(1);
KORVANE_PAIR(waveform_ours, "drag_frame_hour_waveform/ours");
KORVANE_PAIR(waveform_base, "drag_frame_hour_waveform/base");
KORVANE_PAIR(waveform_tenth_ours, "drag_frame_hour_waveform_tenth/ours");
KORVANE_PAIR(waveform_tenth_base, "drag_frame_hour_waveform_tenth/base");
KORVANE_PAIR(spectrum_ours, "drag_frame_hour_spectrum/ours");
KORVANE_PAIR(spectrum_base, "drag_frame_hour_spectrum/base");
KORVANE_PAIR(spectrum_tenth_ours, "drag_frame_hour_spectrum_tenth/ours");
KORVANE_PAIR(spectrum_tenth_base, "drag_frame_hour_spectrum_tenth/base");
KORVANE_PAIR(regions_ours, "spectrum_frame_10000_regions/ours");
KORVANE_PAIR(regions_base, "spectrum_frame_10000_regions/base");

}  // namespace
}  // namespace korvane
