#include "tempo/tempo_map.h"

#include <algorithm>
#include <cmath>

#include "doc/numeric.h"

namespace korvane {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kNone = static_cast<size_t>(-1);

// Tempos closer than this count as the same tempo (compared as floats).
bool tempos_differ(float a, float b) { return std::fabs(a - b) >= 0.0001f; }

// Beats from the segment's anchor at position x; a ramp integrates its linear
// tempo, also past the ramp's end.
double beats_from_anchor(const TempoSegment& s, double x, double rate) {
  double d = x - s.anchor;
  if (!s.ramps()) return d / s.samples_per_beat;
  double bs = s.bpm_start;
  double be = s.bpm_end;
  return (bs * d + (be - bs) * d * d / (2.0 * s.ramp_len)) / (60.0 * rate);
}

// Distance from the segment's anchor of a beat offset: the inverse of
// beats_from_anchor, one square root for a ramp.
double distance_of_beats(const TempoSegment& s, double beats, double rate) {
  if (!s.ramps()) return beats * s.samples_per_beat;
  double bs = s.bpm_start;
  double be = s.bpm_end;
  double f = beats * 60.0 * rate;
  double disc = (be - bs) * 2.0 / s.ramp_len * f + bs * bs;
  return 2.0 * f / (std::sqrt(std::max(disc, 0.0)) + bs);
}

// A list handed in from outside may be empty; it then reads as the default map.
const TempoSegment& default_segment() {
  static const TempoSegment segment;
  return segment;
}

size_t index_at(const std::vector<TempoSegment>& segments, double x) {
  for (size_t i = segments.size(); i-- > 1;) {
    if (segments[i].start <= x) return i;
  }
  return 0;
}

size_t index_of_beat(const std::vector<TempoSegment>& segments, double beat) {
  for (size_t i = segments.size(); i-- > 1;) {
    if (segments[i].start_beat <= beat) return i;
  }
  return 0;
}

double segment_end(const std::vector<TempoSegment>& segments, size_t i) {
  return i + 1 < segments.size() ? segments[i + 1].start : kInf;
}

struct Event {
  double pos;
  std::optional<float> bpm;  // clamped
  std::optional<uint32_t> beats_per_bar;
  bool ramp;
};

// Step 2 of the build: keep the usable events, sort them stably by position
// and merge equal positions, the later values winning.
std::vector<Event> usable_events(const std::vector<TempoEvent>& events) {
  std::vector<Event> kept;
  kept.reserve(events.size());
  for (const TempoEvent& e : events) {
    if (!std::isfinite(e.pos) || e.pos < 0.0) continue;
    if (e.bpm && !std::isfinite(*e.bpm)) continue;
    std::optional<float> bpm;
    if (e.bpm) bpm = clamp_bpm(*e.bpm);
    kept.push_back({e.pos + 0.0, bpm, e.beats_per_bar, e.ramp});  // + 0.0 turns -0.0 into 0
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Event& a, const Event& b) { return a.pos < b.pos; });
  std::vector<Event> merged;
  merged.reserve(kept.size());
  for (const Event& e : kept) {
    if (!merged.empty() && merged.back().pos == e.pos) {
      Event& into = merged.back();
      if (e.bpm) into.bpm = e.bpm;
      if (e.beats_per_bar) into.beats_per_bar = e.beats_per_bar;
      into.ramp = into.ramp || e.ramp;
    } else {
      merged.push_back(e);
    }
  }
  return merged;
}

// Step 3: for each event, the index of the event its ramp runs to, or kNone.
std::vector<size_t> ramp_targets(const std::vector<Event>& events) {
  std::vector<size_t> targets(events.size(), kNone);
  size_t next_bpm = kNone;  // first event after i that carries a tempo
  for (size_t i = events.size(); i-- > 0;) {
    const Event& e = events[i];
    if (e.bpm && e.ramp && next_bpm != kNone && tempos_differ(*events[next_bpm].bpm, *e.bpm)) targets[i] = next_bpm;
    if (e.bpm) next_bpm = i;
  }
  return targets;
}

// Whole bars from the segment's anchor to p; a bar cut short counts whole.
double bars_to(const TempoSegment& s, double p, double rate) {
  double bars = beats_from_anchor(s, p, rate) / s.beats_per_bar;
  double nearest = std::round(bars);
  return std::fabs(bars - nearest) <= 0.000001 ? nearest : std::ceil(bars);
}

// Moves the ramp's target onto a whole number of bars at the ramp's mean
// tempo, staying between its neighbouring events; returns where the ramp ends.
double settle_ramp_end(std::vector<Event>& events, size_t i, size_t k, double p, double bar_len) {
  double q = k - 1 > i ? events[k - 1].pos : p;
  double lo = std::max(std::ceil((q - p) / bar_len), 1.0);
  double hi = k + 1 < events.size() ? std::floor((events[k + 1].pos - p) / bar_len) : kInf;
  if (lo <= hi) {
    double n = std::clamp(std::round((events[k].pos - p) / bar_len), lo, hi);
    events[k].pos = p + n * bar_len;
  }
  return events[k].pos;
}

}  // namespace

float clamp_bpm(float bpm) {
  if (std::isnan(bpm)) return 120.0f;
  return std::clamp(bpm, kMinBpm, kMaxBpm);
}

// A ramp of no length would divide by zero, so it counts as constant.
bool TempoSegment::ramps() const {
  return std::isfinite(ramp_len) && ramp_len > 0.0 && tempos_differ(bpm_end, bpm_start);
}

TempoMap build_tempo_map(float tempo, uint32_t rate, double origin, uint32_t beats_per_bar,
                         const std::vector<TempoEvent>& events) {
  TempoMap map;
  map.rate = rate == 0 ? 1.0 : static_cast<double>(rate);
  float base = clamp_bpm(tempo);
  TempoSegment& first = map.segments.front();
  first.start = -kInf;
  first.anchor = std::isfinite(origin) ? origin : 0.0;
  first.start_beat = 0;
  first.samples_per_beat = 60.0 / base * map.rate;
  first.start_bar = 0;
  first.ramp_len = kInf;
  first.bpm_start = base;
  first.bpm_end = base;
  first.beats_per_bar = beats_per_bar == 0 ? 1 : beats_per_bar;

  std::vector<Event> evs = usable_events(events);
  std::vector<size_t> targets = ramp_targets(evs);
  map.segments.reserve(evs.size() + 1);

  bool ramp_running = false;
  double ramp_end = 0;
  uint32_t carried = 0;  // a metre met inside a running ramp, for the ramp's end
  bool has_carried = false;
  for (size_t i = 0; i < evs.size(); ++i) {
    const Event& ev = evs[i];
    if (ramp_running && ev.pos < ramp_end) {
      if (ev.beats_per_bar) {
        carried = *ev.beats_per_bar;
        has_carried = true;
      }
      continue;
    }
    const TempoSegment prev = map.segments.back();
    float bpm = ev.bpm ? *ev.bpm : prev.bpm_end;
    uint32_t bpb = prev.beats_per_bar;
    if (ev.beats_per_bar) {
      bpb = std::max(*ev.beats_per_bar, 1u);
    } else if (has_carried) {
      bpb = std::max(carried, 1u);
    }
    bool starts_ramp = targets[i] != kNone;
    if (!starts_ramp && !prev.ramps() && !tempos_differ(bpm, prev.bpm_end) && bpb == prev.beats_per_bar) {
      has_carried = false;
      ramp_running = false;
      continue;
    }

    double p = ev.pos;
    double bars = bars_to(prev, p, map.rate);
    TempoSegment seg;
    seg.start = p;
    seg.anchor = p;
    seg.start_beat = prev.start_beat + bars * prev.beats_per_bar;
    seg.start_bar = prev.start_bar + bars;
    seg.bpm_start = bpm;
    seg.beats_per_bar = bpb;
    if (starts_ramp) {
      size_t k = targets[i];
      float target_bpm = *evs[k].bpm;
      float sum = bpm + target_bpm;
      double bar_len = bpb * 120.0 * map.rate / sum;
      ramp_end = settle_ramp_end(evs, i, k, p, bar_len);
      seg.bpm_end = target_bpm;
      seg.ramp_len = ramp_end - p;
      seg.samples_per_beat = 60.0 / (sum / 2.0f) * map.rate;
    } else {
      seg.bpm_end = bpm;
      seg.ramp_len = kInf;
      seg.samples_per_beat = 60.0 / bpm * map.rate;
    }
    map.segments.push_back(seg);
    has_carried = false;
    ramp_running = seg.ramps();
  }
  return map;
}

namespace {

TempoEvent tempo_event(const Marker& m) { return {m.bpm, m.beats_per_bar, static_cast<double>(m.pos), m.ramp}; }

}  // namespace

std::vector<TempoEvent> tempo_events_of(const SampleDoc& doc) {
  std::vector<TempoEvent> events;
  for (const Marker& m : doc.markers) {
    if (m.is_tempo_marker()) events.push_back(tempo_event(m));
  }
  return events;
}

std::vector<TempoEvent> tempo_events_of(const SampleDoc& doc, const std::vector<uint32_t>& tempo_markers) {
  std::vector<TempoEvent> events;
  events.reserve(tempo_markers.size());
  for (uint32_t i : tempo_markers) events.push_back(tempo_event(doc.markers[i]));
  return events;
}

const TempoSegment& segment_at(const std::vector<TempoSegment>& segments, double pos) {
  return segments.empty() ? default_segment() : segments[index_at(segments, pos)];
}

const TempoSegment& segment_of_beat(const std::vector<TempoSegment>& segments, double beat) {
  return segments.empty() ? default_segment() : segments[index_of_beat(segments, beat)];
}

uint32_t beats_per_bar_at(const std::vector<TempoSegment>& segments, double pos) {
  return segment_at(segments, pos).beats_per_bar;
}

double beat_to_sample(const TempoMap& map, double beat) {
  if (map.segments.empty()) return beat * default_segment().samples_per_beat;
  size_t i = index_of_beat(map.segments, beat);
  const TempoSegment& s = map.segments[i];
  double pos = s.anchor + distance_of_beats(s, beat - s.start_beat, map.rate);
  // Beats inside a bar cut short by the next change all land on that change.
  return std::min(pos, segment_end(map.segments, i));
}

double sample_to_beat(const TempoMap& map, double pos) {
  const TempoSegment& s = segment_at(map.segments, pos);
  return s.start_beat + beats_from_anchor(s, pos, map.rate);
}

double samples_per_beat_at(const TempoMap& map, double pos) {
  const TempoSegment& s = segment_at(map.segments, pos);
  if (!s.ramps()) return s.samples_per_beat;
  double t = std::clamp((pos - s.anchor) / s.ramp_len, 0.0, 1.0);
  float bpm = s.bpm_start + (s.bpm_end - s.bpm_start) * static_cast<float>(t);
  return 60.0 / bpm * map.rate;
}

double snap_to_beat_grid(const TempoMap& map, double x, double step) {
  if (map.segments.empty()) return x;
  size_t i = index_at(map.segments, x);
  const TempoSegment& s = map.segments[i];
  bool has_next = i + 1 < map.segments.size();
  double e = segment_end(map.segments, i);

  double c;
  if (!s.ramps()) {
    double v = s.samples_per_beat * step;
    c = s.anchor + v * std::round((x - s.anchor) / v);
  } else {
    double n = std::round(beats_from_anchor(s, x, map.rate) / step);
    c = s.anchor + distance_of_beats(s, step * n, map.rate);
  }
  bool inside = s.start <= c && c < e;  // false for NaN
  // On equal distances the earlier candidate wins over the next segment's start.
  auto nearer_of = [&](double a) { return std::fabs(a - x) > std::fabs(e - x) ? e : a; };

  if (i == 0) {
    if (!has_next) return inside ? c : x;
    return inside ? nearer_of(c) : e;
  }
  double candidate = c;
  if (!inside || std::fabs(c - x) > std::fabs(s.start - x)) candidate = s.start;
  return has_next ? nearer_of(candidate) : candidate;
}

uint64_t snap_sample_to_grid(const TempoMap& map, uint64_t pos, double step, uint64_t length) {
  return std::min(round_to_u64(snap_to_beat_grid(map, static_cast<double>(pos), step)), length);
}

namespace {

// The whole multiples of the step that one segment's grid lines may take
// within [from, to]; empty when k_lo > k_hi.
struct LineRange {
  int64_t k_lo = 1;
  int64_t k_hi = 0;
  double end = 0;
};

LineRange line_range(const TempoMap& map, size_t i, double from, double to, double step) {
  const TempoSegment& s = map.segments[i];
  LineRange r;
  r.end = segment_end(map.segments, i);
  double lo = std::max(from, s.start);
  double hi = std::min(to, r.end);
  if (lo > hi) return r;
  if (s.ramps()) {
    r.k_lo = trunc_to_i64(std::ceil(beats_from_anchor(s, lo, map.rate) / step));
    r.k_hi = trunc_to_i64(std::floor(beats_from_anchor(s, hi, map.rate) / step));
  } else {
    double v = s.samples_per_beat * step;
    r.k_lo = trunc_to_i64(std::ceil((lo - s.anchor) / v));
    r.k_hi = trunc_to_i64(std::floor((hi - s.anchor) / v));
  }
  return r;
}

// Growing a large list step by step costs far more than the lines
// themselves, so the list is sized up front, but never beyond this many
// lines whatever range a caller asks for.
constexpr double kMaxReservedLines = 1 << 16;

}  // namespace

std::vector<GridLine> beat_grid_lines(const TempoMap& map, double from, double to, double step) {
  std::vector<GridLine> lines;
  // A step that is not a positive finite count of beats would never advance.
  if (!(step > 0.0) || !std::isfinite(step)) return lines;
  double expected = 0;
  for (size_t i = 0; i < map.segments.size(); ++i) {
    LineRange r = line_range(map, i, from, to, step);
    if (r.k_lo <= r.k_hi) expected += static_cast<double>(r.k_hi) - static_cast<double>(r.k_lo) + 1.0;
  }
  lines.reserve(static_cast<size_t>(std::min(expected, kMaxReservedLines)));

  for (size_t i = 0; i < map.segments.size(); ++i) {
    const TempoSegment& s = map.segments[i];
    LineRange r = line_range(map, i, from, to, step);
    bool ramp = s.ramps();
    double v = s.samples_per_beat * step;
    for (int64_t k = r.k_lo; k <= r.k_hi; ++k) {
      double beats = static_cast<double>(k) * step;
      double pos = ramp ? s.anchor + distance_of_beats(s, beats, map.rate) : s.anchor + v * static_cast<double>(k);
      if (pos >= r.end) break;  // a line at the end belongs to the next segment
      lines.push_back({pos, s.start_beat + beats});
      if (k == r.k_hi) break;  // k_hi may be the largest int64
    }
  }
  return lines;
}

double beat_at_sample_zero(const TempoMap& map) { return sample_to_beat(map, 0.0); }

bool any_marker_off_grid(const std::vector<Marker>& markers, std::optional<uint64_t> selected, const TempoMap& map,
                         double step, uint64_t length) {
  auto off_grid = [&](const Marker& m) {
    if (snap_sample_to_grid(map, m.pos, step, length) != m.pos) return true;
    return m.end && snap_sample_to_grid(map, *m.end, step, length) != *m.end;
  };
  if (selected) return *selected < markers.size() && off_grid(markers[*selected]);
  return std::any_of(markers.begin(), markers.end(), off_grid);
}

}  // namespace korvane
