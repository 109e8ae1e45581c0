#pragma once
// Synthetic audio for the detection tests and the tempo benchmark: click
// trains, bursts in silence and drum loops (kick, snare, hats and a little
// noise), all deterministic.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane::test_signals {

// Small deterministic noise source in [-1, 1).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f;
  }

 private:
  uint32_t state_;
};

inline uint64_t beat_sample(double beat, double bpm, uint32_t rate) {
  return static_cast<uint64_t>(std::llround(beat * 60.0 / bpm * rate));
}

// A 1 kHz click of 10 ms on every beat.
inline std::vector<float> click_train(double bpm, uint32_t rate, uint64_t length) {
  std::vector<float> x(length, 0.0f);
  const uint64_t click = rate / 100;
  for (int beat = 0;; ++beat) {
    const uint64_t at = beat_sample(beat, bpm, rate);
    if (at >= length) break;
    for (uint64_t i = 0; i < click && at + i < length; ++i) {
      const double t = static_cast<double>(i) / rate;
      x[at + i] = static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * 1000.0 * t) * std::exp(-t / 0.003));
    }
  }
  return x;
}

// Adds one hit of a drum to x at sample `at`.
enum class Drum { Kick, Snare, Hat };

inline void add_hit(std::vector<float>& x, uint64_t at, Drum drum, uint32_t rate, Noise& noise) {
  const double seconds = drum == Drum::Kick ? 0.25 : drum == Drum::Snare ? 0.18 : 0.05;
  const uint64_t len = static_cast<uint64_t>(seconds * rate);
  double phase = 0.0;
  float prev_noise = 0.0f;
  for (uint64_t i = 0; i < len && at + i < x.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0.0;
    switch (drum) {
      case Drum::Kick: {
        const double f = 50.0 + 90.0 * std::exp(-t / 0.03);
        phase += 2 * std::numbers::pi * f / rate;
        v = 0.9 * std::sin(phase) * std::exp(-t / 0.08);
        break;
      }
      case Drum::Snare:
        v = 0.45 * noise.next() * std::exp(-t / 0.05) + 0.3 * std::sin(2 * std::numbers::pi * 185.0 * t) * std::exp(-t / 0.03);
        break;
      case Drum::Hat: {
        const float n = noise.next();
        v = 0.2 * (n - prev_noise) * std::exp(-t / 0.012);  // first difference: mostly highs
        prev_noise = n;
        break;
      }
    }
    x[at + i] += static_cast<float>(v);
  }
}

// A loop of whole bars in 4/4: kick on beats 1 and 3 (and the "and" of 3 in
// odd bars), snare on 2 and 4, hats on every eighth, noise underneath.
inline ChannelBuffers drum_loop(double bpm, uint32_t rate, int bars, int channels = 2, uint32_t seed = 1) {
  const uint64_t length = beat_sample(bars * 4.0, bpm, rate);
  std::vector<float> mono(length, 0.0f);
  Noise noise(seed);
  for (int bar = 0; bar < bars; ++bar) {
    const double b = bar * 4.0;
    add_hit(mono, beat_sample(b, bpm, rate), Drum::Kick, rate, noise);
    add_hit(mono, beat_sample(b + 2, bpm, rate), Drum::Kick, rate, noise);
    if (bar % 2 == 1) add_hit(mono, beat_sample(b + 2.5, bpm, rate), Drum::Kick, rate, noise);
    add_hit(mono, beat_sample(b + 1, bpm, rate), Drum::Snare, rate, noise);
    add_hit(mono, beat_sample(b + 3, bpm, rate), Drum::Snare, rate, noise);
    for (int e = 0; e < 8; ++e) add_hit(mono, beat_sample(b + e * 0.5, bpm, rate), Drum::Hat, rate, noise);
  }
  for (float& v : mono) v += 0.01f * noise.next();
  ChannelBuffers out(static_cast<size_t>(channels), mono);
  // A slightly different right channel, so stereo is not just a copy.
  if (channels > 1)
    for (float& v : out.write(1)) v = v * 0.9f + 0.005f * noise.next();
  return out;
}

}  // namespace korvane::test_signals
