#pragma once
// The canvas's cache of per-column waveform peaks. It lives in the window
// state; the canvas code (ui/waveform_lanes.h) fills and reads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/settings_types.h"

namespace korvane {

// One point column of a lane. A column with no samples is (0, 0).
struct ColumnPeak {
  float min = 0.0f;
  float max = 0.0f;
  bool operator==(const ColumnPeak&) const = default;
};

using PeakLane = std::vector<ColumnPeak>;

// Min/max summaries of one document revision, kept across changes of view so
// that a new view never rescans the whole audio (ui/peak_summary.h).
struct PeakSummaries;

// The audio of revision `to` equals that of revision `from` below
// `first_changed`: a recording that only appended (or overwrote its ring)
// says so, and summaries of `from` are brought up to date from there instead
// of being made again.
struct AudioChangeHint {
  uint64_t from = 0;
  uint64_t to = 0;
  uint64_t first_changed = 0;
};

struct PeakCache {
  std::optional<std::vector<PeakLane>> lanes;  // absent until the first use
  // Key of the lanes.
  uint64_t revision = 0;
  uint64_t start = 0;
  uint64_t len = 0;
  uint64_t columns = 0;
  WaveLayout layout = WaveLayout::Stacked;
  // Keyed by revision inside; replaced when the document changes.
  std::shared_ptr<PeakSummaries> summaries;
  // Set by the recorder; used and dropped by the summaries.
  std::optional<AudioChangeHint> change;
};

// Records that the document went from revision `from` to `to` changing only
// samples at or past `first_changed`, joining a hint that ends at `from`.
inline void note_audio_change(PeakCache& cache, uint64_t from, uint64_t to, uint64_t first_changed) {
  if (cache.change && cache.change->to == from) {
    cache.change->to = to;
    if (first_changed < cache.change->first_changed) cache.change->first_changed = first_changed;
    return;
  }
  cache.change = AudioChangeHint{from, to, first_changed};
}

}  // namespace korvane
