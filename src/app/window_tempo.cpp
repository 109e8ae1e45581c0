/*
 * Builds the tempo map from the window's tempo and metre and the document's tempo markers, and
 * reads and writes the tempo at the play position through it. A toolbar tempo goes into the
 * governing marker through edit_marker_undoably, or else into the window's tempo. Pre-roll starts
 * are measured back on the same map.
 */
#include "app/window_tempo.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/buffer_pool.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/undo_redo.h"
#include "doc/numeric.h"

namespace korvane {

float tempo_rule(float bpm) {
  const double v = clamp_bpm(bpm);
  // Rounded to 1/1000 and then clamped again; for example, 128.0004 gives round(128000.4) / 1000 =
  // 128.0.
  return std::clamp(static_cast<float>(std::round(v * 1000) / 1000), kMinBpm, kMaxBpm);
}

TempoMap current_tempo_map(const AppState& app) {
  const SampleDoc& doc = *app.doc;
  const double origin = doc.downbeat ? static_cast<double>(*doc.downbeat) : 0.0;
  // The index holds the tempo markers: regions, however many, are not visited.
  return build_tempo_map(app.bpm, doc.rate, origin, app.beats_per_bar,
                         tempo_events_of(doc, app.marks_index.of(app.doc).tempo_markers()));
}

float tempo_at(const TempoMap& map, double pos) {
  const TempoSegment& seg = segment_at(map.segments, pos);
  if (!seg.ramps()) return seg.bpm_start;
  // The share of the ramp covered, held at 0 before the anchor and at 1 past the end. For example,
  // anchor 0, ramp_len 1000 and 120 to 140 BPM give 125 at pos 250.
  const double p = std::max((pos - seg.anchor) / seg.ramp_len, 0.0);
  return static_cast<float>(seg.bpm_start + (seg.bpm_end - seg.bpm_start) * std::min(p, 1.0));
}

float tempo_at_play_position(AppState& app) {
  return tempo_at(current_tempo_map(app), app.shared().position.load()) * app.varispeed;
}

std::optional<size_t> governing_marker(const SampleDoc& doc, double pos, GoverningField field) {
  std::optional<size_t> found;
  const auto& markers = doc.markers;
  for (size_t i = 0; i < markers.size(); ++i) {
    const Marker& m = markers[i];
    const bool carries = field == GoverningField::Bpm ? m.bpm.has_value() : m.beats_per_bar.has_value();
    if (m.is_region() || !carries || static_cast<double>(m.pos) > pos) continue;
    // Using >= while walking forward lets the later of two markers at the same position win.
    if (!found || m.pos >= markers[*found].pos) found = i;
  }
  return found;
}

Marker& edit_marker_undoably(AppState& app, size_t index, std::string label) {
  begin_undoable_edit(app, std::move(label));
  SampleDoc& doc = make_doc_unique(app.doc);
  const uint64_t entry[] = {index};
  keep_marks_until_done(app, entry);
  stamp_marks_change(doc);
  app.modified = true;
  // The reference points into the now-unique document and stays valid only until the markers are
  // resized or the document is replaced.
  return doc.markers[index];
}

float engine_varispeed(const AppState& app) {
  const float v = app.recording || app.punch_in ? 1.0f : app.varispeed;
  return std::clamp(v, 0.5f, 2.0f);
}

void set_tempo_at_play_position(AppState& app, float value) {
  const double pos = app.shared().position.load();
  const TempoMap map = current_tempo_map(app);
  if (segment_at(map.segments, pos).ramps()) return;
  // Divides out the varispeed that tempo_at_play_position multiplies in; for example, 130 typed at
  // varispeed 1.3 stores 100.
  const float r = tempo_rule(value / app.varispeed);
  const std::optional<size_t> governing = governing_marker(*app.doc, pos, GoverningField::Bpm);
  if (!governing) {
    app.bpm = r;
    return;
  }
  // When the value is already stored, no undo entry is made and nothing is marked modified.
  if (*app.doc->markers[*governing].bpm == r) return;
  edit_marker_undoably(app, *governing, "Edit tempo").bpm = r;
}

uint64_t preroll_start_position(const AppState& app, uint64_t a) {
  const double v = app.preroll_value;
  // Written as !(v > 0), so a NaN or non-positive pre-roll starts at a itself.
  if (!(v > 0)) return a;
  const double ad = static_cast<double>(a);
  if (app.preroll_unit == RollUnit::Seconds || app.preroll_unit == RollUnit::Samples) {
    const double b = app.preroll_unit == RollUnit::Seconds ? v * app.doc->rate : v;
    return std::min(round_to_u64(ad - b), a);
  }
  const TempoMap map = current_tempo_map(app);
  // Bars are the value times the metre at a; for example, 2 bars of 4 give 8 beats.
  const double b = app.preroll_unit == RollUnit::Beats ? v : v * beats_per_bar_at(map.segments, ad);
  const double q = sample_to_beat(map, ad);
  // The 1e-9 keeps a whole beat that lands at 6.9999999 from flooring to 6. For example, a at beat
  // 9.5 with 2 beats back floors 7.5 to 7.
  double t = beat_to_sample(map, std::floor(q - b + 1e-9));
  if (t < 0) {
    // When the start falls before the map, use the first whole beat at or after sample 0, or 0
    // itself when that beat lies past a.
    t = beat_to_sample(map, std::ceil(sample_to_beat(map, 0.0)));
    if (t > ad) t = 0;
  }
  return std::min(a, round_to_u64(std::max(t, 0.0)));
}

void adopt_linked_tempo(AppState& app, const std::vector<LinkPeer>& peers) {
  if (!app.linked_playback) return;
  for (const LinkPeer& peer : peers) {
    if (peer.pid != app.linked_peer_pid) continue;
    // A matching peer ends the search; a missing tempo, a difference within 5e-4, or a NaN
    // difference changes nothing.
    if (!peer.bpm || !(std::fabs(*peer.bpm - app.bpm) > 5e-4f)) return;
    app.bpm = tempo_rule(*peer.bpm);
    set_status_owned(app, fmt::format("Tempo set to {:.3f} to match the linked window", app.bpm));
    return;
  }
}

void adopt_linked_window_tempo(AppState& app) {
  if (!app.linked_playback || !app.link) return;
  adopt_linked_tempo(app, list_linked_windows(*app.link));
}

}  // namespace korvane
