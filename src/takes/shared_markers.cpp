/*
 * Carries the plain markers shared by a window's takes: rescaled between rates, dropped past a
 * take's length, and merged with each take's own regions. The comparisons treat marker lists as
 * multisets and match repeated alike entries by their rank among equals. sync_alignment records a
 * settled revision. follow_marks_step then updates the caller's shared and synced lists for the
 * few entries a drag step moved, and advances that revision, so each step must start where the
 * last one ended.
 */
#include "takes/shared_markers.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <tuple>

#include "doc/numeric.h"

namespace korvane {

std::vector<Marker> plain_markers_of(const std::vector<Marker>& markers) {
  std::vector<Marker> out;
  for (const Marker& m : markers)
    if (!m.is_region()) out.push_back(m);
  return out;
}

std::vector<Marker> rescale_plain_markers(const std::vector<Marker>& markers, uint32_t from_rate, uint64_t bound,
                                          uint32_t to_rate) {
  // A from_rate of 0 counts as 1. Going from 44100 to 48000, position 44100 becomes 48000.
  const double ratio = static_cast<double>(to_rate) / static_cast<double>(std::max<uint32_t>(from_rate, 1));
  std::vector<Marker> out;
  for (const Marker& m : markers) {
    if (m.is_region()) continue;
    const uint64_t pos = round_to_u64(static_cast<double>(m.pos) * ratio);
    // A start at or past bound drops the marker, but an end past bound is only pulled back to
    // bound.
    if (pos >= bound) continue;
    Marker moved = m;
    moved.pos = pos;
    if (m.end) moved.end = std::min(bound, round_to_u64(static_cast<double>(*m.end) * ratio));
    out.push_back(std::move(moved));
  }
  return out;
}

std::vector<Marker> merge_shared_markers(const std::vector<Marker>& shared, uint32_t shared_rate, uint64_t length,
                                         uint32_t rate, const std::vector<Marker>& own) {
  std::vector<Marker> out = rescale_plain_markers(shared, shared_rate, length, rate);
  for (const Marker& m : own)
    if (m.is_region()) out.push_back(m);
  // The shared markers go in first, so on equal positions the stable sort keeps them ahead of the
  // document's regions.
  std::stable_sort(out.begin(), out.end(), [](const Marker& a, const Marker& b) { return a.pos < b.pos; });
  return out;
}

namespace {

// A total order over every field, so that alike entries sort next to each
// other. Tempos compare by their bits: a NaN still has a place.
auto marker_key(const Marker& m) {
  // bpm is left out because float comparison cannot order NaN; marker_before and same_marker
  // handle it on their own.
  return std::tie(m.pos, m.end, m.name, m.info, m.purpose, m.trigger_note, m.beats_per_bar, m.ramp);
}
bool marker_before(const Marker& a, const Marker& b) {
  // Only entries equal on every other field fall through to the tempo bits. An absent tempo sorts
  // before any present one.
  if (marker_key(a) != marker_key(b)) return marker_key(a) < marker_key(b);
  auto bits = [](const std::optional<float>& f) {
    return f ? std::optional<uint32_t>(std::bit_cast<uint32_t>(*f)) : std::nullopt;
  };
  return bits(a.bpm) < bits(b.bpm);
}

std::vector<size_t> sorted_order(const std::vector<Marker>& v) {
  std::vector<size_t> order(v.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts indices so both input lists stay in their given order.
  std::sort(order.begin(), order.end(), [&](size_t i, size_t j) { return marker_before(v[i], v[j]); });
  return order;
}

}  // namespace

bool same_marker(const Marker& a, const Marker& b) {
  // optional<float>::operator== compares the floats, so NaN never matches.
  return marker_key(a) == marker_key(b) && a.bpm == b.bpm;
}

bool same_entries(const std::vector<Marker>& a, const std::vector<Marker>& b) {
  if (a.size() != b.size()) return false;
  // When markers_equal holds, the result is known without sorting.
  if (markers_equal(a, b)) return true;
  // Both lists are sorted by the same total order, so alike entries line up and a pairwise check
  // decides.
  const std::vector<size_t> oa = sorted_order(a), ob = sorted_order(b);
  for (size_t i = 0; i < oa.size(); ++i)
    if (!same_marker(a[oa[i]], b[ob[i]])) return false;
  return true;
}

std::optional<uint64_t> same_entry_in(const std::vector<Marker>& from, uint64_t index, const std::vector<Marker>& to) {
  if (index >= from.size()) return std::nullopt;
  const Marker& m = from[index];
  uint64_t rank = 0;
  // rank counts the alike entries before index. For from = [A, B, A] and index 2, rank is 1, so
  // the second A in `to` is chosen.
  for (uint64_t i = 0; i < index; ++i) rank += same_marker(from[i], m) ? 1 : 0;
  for (uint64_t i = 0; i < to.size(); ++i)
    if (same_marker(to[i], m) && rank-- == 0) return i;
  return std::nullopt;
}

namespace {

// Regions always count as inside. A plain marker must start before length and end no later than
// length.
bool inside(const Marker& m, uint64_t length) { return m.is_region() || (m.pos < length && (!m.end || *m.end <= length)); }

}  // namespace

SyncAlignment sync_alignment(const SampleDoc& doc) {
  const uint64_t length = doc.length();
  SyncAlignment a;
  a.revision = doc.revision;
  a.within_length = std::all_of(doc.markers.begin(), doc.markers.end(), [&](const Marker& m) { return inside(m, length); });
  return a;
}

StepFollowed follow_marks_step(const MarksStep& step, SyncAlignment& alignment, const SampleDoc& doc,
                               uint32_t shared_rate, std::vector<Marker>& shared, std::vector<Marker>& synced) {
  const std::vector<Marker>& own = doc.markers;
  // Any mismatch with the settled state (a different start revision, a different rate or list
  // size, or more moves counted than stored) leaves the full sync to do the work.
  if (alignment.revision == 0 || step.from != alignment.revision || step.to != doc.revision ||
      shared_rate != doc.rate || synced.size() != own.size() || step.count > step.moved.size())
    return StepFollowed::No;
  bool plain_changed = false;
  for (size_t k = 0; k < step.count; ++k) {
    const uint64_t i = step.moved[k];
    if (i >= own.size() || own[i].is_region() != synced[i].is_region()) return StepFollowed::No;
    if (!own[i].is_region() && !same_marker(own[i], synced[i])) plain_changed = true;
  }
  // Placed again, the shared markers would drop one outside the audio.
  if (!plain_changed && !alignment.within_length) return StepFollowed::No;
  // The place of entry i among the plain markers. No entry changes kind in
  // a chain of steps, so a place once counted holds.
  auto rank = [&](uint64_t i) {
    // The rank is cached per index. Kinds match between own and synced at every moved index, so
    // counting over synced gives the same place.
    if (alignment.ranked_index != i) {
      alignment.plain_rank = static_cast<uint64_t>(
          std::count_if(synced.begin(), synced.begin() + static_cast<std::ptrdiff_t>(i),
                        [](const Marker& m) { return !m.is_region(); }));
      alignment.ranked_index = i;
    }
    return alignment.plain_rank;
  };
  for (size_t k = 0; k < step.count; ++k)
    if (!own[step.moved[k]].is_region() && rank(step.moved[k]) >= shared.size()) return StepFollowed::No;
  const uint64_t length = doc.length();
  for (size_t k = 0; k < step.count; ++k) {
    const uint64_t i = step.moved[k];
    if (!own[i].is_region()) {
      // The rates are equal, as checked above, so the document's marker goes into shared without
      // rescaling.
      shared[rank(i)] = own[i];
      // within_length can only turn false here; only sync_alignment sets it true again.
      alignment.within_length = alignment.within_length && inside(own[i], length);
    }
    synced[i] = own[i];
  }
  alignment.revision = doc.revision;
  return plain_changed ? StepFollowed::TookPlain : StepFollowed::Settled;
}

}  // namespace korvane
