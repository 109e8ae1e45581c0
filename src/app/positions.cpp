/*
 * Keeps the view inside the document, moves the view and play position, steps between regions,
 * snaps pointer positions and formats time. The view functions change view_start and view_len and
 * end in clamp_view. snap_position applies its snaps in order: the ends, marker and region edges,
 * the beat grid, the pitch period and the zero crossing, each later snap refining the one before.
 */
#include "app/positions.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "app/commands/capture_rule.h"
#include "app/commands/edit_frame.h"
#include "app/window_tempo.h"
#include "doc/marker_list.h"
#include "doc/numeric.h"

namespace korvane {

void clamp_view(AppState& app) {
  const uint64_t length = app.doc->length();
  if (length > 0) {
    clamp_view(app.view_start, app.view_len, length);
    return;
  }
  // Nothing to keep the view inside: it stays at the start and at most a
  // few seconds long, so that zooming out before a recording cannot leave a
  // view that everything measured along it (ruler, grid) must cover.
  const double most = std::max(kEmptyViewSeconds * static_cast<double>(app.doc->rate), 16.0);
  // A length under 16 samples, or NaN, becomes 16; a longer length is capped at most.
  app.view_len = app.view_len >= 16.0 ? std::min(app.view_len, most) : 16.0;
  app.view_start = 0.0;
}

// Keeps the view's centre fixed: start 1,000 and length 1,000 zoomed by 0.5 give start 1,250 and
// length 500. clamp_view then pulls the result back inside the document.
void zoom_view(AppState& app, double factor) {
  const double len = app.view_len * factor;
  app.view_start = app.view_start + app.view_len / 2 - len / 2;
  app.view_len = len;
  clamp_view(app);
}

// Nothing moves while x is on screen, ends included; otherwise x lands a tenth of the view from
// the left, so x = 5,000 with length 1,000 gives start 4,900.
void scroll_view_to(AppState& app, double x) {
  if (x >= app.view_start && x <= app.view_start + app.view_len) return;
  app.view_start = x - 0.1 * app.view_len;
  clamp_view(app);
}

uint64_t play_position_index(AppState& app) { return trunc_to_u64(app.shared().position.load()); }

// Refused with a status message while punch_in is set; returns whether the position was moved.
bool move_play_position(AppState& app, double position) {
  if (app.punch_in) {
    set_status(app, kStopRecordingFirst);
    return false;
  }
  app.shared().position = position;
  return true;
}

// p is the selection's start or the play position. The first slice in list order starting after p,
// or the last starting before it, is picked, falling back to the last or first slice, so a
// non-empty list always yields one. Unlike step_to_region, it leaves the play position and the
// engine alone.
void select_adjacent_region(AppState& app, bool next) {
  const auto slices = list_slices(*app.doc);
  if (slices.empty()) return;
  const uint64_t p = app.selection ? app.selection->start : play_position_index(app);
  const Slice* pick = nullptr;
  if (next) {
    auto it = std::find_if(slices.begin(), slices.end(), [&](const Slice& s) { return s.start > p; });
    pick = it != slices.end() ? &*it : &slices.back();
  } else {
    auto it = std::find_if(slices.rbegin(), slices.rend(), [&](const Slice& s) { return s.start < p; });
    pick = it != slices.rend() ? &*it : &slices.front();
  }
  app.selection = SampleRange{pick->start, pick->end};
  app.selected_item = pick->index;
  scroll_view_to(app, static_cast<double>(pick->start));
}

// Same search as select_adjacent_region but with no fallback: with no slice on that side it
// reports and changes nothing. A hit also moves the play position, hands the document to the
// engine and reports a 1-based count such as "Region 2 of 5".
void step_to_region(AppState& app, bool forward) {
  const auto slices = list_slices(*app.doc);
  if (slices.empty()) {
    set_status(app, "Add some regions first");
    return;
  }
  const uint64_t f = app.selection ? app.selection->start : play_position_index(app);
  size_t pick = slices.size();
  if (forward) {
    for (size_t i = 0; i < slices.size() && pick == slices.size(); ++i)
      if (slices[i].start > f) pick = i;
  } else {
    // The decrement in the test runs i from size - 1 down to 0 without wrapping below zero.
    for (size_t i = slices.size(); i-- > 0 && pick == slices.size();)
      if (slices[i].start < f) pick = i;
  }
  if (pick == slices.size()) {
    set_status(app, forward ? "No next region" : "No previous region");
    return;
  }
  const Slice& s = slices[pick];
  app.selection = SampleRange{s.start, s.end};
  app.selected_item = s.index;
  app.shared().position = static_cast<double>(s.start);
  scroll_view_to(app, static_cast<double>(s.start));
  hand_document_to_engine(app);
  set_status_owned(app, "Region " + std::to_string(pick + 1) + " of " + std::to_string(slices.size()));
}

// An empty or reversed range is ignored.
void zoom_to_range(AppState& app, uint64_t a, uint64_t b) {
  if (a >= b) return;
  app.view_start = static_cast<double>(a);
  app.view_len = static_cast<double>(b - a);
  clamp_view(app);
}

// When suspended, snapping is bypassed: x is rounded and capped at the length.
uint64_t pointer_sample_position(const AppState& app, double x, float width, bool suspended) {
  if (!suspended) return snap_position(app, x, width);
  return std::min(round_to_u64(x), app.doc->length());
}

// b is samples per beat and s is samples per column, so b·k/s is columns per grid step; k is
// chosen to bring that between 14 and 60, never below 1/16 beat, and bad input gives 1. Example: b
// = 24,000 and s = 100 give 240 columns, halved to 120 and then 60, so k = 0.25.
double grid_step_beats(double b, double s) {
  if (!(b > 0) || !(s > 0) || !std::isfinite(b) || !std::isfinite(s)) return 1.0;
  double k = 1.0;
  if (b / s < 14) {
    k = 2.0;
    while (b * k / s < 14) k *= 2;
  }
  while (k > 0.0625 && b * k / s > 60) k /= 2;
  return k;
}

// to is capped at channel 0's length and from at to. Each channel is divided by the full channel
// count, so past a shorter channel's end the mix is quieter.
std::vector<float> mix_to_mono_range(const ChannelBuffers& channels, uint64_t from, uint64_t to) {
  if (channels.empty()) return {};
  to = std::min<uint64_t>(to, channels[0].size());
  from = std::min(from, to);
  std::vector<float> out(to - from, 0.0f);
  const float count = static_cast<float>(channels.size());
  for (const auto& ch : channels) {
    const uint64_t end = std::min<uint64_t>(to, ch.size());
    for (uint64_t i = from; i < end; ++i) out[i - from] += ch[i] / count;
  }
  return out;
}

namespace {

// The nearest multiple of the pitch period counted from the selection's
// start, when the audio around g has a clear period.
double snap_to_pitch(const AppState& app, double g, double length) {
  const SampleDoc& doc = *app.doc;
  const uint64_t n = doc.length();
  const uint64_t w = std::min<uint64_t>(n, 2048);
  // The window of up to 2,048 samples sits about g's centre, shifted left when it would pass the
  // end.
  const uint64_t a = std::min<uint64_t>(n - w, trunc_to_u64(g - std::floor(static_cast<double>(w) / 2)));
  const std::vector<float> m = mix_to_mono_range(doc.channels, a, a + w);
  double energy = 0;
  for (float v : m) energy += double{v} * v;
  // Near silence keeps g.
  if (energy < 1e-6) return g;
  // At 48,000 Hz the lags run from 24 up to, but not including, min(1,024, 800) = 800.
  const uint64_t lmin = doc.rate / 2000 >= 9 ? doc.rate / 2000 : 8;
  const uint64_t lmax = std::min<uint64_t>(w / 2, doc.rate / 60);
  uint64_t best_lag = 0;
  double best = 0;
  for (uint64_t l = lmin; l < lmax; ++l) {
    double corr = 0;
    // Unnormalised autocorrelation; the strict comparison keeps the smaller lag on a tie.
    for (uint64_t i = 0; i + l < w; ++i) corr += double{m[i]} * m[i + l];
    if (corr > best) {
      best = corr;
      best_lag = l;
    }
  }
  // The best lag must exceed 0.3 of the window's energy, or g is kept.
  if (best_lag == 0 || !(best > 0.3 * energy)) return g;
  const double o = app.selection ? static_cast<double>(app.selection->start) : 0.0;
  const double d = static_cast<double>(best_lag);
  // Example: selection start 1,000, lag 100 and g = 1,260 give 1,000 + 100 × round(2.6) = 1,300.
  return std::clamp(o + d * std::round((g - o) / d), 0.0, length);
}

// The left sample of the nearest sign change of the mono mix within 4,096
// pairs of g, the earlier side first at each distance.
double snap_to_zero_crossing(const AppState& app, double g) {
  const uint64_t n = app.doc->length();
  // Fewer than two samples hold no pair.
  if (n < 2) return std::trunc(g);
  const uint64_t p = std::min<uint64_t>(n - 1, trunc_to_u64(g));
  constexpr uint64_t kReach = 4096;
  // from and to bound the mix to the pairs within reach on both sides of p.
  const uint64_t from = p >= kReach - 1 ? p - (kReach - 1) : 0;
  const uint64_t to = std::min<uint64_t>(n, p + kReach + 1);
  const std::vector<float> m = mix_to_mono_range(app.doc->channels, from, to);
  auto crosses = [&](uint64_t i) {
    const float x = m[i - from];
    const float y = m[i + 1 - from];
    // Zero counts as negative: 0 followed by 0.1 crosses, and -0.1 followed by 0 does not.
    return (x <= 0) != (y <= 0);
  };
  for (uint64_t k = 0; k < kReach; ++k) {
    // The pair needs its right sample inside the audio on both sides.
    if (k <= p && p - k + 1 < n && crosses(p - k)) return static_cast<double>(p - k);
    if (p + k + 1 < n && crosses(p + k)) return static_cast<double>(p + k);
  }
  // With no crossing within reach, g is truncated to p.
  return static_cast<double>(p);
}

}  // namespace

// s is samples per column of the view. Within three columns of either end the result is that end,
// with the end checked first. A marker or region end closer than ten columns wins outright and
// skips every other snap.
uint64_t snap_position(const AppState& app, double x, float width) {
  const SampleDoc& doc = *app.doc;
  const uint64_t length = doc.length();
  const double l = static_cast<double>(length);
  const double s = app.view_len / std::max(static_cast<double>(width), 1.0);
  const double r = std::round(x);
  if (x >= l - 3 * s) return length;
  if (x <= 3 * s) return 0;
  const double f = 10 * s;

  if (app.snap.regions) {
    const uint64_t* best = nullptr;
    double best_dist = f;
    auto consider = [&](const uint64_t& c) {
      const double dist = std::fabs(static_cast<double>(c) - x);
      if (dist < best_dist) {
        best_dist = dist;
        best = &c;
      }
    };
    for (const Marker& m : doc.markers) {
      consider(m.pos);
      if (m.is_region()) consider(*m.end);
    }
    if (best) return *best;
  }

  // From here g starts as x rounded and clamped into the document.
  double g = std::clamp(r, 0.0, l);

  if (app.snap.grid) {
    const TempoMap map = current_tempo_map(app);
    const double b = samples_per_beat_at(map, x);
    if (b > 0 && std::isfinite(b)) {
      const double k = grid_step_beats(b, s);
      const double t = snap_to_beat_grid(map, x, k);
      // A grid point is taken only within max(f, half a step): f = 10,000 with a step of 48,000
      // samples gives a reach of 24,000.
      if (std::fabs(t - x) < std::max(f, b * k / 2)) g = std::clamp(t, 0.0, l);
    }
  }

  // Pitch snapping needs at least 256 samples; the zero crossing runs after it, so it may move g
  // off a pitch or grid point.
  if (app.snap.pitch && length >= 256) g = snap_to_pitch(app, g, l);
  if (app.snap.zero && !doc.channels.empty()) g = snap_to_zero_crossing(app, g);
  return round_to_u64(g);
}

std::string format_time_position(const AppState& app, double x) {
  char text[64];
  switch (app.time_fmt) {
    case TimeFormat::Seconds: {
      const double rate = std::max<double>(app.doc->rate, 1);
      // ms = 3,723,500 prints 01:02:03.500; hours never wrap.
      const uint64_t ms = round_to_u64(std::max(x, 0.0) / rate * 1000);
      std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 3'600'000,
                    ms / 60'000 % 60, ms / 1'000 % 60, ms % 1'000);
      return text;
    }
    case TimeFormat::Samples:
      // Negative positions show as 0.
      return std::to_string(trunc_to_u64(std::max(x, 0.0)));
    default: {
      const TempoMap map = current_tempo_map(app);
      const TempoSegment& seg = segment_at(map.segments, x);
      // Far beyond any audio the beat count is limited so the bar sums cannot overflow.
      const double q = std::clamp(sample_to_beat(map, x) - seg.start_beat, -1e15, 1e15);
      const int64_t per_bar = std::max<uint32_t>(seg.beats_per_bar, 1);
      // floor keeps the beat within 1 to beats_per_bar even before the segment's start. Example: 4
      // beats a bar, start bar 0 and q = 9.5 give whole 9, bars 2, bar 3, beat 2 and tick 480,
      // printed 003.2.480.
      const int64_t whole = trunc_to_i64(std::floor(q));
      const int64_t bars = trunc_to_i64(std::floor(static_cast<double>(whole) / static_cast<double>(per_bar)));
      const int64_t bar = trunc_to_i64(seg.start_bar) + bars + 1;
      const int64_t beat = whole - bars * per_bar + 1;
      const int64_t tick = std::clamp<int64_t>(trunc_to_i64(std::floor((q - std::floor(q)) * 960)), 0, 959);
      std::snprintf(text, sizeof text, "%03" PRId64 ".%" PRId64 ".%03" PRId64, bar, beat, tick);
      return text;
    }
  }
}

}  // namespace korvane
