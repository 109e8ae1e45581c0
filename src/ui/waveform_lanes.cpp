#include "ui/waveform_lanes.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "doc/numeric.h"
#include "ui/peak_summary.h"

namespace korvane {

namespace {

// A view covering less than this share of the document is scanned directly
// when no summary of the audio exists yet: building one costs a whole
// pass, which a close-up view of a changing document should not pay.
constexpr uint64_t kSummaryShare = 64;

bool lane_is_mean(const std::vector<size_t>& lane) { return lane.size() > 1; }

// Folds the samples of one lane over [lo, hi) into a column, or (0, 0) for
// a column without samples.
template <class FoldRange>
ColumnPeak column_peak(uint64_t lo, uint64_t hi, const FoldRange& fold) {
  if (lo >= hi) return {};
  float mn = 1.0f, mx = -1.0f;
  fold(lo, hi, mn, mx);
  return {mn, mx};
}

// Columns ahead whose summary entries are fetched while the current one is
// folded: over long audio the reads at the column edges miss every cache,
// and asking early lets them overlap.
constexpr uint64_t kPrefetchAhead = 6;

// Columns [from, to) of one lane into out[from, to); span(i, limit) gives
// the samples [lo, hi) of column i, clamped to `limit`.
template <class Span>
void compute_lane(const SampleDoc& doc, const std::vector<size_t>& lane, PeakSummaries* summaries, ThreadPool& pool,
                  const Span& span, uint64_t from, uint64_t to, PeakLane& out) {
  uint64_t length = doc.length();
  if (lane_is_mean(lane)) {
    auto raw = [&](uint64_t a, uint64_t b, float& mn, float& mx) { fold_mean(doc.channels, a, b, mn, mx); };
    const MinMaxPyramid* pyramid = summaries ? &summaries->mean_of(doc, &pool) : nullptr;
    std::pair<uint64_t, uint64_t> last{1, 0};
    for (uint64_t i = from; i < to; ++i) {
      const auto [lo, hi] = span(i, length);
      if (i > from && std::pair(lo, hi) == last) {
        out[i] = out[i - 1];
        continue;
      }
      last = {lo, hi};
      if (pyramid && i + kPrefetchAhead < to) pyramid->prefetch_near(span(i + kPrefetchAhead, length).first);
      out[i] = column_peak(lo, hi, [&](uint64_t a, uint64_t b, float& mn, float& mx) {
        pyramid ? pyramid->fold(a, b, mn, mx, raw) : raw(a, b, mn, mx);
      });
    }
    return;
  }
  // Every channel is read up to its own length only.
  const std::vector<float>& ch = doc.channels[lane[0]];
  uint64_t own = std::min<uint64_t>(length, ch.size());
  auto raw = [&](uint64_t a, uint64_t b, float& mn, float& mx) {
    fold_samples(std::span<const float>(ch).subspan(a, b - a), mn, mx);
  };
  const MinMaxPyramid* pyramid = summaries ? &summaries->channel(doc, lane[0], &pool) : nullptr;
  // A close-up view gives many columns the same sample: it is folded once.
  std::pair<uint64_t, uint64_t> last{1, 0};
  for (uint64_t i = from; i < to; ++i) {
    const auto [lo, hi] = span(i, own);
    if (i > from && std::pair(lo, hi) == last) {
      out[i] = out[i - 1];
      continue;
    }
    last = {lo, hi};
    if (pyramid && i + kPrefetchAhead < to) pyramid->prefetch_near(span(i + kPrefetchAhead, own).first);
    out[i] = column_peak(lo, hi, [&](uint64_t a, uint64_t b, float& mn, float& mx) {
      pyramid ? pyramid->fold(a, b, mn, mx, raw) : raw(a, b, mn, mx);
    });
  }
}

// Summaries kept besides the current ones at most: an undo and a redo
// each way, and one more.
constexpr size_t kKeptSummaries = 3;

// Keeps replaced summaries while their audio is held, the newest last.
void keep_summaries(PeakCache& cache, std::shared_ptr<PeakSummaries> replaced) {
  std::erase_if(cache.kept, [](const auto& s) { return !s->audio_held(); });
  if (replaced && replaced->audio_held()) cache.kept.push_back(std::move(replaced));
  if (cache.kept.size() > kKeptSummaries)
    cache.kept.erase(cache.kept.begin(), cache.kept.end() - static_cast<std::ptrdiff_t>(kKeptSummaries));
}

// The summaries to use for this refresh, or null to scan directly. Audio
// shown before and brought back takes its kept summaries back.
PeakSummaries* summaries_for(PeakCache& cache, const SampleDoc& doc, double view_start, double view_len,
                             uint64_t columns) {
  // A recording appends every frame: its summaries follow the appended audio
  // instead of being made again. A hint used or not followable is dropped.
  if (auto hint = std::exchange(cache.change, std::nullopt); hint && cache.summaries)
    cache.summaries->follow_change(doc, *hint);
  if (cache.summaries && cache.summaries->matches(doc)) return cache.summaries.get();
  const auto back = std::find_if(cache.kept.begin(), cache.kept.end(), [&](const auto& s) { return s->matches(doc); });
  if (back != cache.kept.end()) {
    auto taken = std::move(*back);
    cache.kept.erase(back);
    keep_summaries(cache, std::move(cache.summaries));
    cache.summaries = std::move(taken);
    return cache.summaries.get();
  }
  uint64_t length = doc.length();
  if (columns == 0 || length == 0) return nullptr;
  uint64_t first = column_span(0, columns, view_start, view_len, length).first;
  uint64_t last = column_span(columns - 1, columns, view_start, view_len, length).second;
  uint64_t span = last > first ? last - first : 0;
  if (span < length / kSummaryShare) return nullptr;
  keep_summaries(cache, std::move(cache.summaries));
  cache.summaries = PeakSummaries::of(doc);
  return cache.summaries.get();
}

// The lanes of `cache` over the columns of the view, kept while the audio,
// the view, the column count and the layout stay; otherwise made again by
// make(span), where span(i, limit) gives the samples of column i.
template <class Make>
const std::vector<PeakLane>& view_peaks(AppState& app, PeakCache& cache, uint64_t columns, const Make& make) {
  const SampleDoc& doc = *app.doc;
  const uint64_t start = trunc_to_u64(app.view_start);
  const uint64_t len = trunc_to_u64(app.view_len);
  if (cache.lanes && cache.column_len == 0 && cache.audio_generation == doc.audio_generation && cache.start == start &&
      cache.len == len && cache.columns == columns && cache.layout == app.wf_mode) {
    return *cache.lanes;
  }
  // Lanes of other audio over this view are kept for when it comes back.
  if (cache.lanes && cache.column_len == 0 && cache.audio_generation != doc.audio_generation) {
    cache.kept_lanes.push_back({std::move(*cache.lanes), cache.audio_generation, cache.start, cache.len,
                                cache.columns, cache.layout});
    if (cache.kept_lanes.size() > kKeptSummaries) cache.kept_lanes.erase(cache.kept_lanes.begin());
  }
  const auto back = std::find_if(cache.kept_lanes.begin(), cache.kept_lanes.end(), [&](const auto& k) {
    return k.audio_generation == doc.audio_generation && k.start == start && k.len == len && k.columns == columns &&
           k.layout == app.wf_mode;
  });
  if (back != cache.kept_lanes.end()) {
    cache.lanes = std::move(back->lanes);
    cache.kept_lanes.erase(back);
  } else {
    auto span = [&](uint64_t i, uint64_t limit) { return column_span(i, columns, app.view_start, app.view_len, limit); };
    cache.lanes = make(span);
  }
  cache.audio_generation = doc.audio_generation;
  cache.start = start;
  cache.len = len;
  cache.columns = columns;
  cache.layout = app.wf_mode;
  cache.column_len = 0;
  return *cache.lanes;
}

// How many leading columns hold samples of the audio, with span(i, limit)
// giving the samples of column i.
template <class Span>
uint64_t columns_with_audio(uint64_t columns, uint64_t length, const Span& span) {
  uint64_t n = 0;
  // Columns run in sample order: the first without samples ends them.
  uint64_t lo = 0, hi = columns;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (span(mid, length).first < length) {
      n = mid + 1;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return n;
}

// Samples [lo, hi) of anchored column k of `column_len` samples, clamped to
// `length`, as column_span gives them for a view.
std::pair<uint64_t, uint64_t> anchored_span(uint64_t k, double column_len, uint64_t length) {
  uint64_t lo = trunc_to_u64(static_cast<double>(k) * column_len);
  uint64_t hi = trunc_to_u64(static_cast<double>(k + 1) * column_len);
  hi = std::max(hi, lo == UINT64_MAX ? lo : lo + 1);
  return {lo, std::min(hi, length)};
}

// Whether the view can be drawn from anchored columns: it starts at or past
// sample 0 and its columns hold a sample or more each.
bool anchorable(const AppState& app, uint64_t columns) {
  if (columns == 0) return false;
  const double column_len = app.view_len / static_cast<double>(columns);
  return std::isfinite(column_len) && column_len >= 1.0 && std::isfinite(app.view_start) && app.view_start >= 0.0 &&
         app.view_start / column_len < 9.0e15;
}

// The lanes of the window's peak cache on anchored columns (see PeakCache):
// columns + 1 of them from the one holding the view's start, which lies
// `shift` columns (0 <= shift < 1) right of that column's start. A view
// moved along keeps the columns it shares with the last one and folds only
// the others.
const std::vector<PeakLane>& refresh_anchored_peaks(AppState& app, uint64_t columns, double& shift) {
  const SampleDoc& doc = *app.doc;
  PeakCache& cache = app.peak_cache;
  const double column_len = app.view_len / static_cast<double>(columns);
  const double at = app.view_start / column_len;
  const uint64_t first = trunc_to_u64(std::floor(at));
  shift = at - std::floor(at);
  const uint64_t n = columns + 1;
  const bool same_columns = cache.lanes && cache.audio_generation == doc.audio_generation &&
                            cache.columns == columns && cache.layout == app.wf_mode && cache.column_len == column_len;
  if (same_columns && cache.start == first) return *cache.lanes;
  PeakSummaries* summaries =
      summaries_for(cache, doc, static_cast<double>(first) * column_len, static_cast<double>(n) * column_len, n);
  const auto composition = lane_channels(app.wf_mode, doc.channels.size());
  auto span = [&](uint64_t i, uint64_t limit) { return anchored_span(first + i, column_len, limit); };
  // The columns the lanes already hold move to their new places; the rest
  // are folded.
  uint64_t keep_from = 0, keep_to = 0;  // kept columns, in the new lanes
  if (!same_columns || cache.lanes->size() != composition.size()) {
    cache.lanes = std::vector<PeakLane>(composition.size(), PeakLane(n));
  } else if (first > cache.start && first - cache.start < n) {
    const uint64_t d = first - cache.start;
    for (PeakLane& lane : *cache.lanes) std::copy(lane.begin() + static_cast<ptrdiff_t>(d), lane.end(), lane.begin());
    keep_to = n - d;
  } else if (first < cache.start && cache.start - first < n) {
    const uint64_t d = cache.start - first;
    for (PeakLane& lane : *cache.lanes)
      std::copy_backward(lane.begin(), lane.end() - static_cast<ptrdiff_t>(d), lane.end());
    keep_from = d;
    keep_to = n;
  }
  for (size_t z = 0; z < composition.size(); ++z) {
    PeakLane& lane = (*cache.lanes)[z];
    compute_lane(doc, composition[z], summaries, *app.pool, span, 0, keep_from, lane);
    compute_lane(doc, composition[z], summaries, *app.pool, span, std::max(keep_to, keep_from), n, lane);
  }
  cache.audio_generation = doc.audio_generation;
  cache.start = first;
  cache.len = trunc_to_u64(app.view_len);
  cache.columns = columns;
  cache.layout = app.wf_mode;
  cache.column_len = column_len;
  return *cache.lanes;
}

Pt lane_point(float left, float width, double view_start, double view_len, uint64_t s, float y) {
  return {left + static_cast<float>((static_cast<double>(s) - view_start) / view_len * width), y};
}

}  // namespace

std::vector<std::vector<size_t>> lane_channels(WaveLayout layout, size_t channel_count) {
  std::vector<std::vector<size_t>> lanes;
  if (channel_count == 0) return lanes;
  switch (layout) {
    case WaveLayout::Stacked:
    case WaveLayout::Superimposed:
    case WaveLayout::Overlay:
      for (size_t c = 0; c < channel_count; ++c) lanes.push_back({c});
      break;
    case WaveLayout::Mono: {
      std::vector<size_t> all(channel_count);
      for (size_t c = 0; c < channel_count; ++c) all[c] = c;
      lanes.push_back(std::move(all));
      break;
    }
    case WaveLayout::Left:
      lanes.push_back({0});
      break;
    case WaveLayout::Right:
      lanes.push_back({channel_count == 1 ? size_t{0} : size_t{1}});
      break;
  }
  return lanes;
}

float lane_value(const ChannelBuffers& channels, const std::vector<size_t>& lane, uint64_t s) {
  auto at = [&](size_t c) { return s < channels[c].size() ? channels[c][s] : 0.0f; };
  if (lane.size() == 1) return at(lane[0]);
  float sum = 0.0f;
  for (size_t c : lane) sum += at(c);
  return sum / static_cast<float>(lane.size());
}

std::pair<uint64_t, uint64_t> column_span(uint64_t i, uint64_t columns, double view_start, double view_len,
                                          uint64_t length) {
  auto w = static_cast<double>(columns);
  uint64_t lo = trunc_to_u64(static_cast<double>(i) * view_len / w + view_start);
  uint64_t hi = trunc_to_u64(static_cast<double>(i + 1) * view_len / w + view_start);
  hi = std::max(hi, lo == UINT64_MAX ? lo : lo + 1);
  hi = std::min(hi, length);
  return {lo, hi};
}

const std::vector<PeakLane>& refresh_peak_cache(AppState& app, uint64_t columns) {
  return view_peaks(app, app.peak_cache, columns, [&](const auto& span) {
    const SampleDoc& doc = *app.doc;
    PeakSummaries* summaries = summaries_for(app.peak_cache, doc, app.view_start, app.view_len, columns);
    auto composition = lane_channels(app.wf_mode, doc.channels.size());
    std::vector<PeakLane> lanes(composition.size(), PeakLane(columns));
    for (size_t z = 0; z < composition.size(); ++z) {
      compute_lane(doc, composition[z], summaries, *app.pool, span, 0, columns, lanes[z]);
    }
    return lanes;
  });
}

bool stacked_lanes_merged(float lane_height, uint64_t lane_count, float pixels_per_point) {
  return lane_count >= 2 && lane_height * pixels_per_point < 1.0f;
}

namespace {

// Documents shorter than this are folded sample by sample for the envelope:
// a summary per channel would cost more than it saves.
constexpr uint64_t kEnvelopeSummaryLength = 1u << 16;

// The lanes `composition[0..first)` over the view's columns, then the
// envelope of the others: per column the least minimum and the greatest
// maximum of those lanes. One lane is held besides them while they are
// made, whatever the number of lanes.
const std::vector<PeakLane>& refresh_enveloped_peaks(AppState& app,
                                                     const std::vector<std::vector<size_t>>& composition,
                                                     size_t first, uint64_t columns) {
  return view_peaks(app, app.envelope_peak_cache, columns, [&](const auto& span) {
    const SampleDoc& doc = *app.doc;
    PeakSummaries* summaries = doc.length() >= kEnvelopeSummaryLength
                                   ? summaries_for(app.peak_cache, doc, app.view_start, app.view_len, columns)
                                   : nullptr;
    std::vector<PeakLane> lanes(first + 1, PeakLane(columns));
    PeakLane one(columns);
    for (size_t z = 0; z < composition.size(); ++z) {
      PeakLane& into = z <= first ? lanes[z] : one;
      compute_lane(doc, composition[z], summaries, *app.pool, span, 0, columns, into);
      if (z <= first) continue;
      PeakLane& envelope = lanes[first];
      for (uint64_t i = 0; i < columns; ++i) {
        envelope[i].min = std::min(envelope[i].min, one[i].min);
        envelope[i].max = std::max(envelope[i].max, one[i].max);
      }
    }
    return lanes;
  });
}

}  // namespace

Rgba lane_colour(WaveLayout layout, size_t lane, bool dark, DisplayMode display, const ThemePalette& palette,
                 std::optional<Rgba> override_colour) {
  Rgba base = display == DisplayMode::Dual ? (dark ? Rgba{189, 192, 200, 204} : Rgba{24, 30, 45, 204})
                                           : palette.text_faint;
  if (override_colour) base = *override_colour;
  switch (layout) {
    case WaveLayout::Superimposed: {
      if (lane != 1) return scale_colour(base, 0.65f);
      Rgba a = palette.accent;
      float grey = std::clamp(std::round(0.299f * a.r + 0.587f * a.g + 0.114f * a.b), 0.0f, 255.0f);
      Rgba desat{colour_byte(0.55f * a.r + 0.45f * grey), colour_byte(0.55f * a.g + 0.45f * grey),
                 colour_byte(0.55f * a.b + 0.45f * grey), colour_byte(0.55f * a.a + 114.75f)};
      return scale_colour(desat, 0.75f);
    }
    case WaveLayout::Overlay: {
      Rgba own = lane == 0 ? (dark ? rgb_hex(0xAEBBDC) : rgb_hex(0x4C5A7E))
                           : (dark ? rgb_hex(0xD9A9BE) : rgb_hex(0xA85E80));
      if (!override_colour) return own;
      return blend_colours(own, 0.6f, *override_colour, 0.4f);
    }
    default:
      return base;
  }
}

namespace {

// Draws the lanes as draw_waveform_lanes says; with `anchored` their bars
// come from anchored columns (see PeakCache) when the view allows, each
// drawn where its samples lie.
void draw_lanes(AppState& app, Painter& painter, UiRect rect, float lane_height, uint64_t lane_count,
                const ThemePalette& palette, std::optional<Rgba> override_colour, bool anchored) {
  const SampleDoc& doc = *app.doc;
  if (doc.channels.empty() || doc.channels[0].empty()) return;
  const float width = rect.width();
  const uint64_t columns = width < 1.0f ? 0 : trunc_to_u64(width);
  const float column_w = width / static_cast<float>(std::max<uint64_t>(columns, 1));
  const double q = app.view_len / static_cast<double>(width);
  const bool bars = q >= 1.0;
  const WaveLayout layout = app.wf_mode;
  const bool overlay = layout == WaveLayout::Overlay;
  const uint64_t length = doc.length();
  if (stacked_lanes_merged(lane_height, lane_count, painter.pixels_per_point())) {
    // Each lane's least bar is taller than the lane: the stack is one block
    // as far as the audio goes, drawn once instead of lane by lane.
    const float x0 = std::max(rect.left, lane_point(rect.left, width, app.view_start, app.view_len, 0, 0).x);
    const float x1 = std::min(rect.right, lane_point(rect.left, width, app.view_start, app.view_len, length, 0).x);
    const float bottom = rect.top + lane_height * static_cast<float>(lane_count);
    if (x0 < x1) {
      painter.fill_rect({x0, rect.top, x1, bottom},
                        lane_colour(layout, 0, app.dark, app.display, palette, override_colour));
    }
    return;
  }
  const auto composition = lane_channels(layout, doc.channels.size());
  // Overlapping lanes past the first two share one colour: beyond a few
  // they are drawn as their envelope, one lane, instead of one by one.
  const bool envelope = lane_count < 2 && composition.size() > kMostOverlaidLanes;
  constexpr size_t kEnvelopeLane = 2;
  const size_t lanes = envelope ? kEnvelopeLane + 1 : composition.size();
  const float h = lane_height / 2.0f - 4.0f;
  const float m = std::max(1.1f / painter.pixels_per_point(), 1.0f);
  const Rgba centre_colour = scale_colour(palette.border, 0.45f);
  anchored = anchored && bars && !envelope && anchorable(app, columns);
  double shift = 0;  // of the anchored columns, in columns
  const std::vector<PeakLane>* peaks = envelope   ? &refresh_enveloped_peaks(app, composition, kEnvelopeLane, columns)
                                       : !bars    ? nullptr
                                       : anchored ? &refresh_anchored_peaks(app, columns, shift)
                                                  : &refresh_peak_cache(app, columns);
  const auto shift_points = static_cast<float>(shift) * column_w;
  const float bars_right = rect.left + static_cast<float>(columns) * column_w + 0.4f;

  for (size_t n = 0; n < lanes; ++n) {
    const size_t z = overlay ? lanes - 1 - n : n;
    const float yc = rect.top + lane_height * (lane_count >= 2 ? static_cast<float>(z) : 0.0f) + lane_height / 2.0f;
    auto y_of = [&](float v) { return yc - std::clamp(v, -1.0f, 1.0f) * h; };
    painter.line({rect.left, yc}, {rect.right, yc}, 1.0f, centre_colour);
    const Rgba colour = lane_colour(layout, z, app.dark, app.display, palette, override_colour);
    const bool merged = envelope && z == kEnvelopeLane;

    if (bars || merged) {
      const PeakLane& lane = (*peaks)[z];
      Mesh mesh;
      mesh.vertices.reserve(lane.size() * 4);
      mesh.indices.reserve(lane.size() * 6);
      std::vector<Pt> tops, bottoms;
      float shade = 1.0f;
      if (overlay) {
        shade = std::clamp((static_cast<float>(std::log2(std::max(q, 1.0))) - 1.0f) / 3.0f, 0.0f, 1.0f) * 0.47f + 0.13f;
        tops.reserve(lane.size());
        bottoms.reserve(lane.size());
      }
      const Rgba fill = overlay ? scale_colour(colour, shade) : colour;
      // Columns past the end of the audio hold nothing to join.
      const uint64_t first_column = app.peak_cache.start;
      const double column_len = app.peak_cache.column_len;
      auto span = [&](uint64_t i, uint64_t limit) {
        return anchored ? anchored_span(first_column + i, column_len, limit)
                        : column_span(i, lane.size(), app.view_start, app.view_len, limit);
      };
      const uint64_t filled = columns_with_audio(lane.size(), length, span);
      for (size_t i = 0; i < lane.size(); ++i) {
        ColumnPeak peak = lane[i];
        // Each column reaches the one before it, so a steep wave is one
        // unbroken line at any zoom rather than a row of dashes.
        if (i > 0 && i < filled) {
          peak.min = std::min(peak.min, lane[i - 1].max);
          peak.max = std::max(peak.max, lane[i - 1].min);
        }
        float top = y_of(peak.max);
        float bottom = y_of(peak.min);
        if (overlay) {
          bottom = std::max(bottom, top + m);
        } else if (bottom - top < m) {
          float mid = (top + bottom) / 2.0f;
          top = mid - m / 2.0f;
          bottom = mid + m / 2.0f;
        }
        float x0 = rect.left + static_cast<float>(i) * column_w;
        float x1 = x0 + column_w + 0.4f;
        float xm = x0 + column_w / 2.0f;
        if (anchored) {
          // Shifted to where the column's samples lie, cut to the bars'
          // extent.
          x0 -= shift_points;
          x1 = std::min(x1 - shift_points, bars_right);
          xm = std::clamp(xm - shift_points, rect.left, bars_right);
          x0 = std::max(x0, rect.left);
          if (!(x0 < x1)) continue;
        }
        mesh.add_rect({x0, top, x1, bottom}, fill);
        if (overlay) {
          tops.push_back({xm, top});
          bottoms.push_back({xm, bottom});
        }
      }
      if (!mesh.vertices.empty()) painter.mesh(mesh);
      if (overlay && colour.a != 0) {
        painter.polyline(tops, 1.1f, colour);
        painter.polyline(bottoms, 1.1f, colour);
      }
      continue;
    }

    // Line mode: every sample of the view joined, end points included.
    uint64_t first = trunc_to_u64(std::floor(app.view_start));
    uint64_t last = trunc_to_u64(std::ceil(app.view_start + app.view_len));
    std::vector<Pt> points;
    for (uint64_t s = first; s <= last && s < length; ++s) {
      const float v = lane_value(doc.channels, composition[z], s);
      points.push_back(lane_point(rect.left, width, app.view_start, app.view_len, s, y_of(v)));
      if (s == UINT64_MAX) break;
    }
    if (colour.a != 0) painter.polyline(points, overlay ? 1.2f : 1.5f, colour);
    if (q < 0.1) {
      for (const Pt& p : points) painter.fill_circle(p, 2.5f, palette.accent);
    }
  }
}

}  // namespace

void draw_waveform_lanes(AppState& app, Painter& painter, UiRect rect, float lane_height, uint64_t lane_count,
                         const ThemePalette& palette, std::optional<Rgba> override_colour) {
  draw_lanes(app, painter, rect, lane_height, lane_count, palette, override_colour, false);
}

void draw_ghost_lanes(AppState& app, Painter& painter, UiRect rect, float lane_height, uint64_t lane_count,
                      const ThemePalette& palette, Rgba colour) {
  // The ghost and its cache stand in for the document and the window's
  // cache for this one drawing; the guard puts both back whatever happens.
  struct Swap {
    AppState& app;
    DocPtr doc;
    explicit Swap(AppState& a) : app(a), doc(a.ghost_doc) {
      std::swap(app.doc, doc);
      std::swap(app.peak_cache, app.ghost_peak_cache);
    }
    ~Swap() {
      std::swap(app.peak_cache, app.ghost_peak_cache);
      std::swap(app.doc, doc);
    }
  } swap(app);
  // The ghost stays while the view follows the recording: its columns are
  // anchored, so that a frame folds only those the view newly shows.
  draw_lanes(app, painter, rect, lane_height, lane_count, palette, colour, true);
}

}  // namespace korvane
