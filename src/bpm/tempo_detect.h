#pragma once
// Tempo of a stretch of mono audio, 80 to 180 BPM: spectral-flux envelope,
// its autocorrelation, a harmonic score per candidate tempo, then a check of
// 1.5 and 2 times the winner and a preference for whole beats over the input.
#include <cstdint>
#include <vector>

namespace korvane {

enum class TempoKind : uint8_t {
  BestScore = 0,   // the best-scoring candidate
  WholeBeats = 1,  // a whole number of beats fills the input exactly
  None = 2,        // nothing detected; the other fields mean nothing
};

struct DetectedTempo {
  float bpm = 0.0f;
  float confidence = 0.0f;  // 0 to 1
  TempoKind kind = TempoKind::None;
};

DetectedTempo detect_bpm(const std::vector<float>& samples, uint32_t rate);

// Harmonic score of a beat lag (in frames, fractional) over the normalised
// autocorrelation a of an envelope of frame_count frames.
float score_tempo_lag(const std::vector<float>& a, float lag, uint64_t frame_count);

// Analysis hop in samples: 2.5 ms, never under 32.
uint64_t tempo_hop_length(uint32_t rate);

}  // namespace korvane
