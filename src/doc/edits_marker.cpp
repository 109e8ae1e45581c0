/*
 * Edits of marker, region and loop positions and names; none of them touch samples. Slices come
 * from list_slices, each with a start, an end and an index into doc.markers. Splitting,
 * auto-renaming and trigger-note assignment walk that list and write back through the index. Sound
 * classification and zero-cross placement read a mono mix of all channels. Most edits end with
 * stamp_marks_change, while renaming, setting a purpose, turning into a marker and cloning call
 * note_marks_edit.
 */
#include "doc/edits_marker.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "doc/buffer_ops.h"
#include "doc/marker_list.h"
#include "doc/zero_cross.h"

namespace korvane {

namespace {

// How many samples the zero-cross search looks on each side of a position before it keeps the
// position unchanged.
constexpr uint64_t kZeroCrossReach = 2048;

std::string numbered(const std::string& base, uint64_t number) { return base + " #" + std::to_string(number); }

bool carries_tempo(const Marker& m) { return m.bpm || m.beats_per_bar; }

// Spans of 31 samples or fewer are Hit. Otherwise the opening window decides: a near-silent window
// or a crossing rate f under 250 is Kick, and under 2500 is Snare. Above that, a slice under a
// quarter second is Hat and a longer one is Cymbal. At 44100 the window is 4410 samples, or the
// whole span if that is shorter.
const char* sound_kind(const std::vector<float>& mono, uint64_t s, uint64_t e, uint32_t rate) {
  const uint64_t span = e - s;
  if (span <= 31) return "Hit";
  // The first 100 ms tell the sound; at least one sample for impossible rates.
  const uint64_t w = std::min<uint64_t>(std::max<uint32_t>(rate / 10, 1), span);
  const float* x = mono.data() + s;
  if (mean_square(x, w) < 0.000001f) return "Kick";
  const float f = crossing_rate(count_sign_changes(x, w), rate, w);
  if (f < 250.0f) return "Kick";
  if (f < 2500.0f) return "Snare";
  return static_cast<double>(span) / rate < 0.25 ? "Hat" : "Cymbal";
}

bool note_allowed(TriggerNoteMode mode, unsigned note) {
  // Indexed by note modulo 12, with index 0 as C, as in MIDI numbering; true marks a white key.
  constexpr std::array<bool, 12> kWhite = {true, false, true, false, true, true, false, true, false, true, false, true};
  switch (mode) {
    case TriggerNoteMode::WhiteKeys:
      return kWhite[note % 12];
    case TriggerNoteMode::BlackKeys:
      return !kWhite[note % 12];
    default:
      return true;
  }
}

}  // namespace

uint64_t nearest_zero_cross(const std::vector<float>& x, uint64_t p) {
  const uint64_t n = x.size();
  if (n < 2) return p;
  // n >= 2 here, so n - 1 does not wrap.
  const uint64_t m = std::min(p, n - 1);
  // Every pair tested lies inside the audio: a position on the last sample
  // has no pair to its right.
  auto change_at = [&](uint64_t c) { return c + 1 < n && is_sign_change(x[c], x[c + 1]); };
  // Searches outward one step at a time, testing left before right at each distance, so a tie goes
  // to the earlier crossing. With sign changes at m-3 and m+3, m-3 is returned. The m >= s guard
  // stops the left side at 0.
  for (uint64_t s = 0; s < kZeroCrossReach; ++s) {
    if (m >= s && change_at(m - s)) return m - s;
    if (change_at(m + s)) return m + s;
  }
  return m;
}

void apply_zero_cross_check(SampleDoc& doc) {
  const std::vector<float> mono = mix_to_mono(doc.channels);
  // A mix under two samples has no crossings, so markers stay put, but the revision is still
  // stamped.
  if (mono.size() >= 2) {
    for (Marker& m : doc.markers) {
      m.pos = nearest_zero_cross(mono, m.pos);
      if (m.end) m.end = nearest_zero_cross(mono, *m.end);
    }
  }
  stamp_marks_change(doc);
}

void apply_set_frozen(SampleDoc& doc, bool frozen) {
  doc.frozen = frozen;
  stamp_marks_change(doc);
}

bool apply_split_region(SampleDoc& doc, uint64_t i, std::optional<uint64_t> at) {
  const std::vector<Slice> slices = list_slices(doc);
  const auto slice = std::find_if(slices.begin(), slices.end(), [&](const Slice& s) { return s.index == i; });
  if (slice == slices.end()) return false;
  const uint64_t s = slice->start, e = slice->end;
  // Without a point, the split falls at the middle: [100, 301) splits at 200. The check below
  // rejects either edge, so both pieces are non-empty.
  const uint64_t a = at ? *at : s + (e - s) / 2;
  if (!(s < a && a < e)) return false;

  Marker& old = doc.markers[i];
  old.end = a;
  Marker piece;
  piece.pos = a;
  piece.end = e;
  piece.purpose = old.purpose;
  // A numbered name gives the new piece the next number. An unnumbered name gets " 2" appended,
  // and an empty name stays empty.
  const auto number = split_numbered_name(old.name);
  if (number) {
    piece.name = numbered(number->first, number->second + 1);
  } else if (!old.name.empty()) {
    piece.name = old.name + " 2";
  }
  doc.markers.push_back(std::move(piece));

  if (number) {
    // Later pieces of the same numbered run move up by one.
    const std::vector<Slice> now = list_slices(doc);
    const auto place = std::find_if(now.begin(), now.end(), [&](const Slice& sl) { return sl.index == i; });
    // Entries from place + 2 onward, past the split entry and the one after it in slice order,
    // take consecutive numbers from N+2. This applies only when they share the base name.
    uint64_t next = number->second + 2;
    if (place != now.end() && now.end() - place > 2) {
      for (auto it = place + 2; it != now.end(); ++it) {
        Marker& m = doc.markers[it->index];
        const auto later = split_numbered_name(m.name);
        if (later && later->first == number->first) m.name = numbered(number->first, next++);
      }
    }
  }
  stamp_marks_change(doc);
  return true;
}

void apply_add_marker(SampleDoc& doc, uint64_t pos) { add_marker_at(doc, pos); }

void apply_convert_markers_to_regions(SampleDoc& doc) {
  std::vector<size_t> order;
  for (size_t i = 0; i < doc.markers.size(); ++i)
    if (!carries_tempo(doc.markers[i])) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return doc.markers[a].pos < doc.markers[b].pos; });

  bool changed = false;
  std::optional<size_t> last;
  for (size_t k = 0; k < order.size(); ++k) {
    Marker& m = doc.markers[order[k]];
    // Each plain marker becomes a region that ends at the first later-positioned entry, skipping
    // entries at the same position. A marker with nothing after it stays plain.
    if (m.is_region()) continue;
    size_t j = k + 1;
    while (j < order.size() && doc.markers[order[j]].pos <= m.pos) ++j;
    if (j == order.size()) continue;
    const Marker& next = doc.markers[order[j]];
    m.end = next.pos;
    changed = true;
    // Sorted by position, so nothing after j lies beyond it exactly when
    // the final entry of the order shares its position.
    if (!next.is_region() && doc.markers[order.back()].pos <= next.pos) last = order[j];
  }
  // The recorded final marker, unless a later pass already made it a region, becomes a tail region
  // when less than 0.8 s of audio follows it (35280 samples at 44100). Otherwise it is deleted.
  if (last && !doc.markers[*last].is_region()) {
    Marker& m = doc.markers[*last];
    const uint64_t length = doc.length();
    if (!doc.channels.empty() && length > m.pos &&
        static_cast<double>(length - m.pos) < 0.8 * static_cast<double>(doc.rate)) {
      m.end = length;
    } else {
      doc.markers.erase(doc.markers.begin() + static_cast<std::ptrdiff_t>(*last));
    }
    changed = true;
  }
  if (changed) stamp_marks_change(doc);
}

uint64_t apply_add_loop(SampleDoc& doc, uint64_t a, uint64_t b) {
  const uint64_t index = insert_loop(doc, a, b);
  stamp_marks_change(doc);
  return index;
}

void apply_set_first_downbeat(SampleDoc& doc, uint64_t pos) {
  doc.downbeat = pos;
  stamp_marks_change(doc);
}

void apply_rename_marker(SampleDoc& doc, uint64_t i, std::string name) {
  doc.markers[i].name = std::move(name);
  note_marks_edit(doc);
}

void apply_set_purpose(SampleDoc& doc, uint64_t i, MarkerPurpose purpose) {
  doc.markers[i].purpose = purpose;
  note_marks_edit(doc);
}

void apply_delete_marker(SampleDoc& doc, uint64_t i) {
  doc.markers.erase(doc.markers.begin() + static_cast<std::ptrdiff_t>(i));
  stamp_marks_change(doc);
}

void apply_turn_into_marker(SampleDoc& doc, uint64_t i) {
  doc.markers[i].end.reset();
  note_marks_edit(doc);
}

void apply_clone_as_region(SampleDoc& doc, uint64_t i, uint64_t end) {
  Marker copy = doc.markers[i];
  copy.end = end;
  doc.markers.push_back(std::move(copy));
  note_marks_edit(doc);
}

void apply_auto_rename_all(SampleDoc& doc) {
  const std::vector<float> mono = mix_to_mono(doc.channels);
  const uint64_t n = mono.size();
  std::vector<std::pair<std::string, uint64_t>> counts;
  for (const Slice& slice : list_slices(doc)) {
    // Slice bounds are clamped to the mix, so a slice running past the audio is classed on what
    // remains.
    const std::string kind = sound_kind(mono, std::min(slice.start, n), std::min(slice.end, n), doc.rate);
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == kind; });
    if (it == counts.end()) it = counts.insert(counts.end(), {kind, 0});
    // Numbering runs per kind in slice order, for example Kick 1, Snare 1, Kick 2.
    doc.markers[slice.index].name = kind + " " + std::to_string(++it->second);
  }
  stamp_marks_change(doc);
}

void apply_assign_trigger_notes(SampleDoc& doc, TriggerNoteMode mode) {
  // Notes rise from 60 in slice order, each the next allowed key above the previous one: White
  // gives 60, 62, 64, 65, and Black gives 61, 63, 66. Once 127 is reached, every later slice gets
  // 127. Clear resets every note and still stamps.
  unsigned candidate = 60;
  for (const Slice& slice : list_slices(doc)) {
    Marker& m = doc.markers[slice.index];
    if (mode == TriggerNoteMode::Clear) {
      m.trigger_note.reset();
      continue;
    }
    // The search stops at 127, whatever key that is.
    unsigned note = candidate;
    while (note < 127 && !note_allowed(mode, note)) ++note;
    m.trigger_note = static_cast<uint8_t>(note);
    candidate = std::min(note + 1, 127u);
  }
  stamp_marks_change(doc);
}

void apply_add_region(SampleDoc& doc, uint64_t start, uint64_t end) {
  Marker region;
  region.pos = start;
  region.end = end;
  doc.markers.push_back(std::move(region));
  stamp_marks_change(doc);
}

}  // namespace korvane
