/*
 * Backs the marker dialog and the Rename all and Trigger notes walks. Tempo questions build a
 * TempoMap from the document's tempo markers, with app.bpm and app.beats_per_bar before the first
 * and the downbeat as origin. marker_inherited leaves the edited entry out, while
 * whole_bar_adjustment puts its edited copy W in. write_marker_edit writes W into the document and
 * takes one "Edit marker" step per opening through app.dialog_undo_taken. write_marker_dialog_edit
 * pops that step again once the entry matches the opening's. Batch steps are refused while input
 * is captured and go through run_marks_edit.
 */
#include "app/dialogs/marker_dialogs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/buffer_pool.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/capture_rule.h"
#include "app/commands/edit_frame.h"
#include "app/commands/marker_edits.h"
#include "app/positions.h"
#include "app/commands/undo_redo.h"
#include "app/window_tempo.h"
#include "doc/marker_list.h"
#include "doc/numeric.h"
#include "io/region_export.h"

namespace korvane {

namespace {

// Tempos closer than this count as equal, so a ramp toward the same tempo is not possible.
constexpr double kTempoEpsilon = 0.0001;

double origin_of(const SampleDoc& doc) { return doc.downbeat ? static_cast<double>(*doc.downbeat) : 0.0; }

// The plain entry other than `skip` with a bpm and the smallest pos above
// `p`, the first in list order among equals.
std::optional<uint64_t> next_tempo_marker(const SampleDoc& doc, uint64_t skip, uint64_t p) {
  std::optional<uint64_t> best;
  for (uint64_t i = 0; i < doc.markers.size(); ++i) {
    const Marker& m = doc.markers[i];
    if (i == skip || m.is_region() || !m.bpm || m.pos <= p) continue;
    if (!best || m.pos < doc.markers[*best].pos) best = i;
  }
  return best;
}

// The ramp flag is passed in so that whole_bar_adjustment can build a map with every ramp off.
TempoEvent event_of(const Marker& m, bool ramp) {
  return {m.bpm, m.beats_per_bar, static_cast<double>(m.pos), ramp};
}

// The beat the music before `s` has reached at `s`, through the segment
// that runs up to it (the map's ramps are off). The map itself counts the
// bar that a tempo change cuts short as whole, so its beat at the change is
// always a whole bar: the ramp would then grow by the bar it rounds away.
double beat_reached(const TempoMap& map, double s) {
  size_t i = 0;
  while (i + 1 < map.segments.size() && map.segments[i + 1].start < s) ++i;
  const TempoSegment& seg = map.segments[i];
  // Example: with start_beat 8, anchor 0 and 22050 samples per beat, s 33075 gives beat 9.5.
  return seg.start_beat + (s - seg.anchor) / seg.samples_per_beat;
}

// These are the fields the dialog edits, position excluded; equal fields mean there is nothing to
// write.
bool same_marker_fields(const Marker& a, const Marker& b) {
  return a.name == b.name && a.info == b.info && a.purpose == b.purpose && a.trigger_note == b.trigger_note &&
         a.bpm == b.bpm && a.beats_per_bar == b.beats_per_bar && a.ramp == b.ramp;
}

}  // namespace

std::string note_name_text(double n) {
  // NaN reads as 0, and the clamp comes before the cast truncates.
  const auto k = static_cast<uint8_t>(std::clamp(std::isnan(n) ? 0.0 : n, 0.0, 255.0));
  return fmt::format("{} ({})", k, note_name(k));
}

std::string batch_rename_name(uint8_t mode, const std::string& find, const std::string& replacement,
                              const std::string& added_text, bool before_name, const std::string& name) {
  if (mode == 1) {
    // An empty search would match at every index, so the name is kept.
    if (find.empty()) return name;
    std::string out;
    size_t at = 0;
    // Each search resumes after the previous hit, so replaced text is never rescanned: "a" to "aa"
    // in "ab" gives "aab".
    for (size_t hit = name.find(find); hit != std::string::npos; hit = name.find(find, at)) {
      out.append(name, at, hit - at).append(replacement);
      at = hit + find.size();
    }
    return out.append(name, at, std::string::npos);
  }
  if (mode == 2) return before_name ? added_text + name : name + added_text;
  return name;
}

MarkerInherited marker_inherited(const AppState& app, uint64_t index) {
  const SampleDoc& doc = *app.doc;
  const uint64_t p = doc.markers[index].pos;
  std::vector<TempoEvent> events;
  // The entry itself is left out, so its values show what it would inherit without its own tempo
  // or metre.
  for (uint64_t i = 0; i < doc.markers.size(); ++i)
    if (i != index && doc.markers[i].is_tempo_marker()) events.push_back(event_of(doc.markers[i], doc.markers[i].ramp));
  const TempoMap map = build_tempo_map(app.bpm, doc.rate, origin_of(doc), app.beats_per_bar, events);
  MarkerInherited out;
  out.tempo = tempo_at(map, static_cast<double>(p));
  out.beats_per_bar = beats_per_bar_at(map.segments, static_cast<double>(p));
  if (auto next = next_tempo_marker(doc, index, p)) out.next_tempo = doc.markers[*next].bpm;
  return out;
}

bool ramp_possible(const MarkerInherited& inherited, float v) {
  // A NaN on either side fails the >= test, so the ramp is then not possible.
  return inherited.next_tempo && std::fabs(static_cast<double>(*inherited.next_tempo) - v) >= kTempoEpsilon;
}

void settle_marker_tempo(Marker& w, float v, uint32_t t, const MarkerInherited& inherited) {
  // The ramp is settled first because whether the bpm is kept depends on it.
  if (!ramp_possible(inherited, v)) w.ramp = false;
  const bool differs = v != inherited.tempo || std::isnan(v) || std::isnan(inherited.tempo);
  if (differs || w.ramp)
    w.bpm = v;
  else
    w.bpm.reset();
  if (t != inherited.beats_per_bar)
    w.beats_per_bar = t;
  else
    w.beats_per_bar.reset();
}

std::optional<MovedMarker> whole_bar_adjustment(const AppState& app, uint64_t index, const Marker& w) {
  const SampleDoc& doc = *app.doc;
  const uint64_t p = doc.markers[index].pos;
  const auto m2 = next_tempo_marker(doc, index, p);
  // W has no bpm to start a ramp from.
  if (!m2 || !w.bpm) return std::nullopt;
  const Marker& next = doc.markers[*m2];
  const double b1 = clamp_bpm(*w.bpm), b2 = clamp_bpm(*next.bpm);

  // The map with every tempo marker (the edited one as W) and no ramps.
  std::vector<TempoEvent> events;
  for (uint64_t i = 0; i < doc.markers.size(); ++i) {
    const Marker& m = i == index ? w : doc.markers[i];
    // The original entry decides whether it is a region, and W's fields decide whether it takes
    // part.
    if (doc.markers[i].is_region() || !(m.bpm || m.beats_per_bar)) continue;
    events.push_back(event_of(m, false));
  }
  const TempoMap map = build_tempo_map(app.bpm, doc.rate, origin_of(doc), app.beats_per_bar, events);
  const double bpb = beats_per_bar_at(map.segments, static_cast<double>(p));
  // This gives the beats from the edited entry to the next tempo marker on the flat map.
  // beat_reached keeps a short bar before the change that the map would count whole.
  const double beats = beat_reached(map, static_cast<double>(next.pos)) - sample_to_beat(map, static_cast<double>(p));
  const double bars = std::max(1.0, std::round(beats / bpb));
  // A linear ramp from b1 to b2 covers its beats at their mean tempo, so its length is beats × 60
  // × rate / ((b1+b2)/2). Example: 2 bars of 4 at 44100 from 100 to 140 BPM is 44100 × 960 / 240 =
  // 176400 samples.
  const double pos = static_cast<double>(p) + doc.rate * (bars * bpb * 120.0) / (b1 + b2);

  std::optional<uint64_t> limit;
  for (const Marker& m : doc.markers)
    if (!m.is_region() && m.pos > next.pos && (!limit || m.pos < *limit)) limit = m.pos;
  if (!(static_cast<double>(p) < pos) || (limit && !(pos < static_cast<double>(*limit)))) return std::nullopt;
  return MovedMarker{*m2, round_to_u64(pos)};
}

void write_marker_edit(AppState& app, uint64_t index, const Marker& w, const Marker& r) {
  if (same_marker_fields(w, r)) return;
  // show_dialogs clears this flag when no dialog is open, so each opening takes its snapshot on
  // its first real change.
  if (!app.dialog_undo_taken) {
    begin_undoable_edit(app, "Edit marker");
    app.dialog_undo_taken = true;
  }
  std::optional<MovedMarker> moved;
  // The next tempo marker moves only in the frame where the ramp turns on, not while it stays on.
  if (!r.ramp && w.ramp && w.bpm && !app.doc->markers.empty()) moved = whole_bar_adjustment(app, index, w);
  const bool ramp_changed = w.ramp != r.ramp;
  // The playhead and the old map are read before the document changes, so the playhead can be
  // placed again afterwards.
  const double play = app.shared().position.load();
  const TempoMap before = current_tempo_map(app);
  const uint64_t m2_old = moved ? app.doc->markers[moved->index].pos : 0;

  SampleDoc& doc = make_doc_unique(app.doc);
  const uint64_t entries[] = {index, moved ? moved->index : index};
  keep_marks_until_done(app, entries);
  Marker& m = doc.markers[index];
  m.name = w.name;
  m.info = w.info;
  m.bpm = w.bpm;
  m.beats_per_bar = w.beats_per_bar;
  m.trigger_note = w.trigger_note;
  m.ramp = w.ramp;
  m.purpose = w.purpose;
  if (moved) doc.markers[moved->index].pos = moved->pos;
  stamp_marks_change(doc);
  app.modified = true;

  // Only a ramp switch moves the playhead; other changes leave it on its sample.
  if (!ramp_changed) return;
  double pos = 0.0;
  // A playhead at or past the moved marker's old place shifts with it. Any other playhead keeps
  // its beat, read on the old map and placed on the new one.
  if (moved && play >= static_cast<double>(m2_old))
    pos = play + (static_cast<double>(moved->pos) - static_cast<double>(m2_old));
  else
    pos = beat_to_sample(current_tempo_map(app), sample_to_beat(before, play));
  app.shared().position = std::max(pos, 0.0);
}

void write_marker_dialog_edit(AppState& app, uint64_t index, MarkerOpening& opening, const Marker& w, const Marker& r) {
  // The fields go back to the entry's own in the next frame.
  if (!same_marker_fields(w, r) && refuse_edit_while_capturing(app)) return;
  // If this is the first write and the flag is set after the call, this call took the opening's
  // step.
  const bool first_write = !app.dialog_undo_taken;
  // Only looked at: a second owner would make every write copy the document.
  const SampleDoc* before = app.doc.get();
  write_marker_edit(app, index, w, r);
  // While the input is captured the edit took no step of its own (the newest
  // one is the recording's), so there is none to take back.
  if (first_write && app.dialog_undo_taken && !app.undo_stack.empty() &&
      app.undo_stack.back().doc.get() == before)
    opening.before_edit = app.undo_stack.back().doc;
  // While the entry still differs from the opening's, the step stays.
  if (!same_marker_fields(app.doc->markers[index], opening.entry)) return;
  // Only the opening's own step is taken back, never an older one.
  const DocPtr taken = opening.before_edit.lock();
  // lock fails once nothing else owns that document. Then, or when another step is newest, nothing
  // is taken back.
  if (!taken || capturing_input(app) || app.undo_stack.empty() || app.undo_stack.back().doc != taken) return;
  app.undo_stack.pop_back();
  // The very document from before the opening, revision and all.
  app.doc = taken;
  hand_document_to_engine(app);
  app.modified = opening.modified_before;
  // Cleared so that a later change in the same opening takes a fresh step.
  app.dialog_undo_taken = false;
  opening.before_edit.reset();
}

bool slice_indices_valid(const AppState& app, const std::vector<uint64_t>& indices) {
  const uint64_t count = app.doc->markers.size();
  // An empty list fails too, so the dialog closes rather than index past the list's end.
  return !indices.empty() && std::all_of(indices.begin(), indices.end(), [&](uint64_t i) { return i < count; });
}

void show_current_slice(AppState& app, uint64_t index, bool select_item) {
  // The dialog's steps are refused then: the selection stays the user's.
  if (capturing_input(app)) return;
  const auto slices = list_slices(*app.doc);
  const auto s = std::find_if(slices.begin(), slices.end(), [&](const Slice& sl) { return sl.index == index; });
  // An index without a slice leaves the selection and view as they are.
  if (s == slices.end()) return;
  const SampleRange range{s->start, s->end};
  // An unchanged selection returns early, so repeated calls do not scroll the view again.
  if (app.selection == range) return;
  app.selection = range;
  if (select_item) app.selected_item = index;
  scroll_view_to(app, static_cast<double>(s->start));
}

void rename_all_at_once(AppState& app, const Dialog::RenameAll& d) {
  if (refuse_edit_while_capturing(app)) return;
  std::vector<std::string> names;
  // Names are computed from the current document before the edit, so the edit body only moves them
  // in.
  for (uint64_t i : d.indices)
    names.push_back(batch_rename_name(d.mode, d.find, d.replacement, d.added_text, d.before_name, app.doc->markers[i].name));
  run_marks_edit(app, "Rename all", [&](SampleDoc& doc) {
    for (size_t k = 0; k < d.indices.size(); ++k) doc.markers[d.indices[k]].name = std::move(names[k]);
    note_marks_edit(doc);
  });
}

bool rename_and_advance(AppState& app, Dialog::RenameAll& d, const std::string& name) {
  if (refuse_edit_while_capturing(app)) return true;  // stays on the same entry
  if (!name.empty()) edit_rename_in_rename_all(app, d.indices[d.position], name);
  if (d.position + 1 >= d.indices.size()) return false;
  ++d.position;
  app.edit_text = app.doc->markers[d.indices[d.position]].name;
  return true;
}

void rename_all_done(AppState& app, const Dialog::RenameAll& d) {
  // This guards against a list or document that shrank, since Done can come after entries were
  // deleted.
  if (d.position >= d.indices.size() || d.indices[d.position] >= app.doc->markers.size()) return;
  const uint64_t index = d.indices[d.position];
  if (app.edit_text.empty() || app.edit_text == app.doc->markers[index].name) return;
  if (refuse_edit_while_capturing(app)) return;
  edit_rename_in_rename_all(app, index, app.edit_text);
}

uint8_t offered_trigger_note(const AppState& app, const Dialog::TriggerNotes& d, std::optional<uint8_t> pick) {
  if (pick) return *pick;
  if (auto own = app.doc->markers[d.indices[d.position]].trigger_note) return *own;
  // Example: position 3 offers 63, and every position from 67 on offers 127.
  return static_cast<uint8_t>(std::min<uint64_t>(60 + d.position, 127));
}

bool trigger_note_next(AppState& app, Dialog::TriggerNotes& d, uint8_t note) {
  if (refuse_edit_while_capturing(app)) return true;  // stays on the same entry
  const uint64_t index = d.indices[d.position];
  run_marks_edit(app, "Trigger note", [&](SampleDoc& doc) {
    doc.markers[index].trigger_note = note;
    note_marks_edit(doc);
  });
  if (d.position + 1 >= d.indices.size()) return false;
  ++d.position;
  return true;
}

}  // namespace korvane
