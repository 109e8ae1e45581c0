/*
 * Formats, parses and changes the tempo and beats per bar at the play position. Every tempo change
 * goes through set_tempo_at_play_position, and reads go through tempo_at_play_position and the
 * current tempo map. Drag and scroll keep fractional steps in app.tempo_drag_rest and
 * app.tempo_scroll_rest and apply only whole steps, counted from the rounded tempo.
 */
#include "toolbar/tempo_box.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "io/safe_file_name.h"

#include "app/window_tempo.h"

namespace korvane {

namespace {


// The rounded tempo a whole step starts from (halves away from zero).
float rounded_tempo(AppState& app) { return std::round(tempo_at_play_position(app)); }

}  // namespace

TempoText tempo_display_text(float tempo) {
  const std::string t = fmt::format("{:.3f}", tempo);
  const size_t dot = t.find('.');
  // A formatted text with no dot, such as "inf", keeps its whole text and gets "000" as the
  // fraction.
  if (dot == std::string::npos) return {t, "000"};
  return {t.substr(0, dot), t.substr(dot + 1)};
}

std::string tempo_edit_text(float tempo) {
  // Trailing zeros are dropped before the dot, so "120.000" becomes "120." and then "120", and
  // "98.500" becomes "98.5".
  std::string t = fmt::format("{:.3f}", tempo);
  while (!t.empty() && t.back() == '0') t.pop_back();
  while (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::optional<float> read_typed_tempo(std::string_view text) {
  std::string_view s = trim_unicode_white_space(text);
  // A leading '+' is stripped because from_chars does not accept one.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Rejects parse errors (including out-of-range values such as "1e40"), trailing characters, and
  // "nan" or "inf".
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

void finish_tempo_edit(AppState& app, std::string_view text, bool apply) {
  if (apply) {
    // Unreadable text is dropped silently, and the edit closes either way.
    if (const auto v = read_typed_tempo(text)) set_tempo_at_play_position(app, *v);
  }
  app.tempo_edit.reset();
}

void tempo_drag(AppState& app, float dy, bool shift) {
  // With Shift the tempo changes by 0.01 BPM per point from the exact tempo; dragging down lowers
  // it.
  if (shift) {
    set_tempo_at_play_position(app, tempo_at_play_position(app) - dy * 0.01f);
    return;
  }
  // Upward drags (negative dy) raise the tempo by one BPM per 3 points. For example, dy -7 adds
  // 2.33 to the rest, applies 2 from the rounded tempo and keeps 0.33.
  app.tempo_drag_rest += dy / -3.0f;
  const float s = std::trunc(app.tempo_drag_rest);
  if (s == 0.0f) return;
  app.tempo_drag_rest -= s;
  set_tempo_at_play_position(app, rounded_tempo(app) + s);
}

void tempo_scroll(AppState& app, float v, bool shift) {
  if (v == 0.0f) return;
  if (shift) {
    set_tempo_at_play_position(app, tempo_at_play_position(app) + v * 0.005f);
    return;
  }
  // Without Shift, a whole BPM needs 20 scroll points, and the remainder carries over like the
  // drag rest.
  app.tempo_scroll_rest += v * 0.05f;
  const float s = std::trunc(app.tempo_scroll_rest);
  if (s == 0.0f) return;
  app.tempo_scroll_rest -= s;
  set_tempo_at_play_position(app, rounded_tempo(app) + s);
}

void tempo_step(AppState& app, int direction, bool shift) {
  // Steps start from the exact tempo, not the rounded one, so 119.6 plus 1 gives 120.6.
  const float step = (shift ? 0.1f : 1.0f) * static_cast<float>(direction);
  set_tempo_at_play_position(app, tempo_at_play_position(app) + step);
}

uint32_t time_signature_at_play(AppState& app) {
  return segment_at(current_tempo_map(app).segments, app.shared().position.load()).beats_per_bar;
}

void choose_time_signature(AppState& app, uint32_t beats) {
  const double pos = app.shared().position.load();
  // Inside a tempo ramp the choice is ignored.
  if (segment_at(current_tempo_map(app).segments, pos).ramps()) return;
  const std::optional<size_t> governing = governing_marker(*app.doc, pos, GoverningField::BeatsPerBar);
  if (!governing) {
    // With no governing marker, the window's own beats per bar changes and the document is marked
    // modified.
    app.beats_per_bar = beats;
    app.modified = true;
    return;
  }
  // The same value leaves the marker alone, so no undo step is recorded.
  if (*app.doc->markers[*governing].beats_per_bar == beats) return;
  edit_marker_undoably(app, *governing, "Edit time signature").beats_per_bar = beats;
}

}  // namespace korvane
