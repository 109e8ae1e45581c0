// Whole window frames (window_frame_bench.h) over documents holding many
// things a frame could draw one by one, against the same frame over the
// same audio holding 20 of them:
// - frame_65535_channels: a valid WAV's most channels, 16 frames each, in
//   the stacked layout, against 20 channels of 16 frames;
// - frame_28800_regions_whole_view: an hour of mono auto-sliced at 16 hits
//   a second, the whole hour in view, against the hour holding 20 regions;
// - frame_48000_one_frame_regions: the hour holding 48,000 regions of one
//   frame each (as a side file can give), the whole hour in view.
// Each also reports the peak memory its frames took over the document
// ("figure <name>_drawing_peak_mb").
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "window/window_panels.h"
#include "menu/imgui/popup_menu.h"
#include "ratio_main.h"
#include "window_frame_bench.h"

namespace korvane {
namespace {

constexpr uint64_t kHour = uint64_t{bench::kRate} * 3600;

struct Window {
  bench::WindowFrames frames{"frame-counts"};
  Window() {
    frames.app.draw_panels = imgui_window_panels();
    frames.app.show_open_menu = imgui_open_menu();
  }
};

Window& window() {
  static Window* w = new Window;
  return *w;
}

DocPtr channels_doc(size_t channels, uint64_t frames) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = bench::kRate;
  doc->channels.assign(channels, std::vector<float>(frames));
  for (size_t c = 0; c < channels; ++c) {
    std::vector<float>& ch = doc->channels.write(c);
    for (uint64_t i = 0; i < frames; ++i) ch[i] = static_cast<float>(((c + 1) * (i + 3) * 7919) % 2001) / 2000.0f - 0.5f;
  }
  stamp_audio_change(*doc);
  return doc;
}

// The hour of mono every regions document shares.
const DocPtr& hour() {
  static const DocPtr doc = channels_doc(1, kHour);
  return doc;
}

// The hour with `count` regions of `length` frames, one every hour / count
// frames: all of them, or only `shown` of them spread over the hour.
DocPtr regions_doc(uint64_t count, uint64_t length, uint64_t shown) {
  auto doc = std::make_shared<SampleDoc>(*hour());
  const uint64_t spacing = kHour / count;
  const uint64_t step = shown ? count / shown : 1;
  for (uint64_t n = 0; n < count; n += step) {
    Marker m;
    m.pos = n * spacing;
    m.end = m.pos + length;
    m.name = "Slice " + std::to_string(n + 1);
    doc->markers.push_back(std::move(m));
  }
  stamp_marks_change(*doc);
  return doc;
}

struct Figures {
  bench::FramePair times;
  double peak_mb = 0;
};

// The frames of `many` against those of `few`, the whole document in view,
// and the peak memory the first frames of `many` took over the document.
Figures measure(const DocPtr& many, const DocPtr& few, WaveLayout layout) {
  Window& w = window();
  AppState& app = w.frames.app;
  app.wf_mode = layout;
  app.show_regions = app.had_markers = true;
  auto show = [&](bool first) {
    const DocPtr& doc = first ? many : few;
    if (app.doc == doc) return;
    app.doc = doc;
    app.selection.reset();
    app.view_start = 0;
    app.view_len = static_cast<double>(doc->length());
    publish_document_to_engine(app.shared(), doc);
  };
  Figures out;
  show(false);
  for (int i = 0; i < 3; ++i) w.frames.frame();
  show(true);
  const double before = status_mb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark from here
  for (int i = 0; i < 3; ++i) w.frames.frame();
  out.peak_mb = status_mb("VmHWM:") - before;
  out.times = bench::time_frame_pair(w.frames, show, {}, 40);
  show(false);
  return out;
}

// Each pair is measured once, the first time either side asks; `Make`
// gives the document with many and the one with 20.
template <class Make>
const Figures& figures(const char* name, const Make& make) {
  static const Figures f = [&] {
    const auto [many, few] = make();
    const Figures out = measure(many, few, WaveLayout::Stacked);
    report_figure(std::string(name) + "_drawing_peak_mb", out.peak_mb);
    return out;
  }();
  return f;
}

constexpr uint64_t kSlices = 28'800, kOneFrame = 48'000;
const Figures& channels_figures() {
  return figures("frame_65535_channels", [] { return std::pair(channels_doc(65'535, 16), channels_doc(20, 16)); });
}
const Figures& regions_figures() {
  return figures("frame_28800_regions_whole_view", [] {
    return std::pair(regions_doc(kSlices, kHour / kSlices, 0), regions_doc(kSlices, kHour / kSlices, 20));
  });
}
const Figures& one_frame_figures() {
  return figures("frame_48000_one_frame_regions",
                 [] { return std::pair(regions_doc(kOneFrame, 1, 0), regions_doc(kOneFrame, 1, 20)); });
}

void report(benchmark::State& state, double seconds) {
  for (auto _ : state) state.SetIterationTime(seconds);
}
void channels_ours(benchmark::State& s) { report(s, channels_figures().times.first); }
void channels_base(benchmark::State& s) { report(s, channels_figures().times.second); }
void regions_ours(benchmark::State& s) { report(s, regions_figures().times.first); }
void regions_base(benchmark::State& s) { report(s, regions_figures().times.second); }
void one_frame_ours(benchmark::State& s) { report(s, one_frame_figures().times.first); }
void one_frame_base(benchmark::State& s) { report(s, one_frame_figures().times.second); }

#define KORVANE_PAIR(fn, name) \
  BENCHMARK(fn)->Name(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond)
KORVANE_PAIR(channels_ours, "frame_65535_channels/ours");
KORVANE_PAIR(channels_base, "frame_65535_channels/base");
KORVANE_PAIR(regions_ours, "frame_28800_regions_whole_view/ours");
KORVANE_PAIR(regions_base, "frame_28800_regions_whole_view/base");
KORVANE_PAIR(one_frame_ours, "frame_48000_one_frame_regions/ours");
KORVANE_PAIR(one_frame_base, "frame_48000_one_frame_regions/base");

}  // namespace
}  // namespace korvane
