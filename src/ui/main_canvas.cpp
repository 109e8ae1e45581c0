/*
 * Paints the main canvas in a fixed order, calling CanvasLayers virtuals at each layer's place so
 * the window or tests can replace a layer. draw_main_view computes the layout and lets the pointer
 * act before the selection and punch ranges are read, so this frame's edits appear immediately. It
 * then paints backgrounds, range fills and grids, lanes and labels, marks and the playhead, the
 * meter, the strips and the empty hint. Each group is painted inside its own clip, intersected
 * with the panel clip. It also writes app.canvas_width and drops caches the current display mode
 * does not use.
 */
#include "ui/main_canvas.h"

#include <algorithm>
#include <string>

#include "ui/amp_preview.h"
#include "ui/canvas_marks.h"
#include "ui/time_grid.h"
#include "ui/canvas_pointer.h"
#include "ui/level_meter.h"
#include "ui/scroller.h"
#include "ui/waveform_lanes.h"

namespace korvane {

namespace {

constexpr const char* kEmptyHint = "Press Record, load a sample (Ctrl+O), or drop an audio file here";

void lane_labels(const AppState& app, Painter& p, const CanvasLayout& l, float lane_height, uint64_t lane_count,
                 const ThemePalette& pal) {
  // Lanes thinner than a pixel are drawn as one block: their labels and
  // borders would be one smear, as many as the channels.
  if (stacked_lanes_merged(lane_height, lane_count, p.pixels_per_point())) return;
  // Lane labels sit at 8.5%, 40% and 71% of each lane's height, left-aligned 6 points inside the
  // canvas.
  const size_t channels = app.doc->channels.size();
  const float x = l.canvas.left + 6.0f;
  for (uint64_t z = 0; z < lane_count; ++z) {
    const float yz = l.lanes.top + static_cast<float>(z) * lane_height;
    const std::string prefix = lane_label_prefix(app.wf_mode, z, channels);
    vertical_text_centred(p, x, yz + 0.085f * lane_height, prefix + "0 dB", 13.0f, pal.text_dim);
    vertical_text_centred(p, x, yz + 0.4f * lane_height, "-12", 13.0f, pal.text_dim);
    vertical_text_centred(p, x, yz + 0.71f * lane_height, "-inf", 13.0f, pal.text_dim);
    // Separators are drawn only between lanes, never above the first.
    if (z > 0) p.line({l.lanes.left, yz}, {l.lanes.right, yz}, 1.0f, scale_colour(pal.border, 0.6f));
  }
}

// Stretches a range's x span over the full lanes height. Used as a clip so a layer is redrawn only
// inside that range.
UiRect column_band(const UiRect& range, const UiRect& lanes) { return {range.left, lanes.top, range.right, lanes.bottom}; }

}  // namespace

void vertical_text_centred(Painter& p, float x, float y_centre, std::string_view s, float size, Rgba c) {
  Pt extent = p.measurer().measure(s, size, FontFace::Inter);
  // The text's top is raised by half its measured height so its middle falls on y_centre.
  p.text({x, y_centre - extent.y / 2.0f}, s, size, FontFace::Inter, c);
}

// These defaults forward to their drawing functions. An override replaces the layer at the same
// point in draw_main_view's order.
void CanvasLayers::time_grid(AppState& app, Painter& painter, UiRect ruler, UiRect lanes, const ThemePalette& pal,
                             int style) {
  draw_time_grid(app, painter, ruler, lanes, pal, style);
}

void CanvasLayers::amp_preview(AppState& app, Painter& painter, UiRect lanes, float lane_height, uint64_t lane_count,
                               const ThemePalette& pal) {
  draw_amp_preview(app, painter, lanes, lane_height, lane_count, pal);
}

void CanvasLayers::markers(AppState& app, Painter& painter, const CanvasLayout& l, const ThemePalette& pal) {
  draw_canvas_marks(app, painter, l.lanes, pal);
}

void CanvasLayers::handle_pointer(AppState& app, PointerFrame& pointer, const TextMeasurer& measurer, UiRect lanes,
                                  UiRect ruler) {
  handle_canvas_pointer(app, pointer, measurer, lanes, ruler);
}

void CanvasLayers::meter(AppState& app, Painter& painter, const CanvasLayout& l, const ThemePalette& pal,
                         PointerFrame& pointer) {
  draw_level_meter(app, painter, l, pal, pointer);
}

void CanvasLayers::waveform_strip(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal,
                                  PointerFrame& pointer) {
  draw_waveform_strip(app, painter, strip, pal, pointer);
}

void CanvasLayers::scroller(AppState& app, Painter& painter, UiRect strip, const ThemePalette& pal,
                            PointerFrame& pointer) {
  draw_scroller(app, painter, strip, pal, pointer);
}

CanvasColours canvas_colours(bool dark) {
  if (dark) {
    return {{10, 10, 10, 10},     {0, 0, 0, 50},        rgb_hex(0x6E1F1C), rgb_hex(0xF4CFC8),
            rgb_hex(0xC4CCE0), rgb_hex(0x6FB3AA), {117, 23, 110, 140}};
  }
  // Both themes list the fields in CanvasColours order; only ghost_live is the same in both.
  return {{40, 40, 40, 40},     {0, 0, 0, 14},        rgb_hex(0xF2B4B4), rgb_hex(0x8A2222),
          rgb_hex(0x4A536B), rgb_hex(0x2F8078), {117, 23, 110, 140}};
}

std::optional<UiRect> visible_range(const UiRect& lanes, double view_start, double view_len, uint64_t a,
                                    uint64_t b) {
  // Example: a view of samples 1000 to 3000 on lanes 0 to 500 puts range 500..1500 at x −125..125,
  // clamped to 0..125.
  float x0 = std::clamp(sample_x(lanes, view_start, view_len, static_cast<double>(a)), lanes.left, lanes.right);
  float x1 = std::clamp(sample_x(lanes, view_start, view_len, static_cast<double>(b)), lanes.left, lanes.right);
  // A range entirely off screen clamps to one edge, giving x0 == x1. That case, a reversed range
  // and NaN all return nullopt.
  if (!(x0 < x1)) return std::nullopt;
  return UiRect{x0, lanes.top, x1, lanes.bottom};
}

const char* lane_label_prefix(WaveLayout layout, size_t lane, size_t channel_count) {
  if (lane == 0) {
    // Right and Left label lane 0 only. Stacked labels lane 0 "L " only with two or more channels,
    // and lane 1 "R ". Every other lane gets no prefix.
    if (layout == WaveLayout::Right) return "R ";
    if (layout == WaveLayout::Left) return "L ";
    if (layout == WaveLayout::Stacked && channel_count >= 2) return "L ";
    return "";
  }
  if (lane == 1 && layout == WaveLayout::Stacked) return "R ";
  return "";
}

void draw_main_view(AppState& app, Painter& painter, UiRect area, CanvasLayers& layers, PointerFrame& pointer) {
  const ThemePalette pal = theme_palette(app.dark);
  const CanvasColours own = canvas_colours(app.dark);
  const CanvasLayout l = canvas_layout(area, app.show_takes, app.scroller_above, app.display);
  const UiRect panel_clip = painter.clip();
  if (l.takes_strip) layers.takes_strip(app, painter, *l.takes_strip, pal);
  // The takes strip is painted even when the canvas is not drawable. In that case canvas_width
  // keeps its previous value.
  if (!l.drawable) return;
  app.canvas_width = l.lanes.width();

  const UiRect& lanes = l.lanes;
  const DisplayMode display = app.display;
  // The body clip ends at the lanes' right edge, keeping the right margin for the meter.
  const UiRect body_clip{l.canvas.left, l.canvas.top, lanes.right, l.canvas.bottom};
  // The marks clip starts at content_top, above the lanes, so the playhead's triangle, which rises
  // 9 points above lanes.top, can show.
  const UiRect marks_clip{lanes.left, l.content_top, lanes.right, lanes.bottom};
  auto x_of = [&](double s) { return sample_x(lanes, app.view_start, app.view_len, s); };
  auto range_of = [&](uint64_t a, uint64_t b) { return visible_range(lanes, app.view_start, app.view_len, a, b); };

  painter.push_clip(intersect(body_clip, panel_clip));
  // 1-4: backgrounds.
  painter.fill_rect(lanes, app.invert_grid ? pal.surface : pal.bg);
  if (app.bg_gradient) {
    Mesh g;
    // Two triangles (0,1,2 and 0,2,3) with the top colour on the top corners blend the colour
    // vertically from gradient_top to gradient_bottom.
    g.vertices = {{{lanes.left, lanes.top}, own.gradient_top},
                  {{lanes.right, lanes.top}, own.gradient_top},
                  {{lanes.right, lanes.bottom}, own.gradient_bottom},
                  {{lanes.left, lanes.bottom}, own.gradient_bottom}};
    g.indices = {0, 1, 2, 0, 2, 3};
    painter.mesh(g);
  }
  painter.fill_rect(l.ruler, pal.surface);
  // The gutter left of the lanes, where the lane labels go, gets the plain background even when
  // the grid is inverted.
  painter.fill_rect({l.canvas.left, lanes.top, lanes.left, lanes.bottom}, pal.bg);

  // 5: pointer first, so that what follows shows this frame's edits.
  layers.handle_pointer(app, pointer, painter.measurer(), lanes, l.ruler);

  // 6: the ranges of this frame.
  std::optional<SampleRange> sel;
  // An empty or reversed selection is treated as no selection, so no fill and no edge lines are
  // drawn.
  if (app.selection && app.selection->start < app.selection->end) sel = app.selection;
  std::optional<UiRect> sel_vis = sel ? range_of(sel->start, sel->end) : std::nullopt;
  std::optional<UiRect> punch_vis;
  // The punch range runs from punch_start to spliced_to and is used only when it is not empty.
  if (app.punch_in && app.punch_in->punch_start < app.punch_in->spliced_to) {
    punch_vis = range_of(app.punch_in->punch_start, app.punch_in->spliced_to);
  }

  // 7-9: range fills and grid under the waveform or spectrogram.
  if (display == DisplayMode::Waveform) {
    if (sel_vis) painter.fill_rect(*sel_vis, pal.accent_soft);
    if (punch_vis) painter.fill_rect(*punch_vis, own.punch_fill);
    layers.time_grid(app, painter, l.ruler, lanes, pal, 0);
    // Inside each visible range, the style 2 grid is drawn over the style 0 grid, clipped to that
    // range's column.
    for (const auto& range : {sel_vis, punch_vis}) {
      if (!range) continue;
      ClipScope clip(painter, column_band(*range, lanes));
      layers.time_grid(app, painter, l.ruler, lanes, pal, 2);
    }
    // The mono mix is as long as a channel: the Waveform view lets it go.
    if (app.mono_mix_cache.samples) app.mono_mix_cache = MonoMixCache{};
    // The spectrogram's recorded failure is cleared while the waveform view is shown.
    app.spectrogram_cache.failed.reset();
  } else {
    // Spectrum and Dual paint the spectrogram first, with the style 1 grid over it.
    layers.spectrogram(app, painter, lanes, pal);
    layers.time_grid(app, painter, l.ruler, lanes, pal, 1);
  }
  if (display == DisplayMode::Dual) {
    // In Dual, the fills are drawn again over the spectrogram; the selection uses 35% strength so
    // the spectrogram still shows.
    if (sel_vis) painter.fill_rect(*sel_vis, scale_colour(pal.accent_soft, 0.35f));
    if (punch_vis) {
      painter.fill_rect(*punch_vis, own.punch_fill);
      ClipScope clip(painter, column_band(*punch_vis, lanes));
      layers.time_grid(app, painter, l.ruler, lanes, pal, 1);
    }
  }

  // 10-12: the lanes, the Amp preview and the labels.
  const uint64_t lane_count =
      app.wf_mode == WaveLayout::Stacked ? std::max<uint64_t>(app.doc->channels.size(), 1) : 1;
  // Stacked gives one lane per channel, and at least one lane for an empty doc. For example,
  // 300-point-tall lanes with 2 channels are 150 points each.
  const float lane_height = lanes.height() / static_cast<float>(lane_count);
  if (display != DisplayMode::Spectrum) {
    if (app.ghost_doc) {
      // The ghost lanes are drawn dimmed first, then the live wave goes over them in ghost_live.
      // No selection colouring is applied in this case.
      draw_ghost_lanes(app, painter, lanes, lane_height, lane_count, pal, scale_colour(pal.text_dim, 0.8f));
      draw_waveform_lanes(app, painter, lanes, lane_height, lane_count, pal, own.ghost_live);
    } else {
      // Without a ghost doc, its peak cache is released.
      if (app.ghost_peak_cache.lanes) app.ghost_peak_cache = PeakCache{};
      std::optional<Rgba> fresh;
      // The disinterleave colour lasts only while the stored revision equals the doc's revision,
      // so any later edit ends it.
      if (app.disinterleaved_revision && *app.disinterleaved_revision == app.doc->revision) {
        fresh = own.disinterleave_wave;
      }
      draw_waveform_lanes(app, painter, lanes, lane_height, lane_count, pal, fresh);
      // Waveform mode redraws the lanes in selection colour inside the selection. Dual shows the
      // selection only with the tint painted in the marks pass.
      if (sel_vis && display != DisplayMode::Dual) {
        ClipScope clip(painter, column_band(*sel_vis, lanes));
        draw_waveform_lanes(app, painter, lanes, lane_height, lane_count, pal, own.selection_wave);
      }
    }
    // The punch range is redrawn last among the lanes, so it wins over the selection colour where
    // they overlap.
    if (punch_vis) {
      ClipScope clip(painter, column_band(*punch_vis, lanes));
      draw_waveform_lanes(app, painter, lanes, lane_height, lane_count, pal, own.punch_wave);
    }
    layers.amp_preview(app, painter, lanes, lane_height, lane_count, pal);
    lane_labels(app, painter, l, lane_height, lane_count, pal);
  } else {
    layers.frequency_labels(app, painter, l, pal);
  }
  painter.pop_clip();

  // 13-15: marks over everything, the ruler included.
  painter.push_clip(intersect(marks_clip, panel_clip));
  // Spectrum and Dual get the selection tint here, over the spectrogram, lanes and labels alike.
  if (sel_vis && display != DisplayMode::Waveform) {
    painter.fill_rect(*sel_vis, scale_colour(pal.accent_soft, 0.35f));
  }
  if (sel) {
    // The selection edges are 1.5-point accent lines at its start and end.
    for (uint64_t s : {sel->start, sel->end}) {
      float x = x_of(static_cast<double>(s));
      painter.line({x, lanes.top}, {x, lanes.bottom}, 1.5f, pal.accent);
    }
  }
  layers.markers(app, painter, l, pal);
  // The playhead is read from the engine's shared position with relaxed ordering. The 1-point
  // slack still shows it when it sits exactly on a lanes edge.
  const float play_x = x_of(app.shared().position.load(std::memory_order_relaxed));
  if (play_x >= lanes.left - 1.0f && play_x <= lanes.right + 1.0f) {
    painter.line({play_x, lanes.top}, {play_x, lanes.bottom}, 1.5f, pal.text);
    // The triangle points down, with its base 9 points above the lanes and its tip 1 point into
    // them.
    painter.fill_triangle({play_x - 6.0f, lanes.top - 9.0f}, {play_x + 6.0f, lanes.top - 9.0f},
                          {play_x, lanes.top + 1.0f}, pal.text);
  }
  painter.pop_clip();

  // 16: the right margin.
  painter.push_clip(intersect(l.canvas, panel_clip));
  // The meter's clip is the whole canvas, because it draws in the right margin outside the body
  // clip.
  layers.meter(app, painter, l, pal, pointer);
  painter.pop_clip();

  // 17-20.
  painter.push_clip(intersect(body_clip, panel_clip));
  if (l.waveform_strip) layers.waveform_strip(app, painter, *l.waveform_strip, pal, pointer);
  layers.scroller(app, painter, l.scroller, pal, pointer);
  // Dashed line along the lanes' left edge, from the top of the content to the bottom of the
  // scroller.
  dashed_line(painter, {lanes.left, l.content_top}, {lanes.left, l.scroller.bottom}, 1.0f,
              scale_colour(pal.border, 0.8f), 4.0f, 3.0f);
  const SampleDoc& doc = *app.doc;
  // The hint shows when there are no channels, or the first channel has no samples, unless
  // recording is under way.
  if ((doc.channels.empty() || doc.channels[0].empty()) && !app.recording) {
    Pt extent = painter.measurer().measure(kEmptyHint, 15.0f, FontFace::Inter);
    Pt centre{(lanes.left + lanes.right) / 2.0f, (lanes.top + lanes.bottom) / 2.0f};
    // Centred on the lanes using its measured width and height.
    painter.text({centre.x - extent.x / 2.0f, centre.y - extent.y / 2.0f}, kEmptyHint, 15.0f, FontFace::Inter,
                 pal.text_dim);
  }
  painter.pop_clip();
}

}  // namespace korvane
