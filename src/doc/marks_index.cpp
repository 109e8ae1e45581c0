/*
 * Indexes a document's marks by position so the canvas can find the marks in or near a view, group
 * them by column and choose window badges without scanning every marker. order_ holds marker
 * indices sorted by position, pos_ holds their positions and rank_ is the inverse. A segment tree
 * over ranks keeps each subtree's latest region end and longest label. An index matches one
 * marks_generation: MarksIndexCache rebuilds it when the document, generation or count differs, or
 * updates it with move after marks move.
 */
#include "doc/marks_index.h"

#include <algorithm>
#include <limits>

namespace korvane {

namespace {

// Bytes of a mark's label and badges, as the canvas sets them: a region
// shows only its name; a marker its name, a tempo badge (its own tempo, or
// the map's at sample 0) and a meter badge.
uint32_t text_bytes(const Marker& m) {
  uint64_t bytes = m.name.size();
  if (!m.is_region()) {
    if (m.bpm || m.pos == 0) bytes += kTempoBadgeBytesAtMost;
    if (m.beats_per_bar) bytes += kMeterBadgeBytesAtMost;
  }
  // Capped so an oversized name still fits the tree's 32-bit entries.
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

void WindowBadgeScan::add(const Marker& m) {
  if (m.is_region()) return;
  any_bpm = any_bpm || m.bpm.has_value();
  any_meter = any_meter || m.beats_per_bar.has_value();
  bpm_at_zero = bpm_at_zero || m.pos == 0;
  // A plain marker at 0 shows the map's tempo, so any plain marker there rules out the window's
  // tempo badge; only one carrying a meter rules out its meter badge.
  meter_at_zero = meter_at_zero || (m.pos == 0 && m.beats_per_bar);
}

WindowBadges WindowBadgeScan::result() const { return {any_bpm && !bpm_at_zero, any_meter && !meter_at_zero}; }

WindowBadges window_badges(const std::vector<Marker>& markers) {
  WindowBadgeScan scan;
  for (const Marker& m : markers) scan.add(m);
  return scan.result();
}

MarksIndex::MarksIndex(const SampleDoc& doc) : generation_(doc.marks_generation) {
  const std::vector<Marker>& markers = doc.markers;
  const size_t n = markers.size();
  order_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    order_[i] = static_cast<uint32_t>(i);
    const Marker& m = markers[i];
    if (m.is_tempo_marker()) tempo_.push_back(static_cast<uint32_t>(i));
    if (m.is_region()) continue;
    ++plain_count_;
    any_bpm_ = any_bpm_ || m.bpm.has_value();
    any_meter_ = any_meter_ || m.beats_per_bar.has_value();
  }
  std::stable_sort(order_.begin(), order_.end(),
                   [&](uint32_t a, uint32_t b) { return markers[a].pos < markers[b].pos; });
  pos_.resize(n);
  rank_.resize(n);
  while (leaves_ < n) leaves_ *= 2;
  // Leaves are rounded up to a power of two. Node v's children are 2v and 2v+1, and rank k's leaf
  // is leaves_ + k. Leaves past n stay 0 and are never collected, since every limit is at most n.
  max_end_.assign(2 * leaves_, 0);
  max_bytes_.assign(2 * leaves_, 0);
  for (size_t k = 0; k < n; ++k) {
    rank_[order_[k]] = static_cast<uint32_t>(k);
    set_leaf(doc, k);
  }
  for (size_t v = leaves_ - 1; v >= 1; --v) {
    max_end_[v] = std::max(max_end_[2 * v], max_end_[2 * v + 1]);
    max_bytes_[v] = std::max(max_bytes_[2 * v], max_bytes_[2 * v + 1]);
  }
  refresh_badges(doc);
}

void MarksIndex::set_leaf(const SampleDoc& doc, size_t rank) {
  const Marker& m = doc.markers[order_[rank]];
  pos_[rank] = m.pos;
  // 0 marks a plain marker: a region's end is past its start, so it is never 0, which move relies
  // on.
  max_end_[leaves_ + rank] = m.is_region() ? *m.end : 0;
  max_bytes_[leaves_ + rank] = text_bytes(m);
}

// The badges depend on the plain markers at sample 0 besides the tempos and
// meters that some plain marker carries, which moving marks never changes.
void MarksIndex::refresh_badges(const SampleDoc& doc) {
  bool bpm_at_zero = false, meter_at_zero = false;
  // Positions are sorted, so the marks at 0 are the first ranks.
  for (size_t k = 0; k < pos_.size() && pos_[k] == 0; ++k) {
    const Marker& m = doc.markers[order_[k]];
    if (m.is_region()) continue;
    bpm_at_zero = true;
    meter_at_zero = meter_at_zero || m.beats_per_bar.has_value();
  }
  badges_ = {any_bpm_ && !bpm_at_zero, any_meter_ && !meter_at_zero};
}

bool MarksIndex::move(const SampleDoc& doc, std::span<const uint64_t> moved) {
  const size_t n = order_.size();
  // False, with nothing changed, when the count or a moved mark's region kind differs or an index
  // is out of range.
  if (doc.markers.size() != n) return false;
  for (uint64_t i : moved) {
    // A region keeps an end past its start: any end is never 0.
    if (i >= n || doc.markers[i].is_region() != (max_end_[leaves_ + rank_[i]] != 0)) return false;
  }
  for (uint64_t moved_index : moved) {
    const auto i = static_cast<uint32_t>(moved_index);
    const uint64_t p = doc.markers[i].pos;
    // Whether the entry at rank k comes before the moved one in the order.
    auto before = [&](size_t k) { return pos_[k] < p || (pos_[k] == p && order_[k] < i); };
    size_t r = rank_[i];
    const size_t from = r;
    // An insertion step, ties going by marker index as in the constructor's stable sort. With pos_
    // [0, 5, 9] and rank 0's mark moved to 7, 5 shifts to rank 0 and the mark settles at rank 1.
    while (r + 1 < n && before(r + 1)) {
      order_[r] = order_[r + 1];
      pos_[r] = pos_[r + 1];
      rank_[order_[r]] = static_cast<uint32_t>(r);
      ++r;
    }
    while (r > 0 && !before(r - 1)) {
      order_[r] = order_[r - 1];
      pos_[r] = pos_[r - 1];
      rank_[order_[r]] = static_cast<uint32_t>(r);
      --r;
    }
    order_[r] = i;
    rank_[i] = static_cast<uint32_t>(r);
    size_t lo = std::min(from, r), hi = std::max(from, r);
    // Every rank between the old and new place has shifted, so all their leaves are set again.
    for (size_t k = lo; k <= hi; ++k) set_leaf(doc, k);
    // Then each level's parents of that leaf span are recomputed, halving the span up to the root.
    for (lo = (leaves_ + lo) / 2, hi = (leaves_ + hi) / 2; lo >= 1; lo /= 2, hi /= 2) {
      for (size_t v = lo; v <= hi; ++v) {
        max_end_[v] = std::max(max_end_[2 * v], max_end_[2 * v + 1]);
        max_bytes_[v] = std::max(max_bytes_[2 * v], max_bytes_[2 * v + 1]);
      }
    }
  }
  generation_ = doc.marks_generation;
  slices_inside_.reset();
  refresh_badges(doc);
  return true;
}

std::optional<Slice> MarksIndex::slice_of(const SampleDoc& doc, uint64_t index) const {
  if (index >= order_.size()) return std::nullopt;
  const Marker& m = doc.markers[index];
  const size_t k = rank_[index];
  // As in list_slices: a plain marker ends at the next rank's position, and the last one at the
  // document's length.
  const uint64_t end = m.end ? *m.end : k + 1 < pos_.size() ? pos_[k + 1] : doc.length();
  if (!(m.pos < end)) return std::nullopt;
  return Slice{index, m.pos, end};
}

bool MarksIndex::has_slices(const SampleDoc& doc) const {
  const size_t n = order_.size();
  if (n == 0) return false;
  // Caches every mark but a plain one at the last rank. That one's slice ends at doc.length(),
  // which can change without the marks, so it is checked on each call.
  if (!slices_inside_) {
    bool any = false;
    for (size_t k = 0; k < n && !any; ++k) {
      const Marker& m = doc.markers[order_[k]];
      any = m.end ? *m.end > m.pos : k + 1 < n && pos_[k + 1] > m.pos;
    }
    slices_inside_ = any;
  }
  return *slices_inside_ || slice_of(doc, order_[n - 1]).has_value();
}

void MarksIndex::collect_left(size_t node, size_t lo, size_t hi, size_t limit, double left,
                              const std::function<bool(uint64_t, uint32_t)>& text_may_reach,
                              std::vector<uint32_t>& out) const {
  // The node covers ranks [lo, hi); only ranks before limit, the marks left of the view, count.
  if (lo >= limit) return;
  // Positions rise along the order: the node's last one within the limit is
  // the nearest to the view, where a label reaches furthest.
  const uint64_t nearest = pos_[std::min(hi, limit) - 1];
  // A subtree is skipped when no region in it ends at or past left and no label of its longest
  // size could reach the view from its nearest position.
  const bool region_reaches = static_cast<double>(max_end_[node]) >= left;
  if (!region_reaches && !text_may_reach(nearest, max_bytes_[node])) return;
  if (hi - lo == 1) {
    out.push_back(order_[lo]);
    return;
  }
  const size_t mid = lo + (hi - lo) / 2;
  collect_left(2 * node, lo, mid, limit, left, text_may_reach, out);
  collect_left(2 * node + 1, mid, hi, limit, left, text_may_reach, out);
}

void MarksIndex::near_view(double left, double right,
                           const std::function<bool(uint64_t pos, uint32_t bytes)>& text_may_reach,
                           std::vector<uint32_t>& out) const {
  out.clear();
  auto at_or_after = [&](double x) {
    return static_cast<size_t>(std::partition_point(pos_.begin(), pos_.end(),
                                                    [&](uint64_t p) { return static_cast<double>(p) < x; }) -
                               pos_.begin());
  };
  // Marks with positions in [left, right] are taken whole; those before left are taken only if
  // collect_left finds they may reach in.
  const size_t first = at_or_after(left);
  const size_t end = static_cast<size_t>(
      std::partition_point(pos_.begin(), pos_.end(), [&](uint64_t p) { return static_cast<double>(p) <= right; }) -
      pos_.begin());
  if (first > 0) collect_left(1, 0, leaves_, first, left, text_may_reach, out);
  for (size_t k = first; k < end; ++k) out.push_back(order_[k]);
  // Sorted by marker index; the two parts cover disjoint ranks, so there are no duplicates.
  std::sort(out.begin(), out.end());
}

const MarksIndex& MarksIndexCache::of(const std::shared_ptr<const SampleDoc>& doc) {
  if (!index_ || doc_.lock() != doc || index_->marks_generation() != doc->marks_generation ||
      index_->size() != doc->markers.size()) {
    // Freed first so two indexes are never held at once.
    index_.reset();  // the old index goes before the new one is made
    index_ = std::make_unique<MarksIndex>(*doc);
    doc_ = doc;
  }
  return *index_;
}

void MarksIndexCache::moved(const SampleDoc* before, uint64_t generation, const std::shared_ptr<const SampleDoc>& doc,
                            std::span<const uint64_t> moved) {
  // Only an index of the generation before the move, held for `before` or `doc`, is moved;
  // otherwise of() decides on the next call.
  if (!index_ || !doc || index_->marks_generation() != generation) return;
  const std::shared_ptr<const SampleDoc> held = doc_.lock();
  if (held.get() != before && held != doc) return;
  if (index_->move(*doc, moved)) doc_ = doc;
}

size_t MarksIndex::first_at_or_after(double x, size_t from) const {
  return static_cast<size_t>(std::partition_point(pos_.begin() + static_cast<std::ptrdiff_t>(from), pos_.end(),
                                                  [&](uint64_t p) { return static_cast<double>(p) < x; }) -
                             pos_.begin());
}

uint64_t MarksIndex::latest_end(size_t from, size_t to) const {
  uint64_t out = 0;
  // Bottom-up query over ranks [from, to): with leaves_ 4 and ranks [1, 3), lo 5 and hi 7 take
  // nodes 5 and 6, then meet. The result is 0 when the range is empty.
  for (size_t lo = from + leaves_, hi = to + leaves_; lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) out = std::max(out, max_end_[lo++]);
    if (hi & 1) out = std::max(out, max_end_[--hi]);
  }
  return out;
}

size_t MarksIndex::count_between(double left, double right) const {
  const size_t first = first_at_or_after(left);
  const size_t end = static_cast<size_t>(
      std::partition_point(pos_.begin() + static_cast<std::ptrdiff_t>(first), pos_.end(),
                           [&](uint64_t p) { return static_cast<double>(p) <= right; }) -
      pos_.begin());
  return end - first;
}

void MarksIndex::by_column(double left, double span, uint64_t columns,
                           const std::function<void(uint64_t column, const ColumnMarks&)>& visit) const {
  if (columns == 0 || !(span > 0)) return;
  const double per_column = span / static_cast<double>(columns);
  const double right = left + span;
  size_t k = first_at_or_after(left);
  while (k < pos_.size() && static_cast<double>(pos_[k]) < right) {
    // For example, with left 0, span 100 and 4 columns, a mark at 30 goes to column 1, and its
    // group runs to the first mark at or after 50.
    const double at = (static_cast<double>(pos_[k]) - left) / per_column;
    const auto column = std::min(static_cast<uint64_t>(std::max(at, 0.0)), columns - 1);
    // At least one step, whatever the rounding at the column's edge.
    const size_t next = std::max(first_at_or_after(left + static_cast<double>(column + 1) * per_column, k), k + 1);
    visit(column, ColumnMarks{order_[k], next - k, latest_end(k, next)});
    k = next;
  }
}

// The latest end of any region that starts before left, which tells whether one still reaches into
// the view.
uint64_t MarksIndex::latest_end_before(double left) const { return latest_end(0, first_at_or_after(left)); }

}  // namespace korvane
