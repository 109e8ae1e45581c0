#pragma once
// The window's selection: none, or a range of samples (end exclusive,
// start <= end). A range whose start equals its end is a cursor.
#include <cstdint>
#include <optional>

namespace korvane {

struct SampleRange {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const SampleRange&) const = default;
};

using Selection = std::optional<SampleRange>;

// Keeps a range inside audio of `length` samples: the end first, then the
// start no later than the end.
inline Selection clamp_selection(Selection sel, uint64_t length) {
  if (!sel) return sel;
  sel->end = sel->end < length ? sel->end : length;
  sel->start = sel->start < sel->end ? sel->start : sel->end;
  return sel;
}

}  // namespace korvane
