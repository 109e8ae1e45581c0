#pragma once
// The piecewise tempo map: converts between sample positions and beats through
// tempo changes and linear ramps. Immutable once built; shared by reference
// between the window and the audio engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

inline constexpr float kMinBpm = 20.0f;
inline constexpr float kMaxBpm = 999.999f;

// Clamps into [20, 999.999]; a NaN tempo becomes the default 120.
float clamp_bpm(float bpm);

struct TempoSegment {
  double start = 0;  // -inf for the first segment
  double anchor = 0;
  double start_beat = 0;
  double samples_per_beat = 0;
  double start_bar = 0;
  double ramp_len = 0;  // +inf for a constant tempo
  float bpm_start = 120.0f;
  uint32_t beats_per_bar = 4;
  float bpm_end = 120.0f;

  bool ramps() const;
};

struct TempoMap {
  std::vector<TempoSegment> segments;
  double rate = 44100.0;
};

using TempoMapPtr = std::shared_ptr<const TempoMap>;

struct TempoEvent {
  std::optional<float> bpm;
  std::optional<uint32_t> beats_per_bar;
  double pos = 0;
  bool ramp = false;
};

struct GridLine {
  double pos = 0;
  double beat = 0;
};

TempoMap build_tempo_map(float tempo, uint32_t rate, double origin, uint32_t beats_per_bar,
                         const std::vector<TempoEvent>& events);
// The events of a document's tempo markers, in list order.
std::vector<TempoEvent> tempo_events_of(const SampleDoc& doc);
uint32_t beats_per_bar_at(const std::vector<TempoSegment>& segments, double pos);
double beat_to_sample(const TempoMap& map, double beat);
double sample_to_beat(const TempoMap& map, double pos);
double samples_per_beat_at(const TempoMap& map, double pos);
double snap_to_beat_grid(const TempoMap& map, double pos, double step);
std::vector<GridLine> beat_grid_lines(const TempoMap& map, double from, double to, double step);
double beat_at_sample_zero(const TempoMap& map);
bool any_marker_off_grid(const std::vector<Marker>& markers, std::optional<uint64_t> selected, const TempoMap& map,
                         double step, uint64_t length);

}  // namespace korvane
