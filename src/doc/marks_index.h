#pragma once
// The markers and regions of a document sorted by position, made once per
// marks generation, so that a frame finds the marks near its view with a
// binary search instead of visiting thousands of them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "doc/marker_list.h"
#include "doc/sample_doc.h"

namespace korvane {

// Whether the window's own tempo and meter badges show at the document
// start: only when some plain marker carries the value and none at sample 0
// already shows it.
struct WindowBadges {
  bool tempo = false;
  bool meter = false;
  bool operator==(const WindowBadges&) const = default;
};

// The same decision, marker by marker.
class WindowBadgeScan {
 public:
  void add(const Marker& marker);
  WindowBadges result() const;

 private:
  bool any_bpm = false;
  bool any_meter = false;
  bool bpm_at_zero = false;
  bool meter_at_zero = false;
};
WindowBadges window_badges(const std::vector<Marker>& markers);

// Bytes the texts of a tempo badge (a "%.3f" of a float and " accel") and
// of a meter badge ("N/4") can take at most.
inline constexpr uint32_t kTempoBadgeBytesAtMost = 54;
inline constexpr uint32_t kMeterBadgeBytesAtMost = 12;

class MarksIndex {
 public:
  explicit MarksIndex(const SampleDoc& doc);

  uint64_t marks_generation() const { return generation_; }
  size_t size() const { return order_.size(); }
  // The tempo markers, in the document's order.
  const std::vector<uint32_t>& tempo_markers() const { return tempo_; }
  WindowBadges badges() const { return badges_; }
  // How many entries are plain markers (not regions).
  size_t plain_count() const { return plain_count_; }

  // The slice that entry `index` of `doc` stands for, as list_slices gives
  // it; none when it stands for none.
  std::optional<Slice> slice_of(const SampleDoc& doc, uint64_t index) const;
  // Whether list_slices(doc) holds any slice; worked out once per marks
  // generation, the document's length aside.
  bool has_slices(const SampleDoc& doc) const;

  // Brings the index along to `doc`, whose marks differ from those it was
  // made from only in the positions and ends of the entries at `moved`
  // (each once): each moves to its new place in the order. False, the
  // index unchanged, when one of them became or stopped being a region;
  // the index must then be made again.
  bool move(const SampleDoc& doc, std::span<const uint64_t> moved);

  bool operator==(const MarksIndex&) const = default;

  // The indices, ascending, of every mark at `left` <= pos <= `right`, of
  // every region before `left` that ends at `left` or later, and of every
  // mark before `left` for which `text_may_reach(pos, bytes)` holds, where
  // bytes bounds the bytes of its label and badges. A superset of what
  // shows in a view; the caller decides mark by mark.
  void near_view(double left, double right, const std::function<bool(uint64_t pos, uint32_t bytes)>& text_may_reach,
                 std::vector<uint32_t>& out) const;

  // How many marks lie at `left` <= pos <= `right`.
  size_t count_between(double left, double right) const;

  // The marks at `left` <= pos < `left` + `span` by column, for `columns`
  // equal columns over that span: for each column holding any, in order,
  // `visit(column, marks)`. Costs a search per such column, not a visit
  // per mark, so a view of thousands of marks costs what its columns do.
  struct ColumnMarks {
    uint32_t first;       // the marker index of the first by position
    size_t count = 0;     // how many start in the column
    uint64_t latest_end;  // the latest end of a region among them; 0 for none
  };
  void by_column(double left, double span, uint64_t columns,
                 const std::function<void(uint64_t column, const ColumnMarks&)>& visit) const;

  // The latest end of a region starting before `left`; 0 for none.
  uint64_t latest_end_before(double left) const;

 private:
  void collect_left(size_t node, size_t lo, size_t hi, size_t limit, double left,
                    const std::function<bool(uint64_t, uint32_t)>& text_may_reach, std::vector<uint32_t>& out) const;
  void set_leaf(const SampleDoc& doc, size_t rank);
  size_t first_at_or_after(double x, size_t from = 0) const;
  uint64_t latest_end(size_t from, size_t to) const;
  void refresh_badges(const SampleDoc& doc);

  uint64_t generation_ = 0;
  std::vector<uint32_t> order_;  // marker indices by position (ties in the document's order)
  std::vector<uint64_t> pos_;    // the position of each, in that order
  std::vector<uint32_t> rank_;   // the place of each marker index in that order
  // A tree over that order: for each node, the latest end of a region and
  // the most label bytes below it.
  size_t leaves_ = 1;
  std::vector<uint64_t> max_end_;
  std::vector<uint32_t> max_bytes_;
  std::vector<uint32_t> tempo_;
  size_t plain_count_ = 0;
  bool any_bpm_ = false;    // some plain marker carries a tempo
  bool any_meter_ = false;  // some plain marker carries a meter
  WindowBadges badges_;
  // Whether some entry but the last in the order stands for a slice, or
  // the last is a region that does: none until asked.
  mutable std::optional<bool> slices_inside_;
};

// The index of the window document's marks, kept until its marks change.
class MarksIndexCache {
 public:
  // The index of `doc`'s marks, made again only for another document, or
  // when its marks generation or its count of marks moved.
  const MarksIndex& of(const std::shared_ptr<const SampleDoc>& doc);

  // A step of a drag changed the entries at `moved` of the document
  // `before` (whose marks generation was `generation`) into `doc`, their
  // positions and ends alone: the index kept for `before` is brought along
  // for them instead of being made again. Any other index is left for of()
  // to replace.
  void moved(const SampleDoc* before, uint64_t generation, const std::shared_ptr<const SampleDoc>& doc,
             std::span<const uint64_t> moved);

 private:
  // Weak, so that no old document is kept for it and its place is never
  // taken by another one while held.
  std::weak_ptr<const SampleDoc> doc_;
  std::unique_ptr<MarksIndex> index_;
};

}  // namespace korvane
