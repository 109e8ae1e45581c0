// Ten seconds of stereo output at 48 kHz in 256-frame buffers, with
// everything the renderer can mix at once: a 44.1 kHz document at varispeed
// 1.37 looping, two play-along takes, the metronome and the monitored input.
// Pairs against copying the same number of samples; the real-time factor is
// render time over audio time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/renderer.h"
#include "ratio_main.h"

namespace korvane {
namespace {

constexpr double kRate = 48000.0;
constexpr uint64_t kFrames = 256;
constexpr uint64_t kSamples = 2 * kFrames;
constexpr double kSeconds = 10.0;
constexpr uint64_t kBuffers = static_cast<uint64_t>(kSeconds * kRate) / kFrames;

DocPtr tone_doc(double seconds, double hz, uint32_t rate) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = rate;
  const size_t n = static_cast<size_t>(seconds * rate);
  doc->channels.assign(2, std::vector<float>(n));
  std::vector<float>& left = doc->channels.write(0);
  std::vector<float>& right = doc->channels.write(1);
  for (size_t i = 0; i < n; ++i) {
    const float v = 0.3f * static_cast<float>(std::sin(2 * M_PI * hz * double(i) / rate));
    left[i] = v;
    right[i] = -v;
  }
  return doc;
}

struct RenderRig {
  std::shared_ptr<EngineShared> sh = make_engine_shared();
  RenderState state{kRate, kFrames};
  std::vector<float> out = std::vector<float>(kSamples);
  std::vector<StereoFrame> input = std::vector<StereoFrame>(kFrames, StereoFrame{0.1f, -0.1f});

  RenderRig() {
    publish_document_to_engine(*sh, tone_doc(60.0, 220.0, 44100));
    auto takes = std::make_shared<const PlayAlongList>(
        PlayAlongList{tone_doc(30.0, 330.0, 44100), tone_doc(30.0, 440.0, 48000)});
    publish_play_along_list_to_engine(*sh, std::move(takes));
    sh->varispeed = 1.37f;
    sh->loop_on = true;
    sh->loop_start = 44100;
    sh->play_end = 44100 * 8;
    sh->metronome = true;
    sh->monitoring = true;
    sh->input_rate = 48000;
    sh->playing = true;
  }

  // One buffer as the callbacks would see it: the input side queues its
  // frames, the output side zeroes and renders.
  void buffer() {
    sh->monitor_frames.try_with([&](MonitorQueue& q) { q.push_back(input.data(), input.size()); });
    std::fill(out.begin(), out.end(), 0.0f);
    render_output(*sh, out.data(), out.size(), 2, kRate, state);
    benchmark::DoNotOptimize(out.data());
  }
};

void render_10s_stereo_ours(benchmark::State& state) {
  RenderRig rig;
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (uint64_t b = 0; b < kBuffers; ++b) rig.buffer();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  if (!rig.sh->playing.load()) state.SkipWithError("playback stopped");
  report_figure("render_10s_stereo_realtime_factor", seconds / double(runs) / kSeconds);
}
// A fixed count runs the body once, so the figure is reported once.
BENCHMARK(render_10s_stereo_ours)->Name("render_10s_stereo/ours")->Iterations(40)->Unit(benchmark::kMillisecond);

void render_10s_stereo_base(benchmark::State& state) {
  std::vector<float> src(kSamples, 0.25f);
  std::vector<float> dst(kSamples);
  for (auto _ : state) {
    for (uint64_t b = 0; b < kBuffers; ++b) {
      std::memcpy(dst.data(), src.data(), kSamples * sizeof(float));
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
}
BENCHMARK(render_10s_stereo_base)->Name("render_10s_stereo/base")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
