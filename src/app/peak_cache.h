#pragma once
// The canvas's cache of per-column waveform peaks. It lives in the window
// state; the canvas code (ui/waveform_lanes.h) fills and reads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/audio_change.h"
#include "app/settings_types.h"
#include "doc/peak_blocks.h"

namespace korvane {

// One point column of a lane (doc/peak_blocks.h). A column with no samples
// is (0, 0).
using PeakLane = std::vector<ColumnPeak>;

// Min/max summaries of one document's audio, kept across changes of view so
// that a new view never rescans the whole audio (ui/peak_summary.h).
struct PeakSummaries;

struct PeakCache {
  std::optional<std::vector<PeakLane>> lanes;  // absent until the first use
  // Key of the lanes: the audio generation, not the revision, so that a
  // change of the marks keeps them.
  uint64_t audio_generation = 0;
  uint64_t start = 0;
  uint64_t len = 0;
  uint64_t columns = 0;
  WaveLayout layout = WaveLayout::Stacked;
  // Lanes on columns anchored at sample 0 (the comparison ghost's): column
  // k always holds samples [k × column_len, (k + 1) × column_len), so that a
  // view moving along keeps the columns it still shows and folds only the
  // new ones. 0 for columns of the view; otherwise `start` is the number of
  // the lanes' first column and each lane holds columns + 1 of them.
  double column_len = 0;
  // Keyed by the audio generation inside; replaced when the audio changes.
  std::shared_ptr<PeakSummaries> summaries;
  // The last few replaced, while their audio is held elsewhere (an undo
  // entry, the redo stack): an undo or redo brings that audio back
  // unchanged, and its summaries come back with it instead of being made
  // again.
  std::vector<std::shared_ptr<PeakSummaries>> kept;
  // The lanes of the last few audio generations over the same view, for
  // the same reason: a frame after an undo draws them as they were.
  struct KeptLanes {
    std::vector<PeakLane> lanes;
    uint64_t audio_generation = 0, start = 0, len = 0, columns = 0;
    WaveLayout layout = WaveLayout::Stacked;
  };
  std::vector<KeptLanes> kept_lanes;
  // Set by the recorder; used and dropped by the summaries.
  std::optional<AudioChangeHint> change;
};

}  // namespace korvane
