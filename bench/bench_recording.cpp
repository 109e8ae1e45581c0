// One frame of a recording: the recorder takes 16 ms of 48 kHz stereo from
// the input channel and the canvas refreshes 1,100 peak columns over the
// whole recording. At an hour recorded it must cost at most 1.5 times the
// same frame at one minute: the frame's work follows the new audio, not the
// length of the take. The same with the whole canvas drawn:
// - recording_frame_spectrum_hour_vs_minute: in the Spectrum view, the last
//   30 s in view (the spectrogram and its mono mix follow the recording);
// - ghost_frame: a disinterleave recording over a 30-minute comparison
//   ghost, 30 s in view, against the same frame without the ghost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <memory>

#include "app/record/recorder.h"
#include "engine/audio_system.h"
#include "frame_canvas.h"
#include "ratio_main.h"
#include "scripted_input.h"
#include "ui/waveform_lanes.h"

namespace {

using namespace korvane;

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kBlockFrames = kRate * 16 / 1000;  // 768
constexpr uint64_t kColumns = 1100;

void install_input() { bench::install_stereo_input(kRate); }

float wave(uint64_t s) { return 0.5f * std::sin(0.001f * static_cast<float>(s % 100'000)); }

// A window recording for `seconds` already. With `ghost` it records
// against that document (disinterleave).
std::unique_ptr<AppState> recording_for(uint64_t seconds, DocPtr ghost = nullptr) {
  install_input();
  auto app = std::make_unique<AppState>();
  if (ghost) {
    app->doc = std::move(ghost);
    app->disinterleave_armed = true;
  }
  start_recording(*app);
  SampleDoc& doc = *app->doc;
  const uint64_t length = seconds * kRate;
  // Room for the frames the benchmark adds; growing an hour of audio is a
  // copy the recording pays once in a while, not in every frame.
  for (auto& ch : doc.channels.write_all()) {
    ch.reserve(length + 10 * 60 * kRate);
    ch.resize(length);
    for (uint64_t s = 0; s < length; ++s) ch[s] = wave(s);
  }
  app->record_write_pos = length;
  return app;
}

// The same, its canvas's peaks up to date over the whole recording.
std::unique_ptr<AppState> recording_of(uint64_t minutes) {
  std::unique_ptr<AppState> app = recording_for(minutes * 60);
  const uint64_t length = app->doc->length();
  app->view_start = 0;
  app->view_len = static_cast<double>(length);
  refresh_peak_cache(*app, kColumns);
  return app;
}

// What the input callback sends for 16 ms of stereo.
void send_block(AppState& app, uint64_t k) {
  RecordedBlockChannel& ch = *app.engine.block_sender.channel;
  if (!ch.begin_block(kBlockFrames * 2)) return;
  for (uint64_t i = 0; i < kBlockFrames * 2; ++i) ch.push(0.25f * std::sin(0.01f * static_cast<float>(k + i)));
  ch.end_block();
}

void frame(AppState& app, uint64_t k) {
  send_block(app, k);
  poll_recorder(app);
  app.view_len = static_cast<double>(app.doc->length());
  benchmark::DoNotOptimize(refresh_peak_cache(app, kColumns).data());
}

// The machine may be shared: the two recordings take turns, a hundred
// frames at a time, so that a busy spell falls on both, and each side
// reports its median frame.
struct Medians {
  double hour = 0;
  double minute = 0;
};

const Medians& medians() {
  static const Medians m = [] {
    std::unique_ptr<AppState> hour = recording_of(60), minute = recording_of(1);
    std::vector<double> hours, minutes;
    uint64_t k = 0;
    auto timed = [&](AppState& app, std::vector<double>& out) {
      const auto t0 = std::chrono::steady_clock::now();
      frame(app, ++k);
      out.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    };
    for (int turn = 0; turn < 30; ++turn)
      for (auto* side : {&hours, &minutes})
        for (int f = 0; f < 100; ++f) timed(side == &hours ? *hour : *minute, *side);
    return Medians{median(hours), median(minutes)};
  }();
  return m;
}

void report(benchmark::State& state, double seconds) {
  for (auto _ : state) state.SetIterationTime(seconds);
}

void ours(benchmark::State& state) { report(state, medians().hour); }
void base(benchmark::State& state) { report(state, medians().minute); }

// One frame of the window's canvas while recording: the block drained, the
// view on the last 30 s.
void canvas_frame(AppState& app, bench::FrameCanvas& canvas, uint64_t k) {
  send_block(app, k);
  poll_recorder(app);
  const double length = static_cast<double>(app.doc->length());
  app.view_len = std::min(30.0 * kRate, length);
  app.view_start = length - app.view_len;
  canvas.frame(app);
}

const bench::TurnMedians& spectrum_medians() {
  static const bench::TurnMedians m = [] {
    std::unique_ptr<AppState> hour = recording_for(3600), minute = recording_for(60);
    hour->display = minute->display = DisplayMode::Spectrum;
    bench::FrameCanvas hour_canvas, minute_canvas;
    uint64_t k = 0;
    return bench::in_turns([](bool) {}, [&](bool side) {
      canvas_frame(side ? *hour : *minute, side ? hour_canvas : minute_canvas, ++k);
    });
  }();
  return m;
}

const bench::TurnMedians& ghost_medians() {
  static const bench::TurnMedians m = [] {
    auto kept = std::make_shared<SampleDoc>(new_sample_doc());
    kept->rate = kRate;
    kept->channels.assign(2, std::vector<float>(30 * 60 * kRate));
    for (auto& ch : kept->channels.write_all())
      for (uint64_t s = 0; s < ch.size(); ++s) ch[s] = wave(s * 3);
    stamp_audio_change(*kept);
    std::unique_ptr<AppState> app = recording_for(30, kept);
    const DocPtr ghost = app->ghost_doc;
    bench::FrameCanvas canvas;
    uint64_t k = 0;
    return bench::in_turns([&](bool side) { app->ghost_doc = side ? ghost : nullptr; },
                           [&](bool) { canvas_frame(*app, canvas, ++k); });
  }();
  return m;
}

void spectrum_ours(benchmark::State& state) { report(state, spectrum_medians().ours); }
void spectrum_base(benchmark::State& state) { report(state, spectrum_medians().base); }
void ghost_ours(benchmark::State& state) { report(state, ghost_medians().ours); }
void ghost_base(benchmark::State& state) { report(state, ghost_medians().base); }

BENCHMARK(ours)->Name("recording_frame_hour_vs_minute/ours")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(base)->Name("recording_frame_hour_vs_minute/base")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(spectrum_ours)
    ->Name("recording_frame_spectrum_hour_vs_minute/ours")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(spectrum_base)
    ->Name("recording_frame_spectrum_hour_vs_minute/base")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(ghost_ours)->Name("ghost_frame/ours")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);
BENCHMARK(ghost_base)->Name("ghost_frame/base")->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

}  // namespace
