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
};

}  // namespace korvane
