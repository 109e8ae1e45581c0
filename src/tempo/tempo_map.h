#pragma once
// The piecewise tempo map: converts between sample positions and beats through
// tempo changes and linear ramps. Immutable once built; shared by reference
// between the window and the audio engine.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

inline constexpr float kMinBpm = 20.0f;
inline constexpr float kMaxBpm = 999.999f;  // 999.9990234375 as a float

// Clamps into [20, 999.999]; a NaN tempo becomes the default 120.
float clamp_bpm(float bpm);

// One stretch of constant or linearly changing tempo. The defaults are the
// single segment of a 120 BPM map at 44,100 Hz with its origin at 0.
struct TempoSegment {
  double start = -std::numeric_limits<double>::infinity();  // -inf for the first segment
  double anchor = 0;  // position whose beat number is start_beat
  double start_beat = 0;
  double samples_per_beat = 22050.0;  // at the mean tempo for a ramp
  double start_bar = 0;
  double ramp_len = std::numeric_limits<double>::infinity();  // +inf for a constant tempo
  float bpm_start = 120.0f;
  uint32_t beats_per_bar = 4;
  float bpm_end = 120.0f;

  bool ramps() const;
  bool operator==(const TempoSegment&) const = default;
};

// Never empty, ascending by start. A default map is the one a fresh window
// starts with: 120 BPM, 44,100 Hz, origin 0, 4 beats per bar.
struct TempoMap {
  std::vector<TempoSegment> segments{TempoSegment{}};
  double rate = 44100.0;
  bool operator==(const TempoMap&) const = default;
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
  double beat = 0;  // counted from the origin
};

TempoMap build_tempo_map(float tempo, uint32_t rate, double origin, uint32_t beats_per_bar,
                         const std::vector<TempoEvent>& events);
// The events of a document's tempo markers, in list order.
std::vector<TempoEvent> tempo_events_of(const SampleDoc& doc);
// The same from the indices of its tempo markers (MarksIndex::tempo_markers).
std::vector<TempoEvent> tempo_events_of(const SampleDoc& doc, const std::vector<uint32_t>& tempo_markers);

// The segment that holds a position (the last whose start is <= pos; the
// first for NaN) and the segment that holds a beat.
const TempoSegment& segment_at(const std::vector<TempoSegment>& segments, double pos);
const TempoSegment& segment_of_beat(const std::vector<TempoSegment>& segments, double beat);

uint32_t beats_per_bar_at(const std::vector<TempoSegment>& segments, double pos);
double beat_to_sample(const TempoMap& map, double beat);
// The beat number at a position, through the segment at it.
double sample_to_beat(const TempoMap& map, double pos);
double samples_per_beat_at(const TempoMap& map, double pos);
double snap_to_beat_grid(const TempoMap& map, double pos, double step);
// The grid snap of a stored position: snapped, rounded, kept within [0, length].
uint64_t snap_sample_to_grid(const TempoMap& map, uint64_t pos, double step, uint64_t length);
// Empty for a step that is not a positive finite number of beats.
std::vector<GridLine> beat_grid_lines(const TempoMap& map, double from, double to, double step);
double beat_at_sample_zero(const TempoMap& map);
bool any_marker_off_grid(const std::vector<Marker>& markers, std::optional<uint64_t> selected, const TempoMap& map,
                         double step, uint64_t length);

}  // namespace korvane
