/*
 * Works on a document's marker and loop lists. It names and appends markers, and turns markers
 * into position-sorted slices that the split check and the selection filter use. It also keeps
 * loops sorted without duplicates, parses " #N" name suffixes and finds each span's peak.
 */
#include "doc/marker_list.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_set>

namespace korvane {

void add_marker_at(SampleDoc& doc, uint64_t pos) {
  // Starts one past the count of plain markers and steps on while any mark, region or not, has the
  // name: with "Marker 1" and "Marker 3" it tries 3, then takes "Marker 4".
  uint64_t n = 1;
  // The views point into the document's names; they are read only before the new marker is
  // appended.
  std::unordered_set<std::string_view> taken;
  for (const Marker& m : doc.markers) {
    if (!m.is_region()) ++n;
    taken.insert(m.name);
  }
  std::string name = "Marker " + std::to_string(n);
  while (taken.count(name)) name = "Marker " + std::to_string(++n);

  Marker m;
  m.pos = pos;
  m.name = std::move(name);
  doc.markers.push_back(std::move(m));
  stamp_marks_change(doc);
}

std::vector<Slice> list_slices(const SampleDoc& doc) {
  const std::vector<Marker>& markers = doc.markers;
  std::vector<size_t> order(markers.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so marks at one position keep their list order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return markers[a].pos < markers[b].pos; });

  std::vector<Slice> slices;
  for (size_t k = 0; k < order.size(); ++k) {
    const Marker& m = markers[order[k]];
    uint64_t end = 0;
    if (m.end) {
      end = *m.end;
    } else if (k + 1 < order.size()) {
      // A plain marker ends at the next mark in order, region or not; one sharing its position
      // gets an empty span, dropped below.
      end = markers[order[k + 1]].pos;
    } else {
      end = doc.length();  // 0 without channels, so no slice then
    }
    if (m.pos < end) slices.push_back({order[k], m.pos, end});
  }
  return slices;
}

bool can_split_region(const SampleDoc& doc, uint64_t marker_index, std::optional<uint64_t> pos) {
  for (const Slice& s : list_slices(doc)) {
    if (s.index != marker_index) continue;
    // Only a point strictly inside splits: a one-sample slice has its midpoint at its start.
    uint64_t at = pos ? *pos : s.start + (s.end - s.start) / 2;
    return s.start < at && at < s.end;
  }
  return false;
}

uint64_t insert_loop(SampleDoc& doc, uint64_t a, uint64_t b) {
  LoopSpan loop{std::min(a, b), std::max(a, b)};
  auto& loops = doc.loops;
  auto found = std::find(loops.begin(), loops.end(), loop);
  // An equal loop already in the list is returned, and the list is left unchanged.
  if (found != loops.end()) return uint64_t(found - loops.begin());
  auto before = [](const LoopSpan& x, const LoopSpan& y) {
    return x.start != y.start ? x.start < y.start : x.end < y.end;
  };
  loops.push_back(loop);
  std::stable_sort(loops.begin(), loops.end(), before);
  // Equal loops were ruled out above, so the new one sits at its lower bound.
  return uint64_t(std::lower_bound(loops.begin(), loops.end(), loop, before) - loops.begin());
}

std::optional<std::pair<std::string, uint64_t>> split_numbered_name(const std::string& name) {
  size_t at = name.rfind(" #");
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + 2;
  // One optional '+', then at least one digit and nothing else.
  if (i < name.size() && name[i] == '+') ++i;
  if (i == name.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < name.size(); ++i) {
    char c = name[i];
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = uint64_t(c - '0');
    // Rejects a value that would pass UINT64_MAX before it wraps.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return std::make_pair(name.substr(0, at), value);
}

std::vector<Span> slice_spans_in_selection(const std::vector<Slice>& slices, bool has_selection, uint64_t sel_start,
                                           uint64_t sel_end) {
  std::vector<Span> spans;
  for (const Slice& s : slices) {
    // With a selection, only slices wholly inside it are kept.
    if (has_selection && (s.start < sel_start || s.end > sel_end)) continue;
    spans.push_back({s.start, s.end});
  }
  return spans;
}

std::vector<float> peaks_of_ranges(const std::vector<Span>& spans, const SampleDoc& doc) {
  std::vector<float> peaks;
  peaks.reserve(spans.size());
  for (const Span& span : spans) {
    // Zero for a span that no channel reaches.
    float peak = 0.0f;
    for (const std::vector<float>& ch : doc.channels) {
      // Each channel is clamped to its own length.
      uint64_t start = std::min<uint64_t>(span.start, ch.size());
      uint64_t end = std::min<uint64_t>(span.end, ch.size());
      for (uint64_t i = start; i < end; ++i) {
        float v = std::fabs(ch[i]);
        if (v > peak) peak = v;  // NaN never compares greater
      }
    }
    peaks.push_back(peak);
  }
  return peaks;
}

}  // namespace korvane
