/*
 * Snaps markers and regions onto the beat grid of a tempo map, or replaces every entry except the
 * tempo markers with regions cut between consecutive grid lines. Both edits finish with
 * stamp_marks_change.
 */
#include "bpm/edits_grid.h"

#include <algorithm>
#include <string>

#include "bpm/edits_slice.h"
#include "doc/numeric.h"

namespace korvane {

namespace {

void snap_entry(Marker& m, const TempoMap& map, double step, uint64_t length) {
  if (!m.is_region()) {
    m.pos = snap_sample_to_grid(map, m.pos, step, length);  // a degenerate region's end stays
    return;
  }
  const uint64_t a = snap_sample_to_grid(map, m.pos, step, length);
  uint64_t b = snap_sample_to_grid(map, *m.end, step, length);
  if (b <= a) {
    // If the snapped ends meet or cross, the end is set one grid step past the start, clipped to
    // length. For example, a step of 0.25 at 500 samples per beat gives a + 125.
    const double one_step = step * samples_per_beat_at(map, static_cast<double>(a));
    b = std::min(round_to_u64(static_cast<double>(a) + one_step), length);
  }
  // If a sits at length, even that gives no room, and the region keeps its old ends.
  if (a < b) {
    m.pos = a;
    m.end = b;
  }
}

}  // namespace

void apply_snap_to_grid(SampleDoc& doc, std::optional<uint64_t> selected, const TempoMap& map, double step,
                        uint64_t length) {
  if (selected) {
    // An index past the list snaps nothing, but the change is still stamped.
    if (*selected < doc.markers.size()) snap_entry(doc.markers[*selected], map, step, length);
  } else {
    for (Marker& m : doc.markers) snap_entry(m, map, step, length);
  }
  stamp_marks_change(doc);
}

void apply_grid_slice(SampleDoc& doc, const TempoMap& map, double step) {
  if (!(step > 0.0)) return;
  keep_tempo_markers(doc);
  const uint64_t length = doc.length();
  const std::vector<GridLine> lines = beat_grid_lines(map, 0.0, static_cast<double>(length), step);
  uint64_t counter = 1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const uint64_t d = round_to_u64(lines[i].pos);
    if (d >= length) break;
    const uint64_t e = i + 1 < lines.size() ? std::min(round_to_u64(lines[i + 1].pos), length) : length;
    // Two grid lines that round to the same sample make no region.
    if (d >= e) continue;
    Marker region;
    region.pos = d;
    region.end = e;
    region.name = "Region #" + std::to_string(counter++);
    doc.markers.push_back(std::move(region));
  }
  // Stable, so tempo markers stay ahead of new regions that start at the same sample.
  std::stable_sort(doc.markers.begin(), doc.markers.end(),
                   [](const Marker& a, const Marker& b) { return a.pos < b.pos; });
  stamp_marks_change(doc);
}

}  // namespace korvane
