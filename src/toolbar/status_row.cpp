/*
 * Builds the status row's texts and the zoom slider's arithmetic and painting from the window
 * state and its document. Durations and zoom limits come from channel 0's length, while the memory
 * figure sums every channel. window_size_text caches its text in AppState::SizeText and rebuilds
 * it only when the document's audio generation or rate changes. zoom_slider_fraction and
 * zoom_slider_set are inverses on the same log scale, from the whole sample down to 16 samples.
 */
#include "toolbar/status_row.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/positions.h"

namespace korvane {

namespace {

// A document with no channels counts as length 0.
uint64_t channel0_length(const SampleDoc& doc) { return doc.channels.empty() ? 0 : doc.channels[0].size(); }

// ln of the widest zoom: the whole sample down to 16 samples.
double zoom_span(double length) { return std::log(std::max(length / 16.0, 1.0001)); }

}  // namespace

std::string sample_facts_text(const SampleDoc& doc) {
  return fmt::format("{} Hz \u00b7 {} \u00b7 {}", doc.rate,
                     doc.depth == SampleDepth::Int16 ? "16-bit int" : "32-bit float",
                     doc.channels.size() == 1 ? "Mono" : "Stereo");
}

std::string sample_size_text(const SampleDoc& doc) {
  // A rate of 0 gives 0 seconds. The MB figure counts 4 bytes per sample whatever the depth, so
  // two channels of 48000 samples give 384000 bytes, shown as "0.4 MB".
  const double seconds = doc.rate == 0 ? 0.0 : static_cast<double>(channel0_length(doc)) / doc.rate;
  uint64_t samples = 0;
  for (const auto& ch : doc.channels) samples += ch.size();
  const double mib = static_cast<double>(samples) * 4.0 / 1048576.0;
  return fmt::format("\u00b7  {:.2f} s  \u00b7  {:.1f} MB", seconds, mib);
}

const std::string& window_size_text(AppState& app) {
  AppState::SizeText& kept = app.size_text;
  const SampleDoc& doc = *app.doc;
  // The text is rebuilt when it is empty or when the audio generation or rate differs from the
  // cached values.
  if (kept.text.empty() || kept.audio_generation != doc.audio_generation || kept.rate != doc.rate) {
    kept = {doc.audio_generation, doc.rate, sample_size_text(doc)};
  }
  return kept.text;
}

std::optional<std::string> selection_text(const AppState& app) {
  // A missing selection, or one whose start is not before its end, shows nothing.
  if (!app.selection || app.selection->start >= app.selection->end) return std::nullopt;
  // A rate of 0 is treated as 1 so the division stays finite.
  const double rate = app.doc->rate == 0 ? 1.0 : app.doc->rate;
  const double seconds = static_cast<double>(app.selection->end - app.selection->start) / rate;
  return fmt::format("Selection {}  ({:.3f} s)", format_time_position(app, static_cast<double>(app.selection->start)),
                     seconds);
}

std::optional<std::string> recording_text(const AppState& app) {
  if (!app.recording) return std::nullopt;
  return fmt::format("\u25cf {}", app.triggered ? "recording" : "waiting for input");
}

bool status_text_shown(const AppState& app, Moment now) {
  // The elapsed time is truncated to whole seconds, so the text shows until a sixth full second
  // has passed.
  return std::chrono::duration_cast<std::chrono::seconds>(now - app.status_time).count() < 6;
}

// With 17 or more samples the widest zoom, l/16, is above 1, so the log span is meaningful.
bool zoom_slider_reacts(const SampleDoc& doc) { return channel0_length(doc) >= 17; }

float zoom_slider_fraction(const AppState& app) {
  const uint64_t l0 = channel0_length(*app.doc);
  const double l = l0 == 0 ? 1.0 : static_cast<double>(l0);
  // The fraction is ln(l / view_len) / ln(l / 16). For l 160000 and view_len 1600 this is ln 100 /
  // ln 10000, which is 0.5.
  const double t = std::log(std::max(l / std::max(app.view_len, 1.0), 1.0)) / zoom_span(l);
  return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

void zoom_slider_set(AppState& app, float f) {
  const uint64_t l0 = channel0_length(*app.doc);
  const double l = l0 == 0 ? 1.0 : static_cast<double>(l0);
  // This inverts the fraction: n = l * e^(-f * span). f 0.5 on 160000 samples gives 1600.
  double n = l * std::exp(-static_cast<double>(std::clamp(f, 0.0f, 1.0f)) * zoom_span(l));
  const double play = app.shared().position.load();
  const bool on_screen = play >= app.view_start && play <= app.view_start + app.view_len;
  // `a` is where the play position sits in the view, or 0.5 (the centre) when it is off screen.
  // For example, view 0..1000 with play at 250 gives a 0.25.
  const double a = on_screen && app.view_len > 0 ? (play - app.view_start) / app.view_len : 0.5;
  // Keeping the anchor at the same fraction: with a 0.25 and a new length of 500, s = 0 + 250 -
  // 125 = 125, and play stays at 25%.
  double s = app.view_start + app.view_len * a - a * n;
  if (l0 > 0) {
    const double len = static_cast<double>(l0);
    // The length is clamped to between 16 and the sample length; min and max order the bounds for
    // samples shorter than 16. The start is then clamped so the view stays inside the sample.
    n = std::clamp(n, std::min(len, 16.0), std::max(len, 16.0));
    s = std::clamp(s, 0.0, std::max(len - n, 0.0));
  }
  app.view_len = n;
  app.view_start = s;
}

void paint_zoom_slider(Painter& p, const ThemePalette& pal, UiRect area, float fraction, bool reacts, bool hot) {
  const float cy = (area.top + area.bottom) * 0.5f;
  const float left = zoom_track_left(area), right = zoom_track_right(area);
  // When the slider does not react, the knob is drawn in a dimmed text colour. The filled part of
  // the track uses the knob colour at 55%, and the knob grows from 6 to 7 while hot.
  const Rgba knob = reacts ? pal.accent : scale_colour(pal.text_dim, 0.5f);
  const float x = left + (right - left) * fraction;
  p.fill_rounded_rect({left, cy - 2.0f, right, cy + 2.0f}, 2.0f, pal.control);
  p.fill_rounded_rect({left, cy - 2.0f, x, cy + 2.0f}, 2.0f, scale_colour(knob, 0.55f));
  p.fill_circle({x, cy}, hot ? 7.0f : 6.0f, knob);
}

void paint_regions_toggle(Painter& p, const ThemePalette& pal, UiRect area, bool shown, bool hovered) {
  Rgba c = shown ? pal.accent : pal.text_dim;
  // Hover brightens whichever colour is shown by 25%.
  if (hovered) c = scale_colour(c, 1.25f);
  const float cx = (area.left + area.right) * 0.5f, cy = (area.top + area.bottom) * 0.5f;
  p.line({cx - 4.5f, cy - 7.0f}, {cx - 4.5f, cy + 7.0f}, 1.8f, c);
  const Pt flag[] = {{cx - 3.5f, cy - 7.0f}, {cx + 6.0f, cy - 7.0f}, {cx + 6.0f, cy + 1.5f}, {cx - 3.5f, cy + 1.5f}};
  p.fill_polygon(flag, c);
}

}  // namespace korvane
