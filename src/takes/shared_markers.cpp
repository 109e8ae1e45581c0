#include "takes/shared_markers.h"

#include <algorithm>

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
  const double ratio = static_cast<double>(to_rate) / static_cast<double>(std::max<uint32_t>(from_rate, 1));
  std::vector<Marker> out;
  for (const Marker& m : markers) {
    if (m.is_region()) continue;
    const uint64_t pos = round_to_u64(static_cast<double>(m.pos) * ratio);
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
  std::stable_sort(out.begin(), out.end(), [](const Marker& a, const Marker& b) { return a.pos < b.pos; });
  return out;
}

}  // namespace korvane
