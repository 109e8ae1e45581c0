// One frame of a recording: the recorder takes 16 ms of 48 kHz stereo from
// the input channel and the canvas refreshes 1,100 peak columns over the
// whole recording. At an hour recorded it must cost at most 1.5 times the
// same frame at one minute: the frame's work follows the new audio, not the
// length of the take.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/recorder.h"
#include "engine/audio_system.h"
#include "platform/test_audio_host.h"
#include "ratio_main.h"
#include "ui/waveform_lanes.h"

namespace {

using namespace korvane;

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kBlockFrames = kRate * 16 / 1000;  // 768
constexpr uint64_t kColumns = 1100;

void install_input() {
  static const bool done = [] {
    auto host = std::make_shared<TestAudioHost>("System");
    host->add_device({.name = "Mic", .input = test_config(2, kRate, SampleFormat::F32)});
    install_audio_hosts([host] { return host; }, [] { return AudioHostPtr(); });
    return true;
  }();
  (void)done;
}

// A window recording for `minutes` already, its canvas up to date.
std::unique_ptr<AppState> recording_of(uint64_t minutes) {
  install_input();
  auto app = std::make_unique<AppState>();
  start_recording(*app);
  SampleDoc& doc = *app->doc;
  const uint64_t length = minutes * 60 * kRate;
  // Room for the frames the benchmark adds; growing an hour of audio is a
  // copy the recording pays once in a while, not in every frame.
  for (auto& ch : doc.channels) {
    ch.reserve(length + 10 * 60 * kRate);
    ch.resize(length);
    for (uint64_t s = 0; s < length; ++s) ch[s] = 0.5f * std::sin(0.001f * static_cast<float>(s % 100'000));
  }
  app->record_write_pos = length;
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

void run(benchmark::State& state, uint64_t minutes) {
  std::unique_ptr<AppState> app = recording_of(minutes);
  frame(*app, 0);
  uint64_t k = 0;
  for (auto _ : state) frame(*app, ++k);
}

void ours(benchmark::State& state) { run(state, 60); }
void base(benchmark::State& state) { run(state, 1); }

BENCHMARK(ours)->Name("recording_frame_hour_vs_minute/ours")->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(base)->Name("recording_frame_hour_vs_minute/base")->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
