// The output and input callbacks on a 256-frame stereo buffer in every
// served format. Pairs against copying the same buffer; the figures give
// each callback's cost as a fraction of the buffer's duration at 48 kHz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/input_stream.h"
#include "engine/output_stream.h"
#include "engine/sample_convert.h"
#include "ratio_main.h"

namespace korvane {
namespace {

constexpr size_t kFrames = 256;
// The buffer holds interleaved stereo, two values per frame, so 512 values in all.
constexpr size_t kSamples = 2 * kFrames;
constexpr double kRate = 48000.0;

std::shared_ptr<EngineShared> playing_engine() {
  auto sh = make_engine_shared();
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = 48000;
  // Ten seconds is 480,000 frames, about 1,875 buffers, and looping keeps the callback producing
  // audio for as long as the benchmark runs.
  doc->channels.assign(2, std::vector<float>(48000 * 10, 0.25f));
  publish_document_to_engine(*sh, doc);
  sh->tape_ramp = false;
  sh->loop_on = true;
  sh->playing = true;
  return sh;
}

template <class S>
struct OutputRig {
  OutputCallbackState st = make_output_callback_state(playing_engine(), std::make_shared<std::atomic<uint64_t>>(1), 2,
                                                       kRate, kFrames);
  std::vector<S> buf = std::vector<S>(kSamples);
  uint64_t t = 0;
  void run(void (*cb)(OutputCallbackState&, S*, size_t, const OutputTiming&) noexcept) {
    // 5,333,333 is one buffer's duration in nanoseconds (256 / 48000 s ≈ 5.333 ms), so successive
    // calls see the time advance by exactly one buffer.
    t += 5'333'333;
    cb(st, buf.data(), buf.size(), {t, t + 1'000'000});
  }
};

template <class S>
struct InputRig {
  std::shared_ptr<RecordedBlockChannel> channel = std::make_shared<RecordedBlockChannel>();
  std::shared_ptr<EngineShared> sh = make_engine_shared();
  InputCallbackState st = make_input_callback_state({channel}, sh, 2, {0, 2});
  // Every sample starts at S(1), a nonzero value in every format including uint16_t.
  std::vector<S> buf = std::vector<S>(kSamples, S(1));
  size_t calls = 0;
  InputRig() {
    sh->capturing = true;
    sh->monitoring = true;
  }
  void run(void (*cb)(InputCallbackState&, const S*, size_t, const InputTiming&) noexcept) {
    cb(st, buf.data(), buf.size(), {1000, 0});
    // Draining on every 512th call spreads its cost: one drain per 512 × 256 = 131,072 frames,
    // about 2.7 s at 48 kHz.
    if (++calls % 512 == 0) channel->drain();  // the window's share
  }
};

// Cb is a non-type template parameter, so each format gets its own instantiation with the callback
// known at compile time.
template <class S, auto Cb>
void BM_Output(benchmark::State& state) {
  OutputRig<S> rig;
  for (auto _ : state) {
    rig.run(Cb);
    benchmark::DoNotOptimize(rig.buf.data());
  }
}

template <class S, auto Cb>
void BM_Input(benchmark::State& state) {
  InputRig<S> rig;
  for (auto _ : state) {
    rig.run(Cb);
    // The input callback returns nothing and writes only into the rig's state. ClobberMemory keeps
    // those writes from being treated as dead.
    benchmark::ClobberMemory();
  }
}

// The baseline: copying a buffer of the same size.
template <class S>
void BM_Copy(benchmark::State& state) {
  // The byte count depends on the format. For double it is 512 × 8 = 4096 bytes; for int16_t it is
  // 1024 bytes.
  std::vector<S> a(kSamples, S(1)), b(kSamples);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kSamples * sizeof(S));
    benchmark::DoNotOptimize(b.data());
  }
}

// The clamp every output sample passes, which also turns NaN into silence,
// against the plain clamp to full scale, over one rendered buffer.
template <bool Finite>
void BM_Clamp(benchmark::State& state) {
  std::vector<float> in(kSamples), out(kSamples);
  // The inputs run from -1.4 (i % 97 = 0) to 1.48 (i % 97 = 96), so some samples fall outside full
  // scale on both ends and exercise the clamp.
  for (size_t i = 0; i < kSamples; ++i) in[i] = static_cast<float>(i % 97) * 0.03f - 1.4f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(in.data());
    for (size_t i = 0; i < kSamples; ++i)
      out[i] = Finite ? unit_sample(in[i] + out[i] * 0.5f) : std::clamp(in[i] + out[i] * 0.5f, -1.0f, 1.0f);
    benchmark::DoNotOptimize(out.data());
  }
}

template <class Rig, class Cb>
double fraction_of_buffer(Rig& rig, Cb cb) {
  constexpr int kCalls = 20000;
  // A thousand untimed calls come first, so the timing starts from a warmed-up state.
  for (int i = 0; i < 1000; ++i) rig.run(cb);
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) rig.run(cb);
  const double per_call = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kCalls;
  // The time per call is divided by the buffer's duration, 256 / 48000 ≈ 0.005333 s. For example,
  // 53 µs per call gives about 0.01, one percent of the buffer.
  return per_call / (kFrames / kRate);
}

template <template <class> class Rig, class S, class Cb>
void figure(const char* name, Cb cb) {
  // Each figure gets a new rig, so every callback is measured from its own untouched state.
  Rig<S> rig;
  report_figure(name, fraction_of_buffer(rig, cb));
}

// Once: every callback's share of its buffer's time.
void BM_Figures(benchmark::State& state) {
  for (auto _ : state) {
    // S is given explicitly because the rig is built before cb is seen. The callback's type must
    // match what Rig<S>::run accepts.
    figure<OutputRig, double>("output_callback_f64_fraction_of_buffer", &output_callback_f64);
    figure<OutputRig, float>("output_callback_f32_fraction_of_buffer", &output_callback_f32);
    figure<OutputRig, int32_t>("output_callback_i32_fraction_of_buffer", &output_callback_i32);
    figure<OutputRig, int16_t>("output_callback_i16_fraction_of_buffer", &output_callback_i16);
    figure<OutputRig, uint16_t>("output_callback_u16_fraction_of_buffer", &output_callback_u16);
    figure<InputRig, double>("input_callback_f64_fraction_of_buffer", &input_callback_f64);
    figure<InputRig, float>("input_callback_f32_fraction_of_buffer", &input_callback_f32);
    figure<InputRig, int32_t>("input_callback_i32_fraction_of_buffer", &input_callback_i32);
    figure<InputRig, int16_t>("input_callback_i16_fraction_of_buffer", &input_callback_i16);
    figure<InputRig, uint16_t>("input_callback_u16_fraction_of_buffer", &input_callback_u16);
  }
}

}  // namespace
}  // namespace korvane

using namespace korvane;
BENCHMARK(BM_Output<double, &output_callback_f64>)->Name("output_callback_f64/ours");
// The base side is a memcpy of the same number of values in the same sample type, so the pair
// isolates what the callback adds beyond moving the bytes.
BENCHMARK(BM_Copy<double>)->Name("output_callback_f64/base");
BENCHMARK(BM_Output<float, &output_callback_f32>)->Name("output_callback_f32/ours");
BENCHMARK(BM_Copy<float>)->Name("output_callback_f32/base");
BENCHMARK(BM_Output<int32_t, &output_callback_i32>)->Name("output_callback_i32/ours");
BENCHMARK(BM_Copy<int32_t>)->Name("output_callback_i32/base");
BENCHMARK(BM_Output<int16_t, &output_callback_i16>)->Name("output_callback_i16/ours");
BENCHMARK(BM_Copy<int16_t>)->Name("output_callback_i16/base");
BENCHMARK(BM_Output<uint16_t, &output_callback_u16>)->Name("output_callback_u16/ours");
BENCHMARK(BM_Copy<uint16_t>)->Name("output_callback_u16/base");
BENCHMARK(BM_Input<double, &input_callback_f64>)->Name("input_callback_f64/ours");
BENCHMARK(BM_Copy<double>)->Name("input_callback_f64/base");
BENCHMARK(BM_Input<float, &input_callback_f32>)->Name("input_callback_f32/ours");
BENCHMARK(BM_Copy<float>)->Name("input_callback_f32/base");
BENCHMARK(BM_Input<int32_t, &input_callback_i32>)->Name("input_callback_i32/ours");
BENCHMARK(BM_Copy<int32_t>)->Name("input_callback_i32/base");
BENCHMARK(BM_Input<int16_t, &input_callback_i16>)->Name("input_callback_i16/ours");
BENCHMARK(BM_Copy<int16_t>)->Name("input_callback_i16/base");
BENCHMARK(BM_Input<uint16_t, &input_callback_u16>)->Name("input_callback_u16/ours");
BENCHMARK(BM_Copy<uint16_t>)->Name("input_callback_u16/base");
BENCHMARK(BM_Clamp<true>)->Name("output_sample_clamp/ours");
BENCHMARK(BM_Clamp<false>)->Name("output_sample_clamp/base");
// A single iteration is enough because BM_Figures already runs 21,000 calls per callback and
// reports through report_figure rather than through the framework's timing.
BENCHMARK(BM_Figures)->Name("callback_figures")->Iterations(1);
