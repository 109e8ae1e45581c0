#pragma once
// A small engine with a document, rendered buffer by buffer as an output
// stream would, with a fixed wall clock.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/engine_shared.h"
#include "engine/renderer.h"

namespace korvane::test {

inline constexpr double kWallClock = 1'700'000'000.0;
inline double fixed_wall_clock() noexcept { return kWallClock; }

// A channel whose sample i is i * step, so a linear read at position p
// gives p * step exactly (within float rounding).
inline std::vector<float> ramp_channel(uint64_t len, float step = 0.001f) {
  std::vector<float> x(len);
  for (uint64_t i = 0; i < len; ++i) x[i] = static_cast<float>(i) * step;
  return x;
}

inline DocPtr make_doc(ChannelBuffers channels, uint32_t rate = 44100) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->channels = std::move(channels);
  doc->rate = rate;
  return doc;
}

struct RenderFixture {
  explicit RenderFixture(double out_rate = 44100.0, uint64_t max_frames = kDefaultRenderFrames)
      : rate(out_rate), state(out_rate, max_frames) {
    state.wall_clock = fixed_wall_clock;
    shared->tape_ramp = false;
  }

  void set_doc(ChannelBuffers channels, uint32_t doc_rate = 44100) {
    publish_document_to_engine(*shared, make_doc(std::move(channels), doc_rate));
  }

  void play_from(double position) {
    shared->position = position;
    shared->playing = true;
  }

  // Renders `frames` frames into a fresh zeroed buffer.
  const std::vector<float>& render(uint64_t frames, uint64_t channels = 2) {
    out.assign(frames * channels, 0.0f);
    render_output(*shared, out.data(), out.size(), channels, rate, state);
    return out;
  }

  // The same, on another thread (a lock the test holds must be tried from
  // a thread that does not own it).
  const std::vector<float>& render_on_audio_thread(uint64_t frames, uint64_t channels = 2) {
    std::thread audio([&] { render(frames, channels); });
    audio.join();
    return out;
  }

  float sample(uint64_t frame, uint64_t channel, uint64_t channels = 2) const { return out[frame * channels + channel]; }

  std::shared_ptr<EngineShared> shared = make_engine_shared();
  double rate;
  RenderState state;
  std::vector<float> out;
};

}  // namespace korvane::test
