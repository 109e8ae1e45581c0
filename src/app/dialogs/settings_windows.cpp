/*
 * Holds the logic of the Preferences, Record options and About windows, free of the toolkit: their
 * labels, value ranges and the AppState changes their choices make. Most functions stand alone.
 * roll_amount rounds by the decimals from roll_drag, and choose_linked_window works with
 * linked_window_shown through linked_peer_pid.
 */
#include "app/dialogs/settings_windows.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/window_tempo.h"
#include "prefs/prefs_apply.h"
#include "update/update_state.h"

namespace korvane {

namespace {

// Rounds to the nearest 1/32; for example, 10.02 becomes 321/32, which is 10.03125.
float to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

}  // namespace

float preferences_scroll_height(float top, float bottom) {
  // For example, top 40 and bottom 600 give 460, while bottom 250 gives 110, which is raised to
  // 200.
  return std::max(to_32nd(bottom) - to_32nd(top) - 100.0f, 200.0f);
}

std::string beats_per_bar_label(uint32_t beats) { return fmt::format("{}/4", beats); }

void choose_beats_per_bar(AppState& app, uint32_t beats) {
  app.beats_per_bar = beats;
  // A bar-length choice counts as a change to the work.
  app.modified = true;
}

void check_for_updates_now(AppState& app, CommandGui&) {
  // Both flags are cleared before the check starts, so the user's own check is not treated as an
  // automatic one.
  app.update_popup_pending = false;
  app.update_check_auto = false;
  app.update_status->start_check();
  // Replaces whatever dialog was open.
  app.dialog = Dialog{Dialog::SoftwareUpdate{}};
}

std::string_view roll_unit_label(RollUnit unit) {
  switch (unit) {
    case RollUnit::Bars: return "Bars";
    case RollUnit::Beats: return "Beats";
    case RollUnit::Seconds: return "Seconds";
    case RollUnit::Samples: return "Samples";
  }
  // Reached only for a value outside the listed enumerators.
  return "Bars";
}

RollDrag roll_drag(RollUnit unit) {
  switch (unit) {
    // The fields are {max, speed, decimals}. Samples move 10 per point and allow up to ten
    // million.
    case RollUnit::Bars: return {16.0, 0.05, 0};
    case RollUnit::Beats: return {64.0, 0.05, 0};
    case RollUnit::Seconds: return {60.0, 0.05, 2};
    case RollUnit::Samples: return {10'000'000.0, 10.0, 0};
  }
  return {};
}

double roll_amount(double value, RollUnit unit) {
  // With Seconds' two decimals the scale is 100, so 1.234 becomes 1.23 before it is clamped to the
  // unit's range.
  const double scale = std::pow(10.0, roll_drag(unit).decimals);
  return clamp_roll_length(std::round(value * scale) / scale, unit);
}

std::string_view rec_mode_description(RecStartMode mode) {
  switch (mode) {
    case RecStartMode::Now: return "Recording begins as soon as you press Record.";
    case RecStartMode::OnInput: return "Waits for sound, then starts. A short pre-record buffer keeps the first transient.";
    case RecStartMode::Input: return "Pauses during silence and carries on when sound returns.";
  }
  return {};
}

void choose_duration_kind(RecDurationLimit& limit, RecDurationLimit::Kind kind) {
  using Kind = RecDurationLimit::Kind;
  if (limit.kind == kind) return;
  limit.kind = kind;
  // Any kind other than Minutes or Megabytes gets 0.
  limit.value = kind == Kind::Minutes ? 5.0f : kind == Kind::Megabytes ? 100.0f : 0.0f;
}

DurationRange duration_range(RecDurationLimit::Kind kind) {
  using Kind = RecDurationLimit::Kind;
  if (kind == Kind::Minutes) return {0.1f, 600.0f, " min"};
  if (kind == Kind::Megabytes) return {1.0f, 16000.0f, " MB"};
  // Other kinds get the range 0..0 with no suffix.
  return {};
}

std::string linked_window_label(const LinkPeer& peer) {
  return fmt::format("{} (window {})", peer.name.empty() ? "untitled" : peer.name, peer.pid);
}

std::string linked_window_shown(const AppState& app) {
  // Searches the listed peers by pid, so a peer that has gone away gives an empty label.
  for (const LinkPeer& p : app.link_peers)
    if (p.pid == app.linked_peer_pid) return linked_window_label(p);
  return {};
}

void choose_linked_window(AppState& app, uint32_t pid) {
  // Choosing a window also turns linked playback on and records the pid as the last one linked;
  // the tempo is adopted only after the pid is set.
  app.linked_playback = true;
  app.linked_peer_pid = pid;
  app.last_linked_pid = pid;
  adopt_linked_window_tempo(app);
}

std::string about_version_line() { return fmt::format("Version {}", kOwnVersion); }

std::string about_output_line(const AudioEngine& engine) {
  return fmt::format("Output device: {}", engine.output_device_name);
}

}  // namespace korvane
