/*
 * Holds what the toolbar controls do to the window state and the colours, texts and widths derived
 * from it, with no GUI toolkit calls. The row code in the ImGui files calls these for fills,
 * tooltips and labels, and on clicks. left_group_width and transport_row_width turn the width
 * measured so far into a full row width using fixed sizes for the items placed after the
 * measurement.
 */
#include "toolbar/toolbar_actions.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/positions.h"

namespace korvane {

Rgba record_button_base(const ThemePalette& pal, const AppState& app) {
  // The magenta base also applies while a ghost document exists.
  return app.disinterleave_armed || app.ghost_doc ? rgb_hex(0xD62AC8) : pal.danger;
}

Rgba record_button_fill(const ThemePalette& pal, const AppState& app, bool hovered) {
  const Rgba base = record_button_base(pal, app);
  // While recording, RGB is scaled to 80% and the fill is opaque.
  if (app.recording) return {colour_byte(base.r * 0.8f), colour_byte(base.g * 0.8f), colour_byte(base.b * 0.8f), 255};
  if (hovered)
    return {colour_byte(base.r * 0.92f + 20.4f), colour_byte(base.g * 0.92f + 20.4f),
            colour_byte(base.b * 0.92f + 20.4f), colour_byte(base.a * 0.92f + 20.4f)};
  return base;
}

void monitor_click(AppState& app, bool ctrl) {
  const bool was_active = app.monitoring || app.monitoring_paused;
  // Ctrl toggles keep_monitoring and always turns monitoring on. A plain click turns monitoring
  // off if it was on or paused, else on, and clears keep_monitoring.
  if (ctrl) {
    app.keep_monitoring = !app.keep_monitoring;
    app.monitoring = true;
  } else {
    app.monitoring = !was_active;
    app.keep_monitoring = false;
  }
  app.monitoring_paused = false;
  // Monitoring stays on even with no output; only a status message explains it.
  if (app.monitoring && app.engine.output_off)
    set_status(app, "Monitoring needs an audio output, and the output is set to None.");
}

std::string monitor_tooltip(const AppState& app) {
  if (app.keep_monitoring)
    return fmt::format(
        "Always monitoring: the input stays on while audio plays back too. {}+click to go back to normal "
        "monitoring, or click to turn it off.",
        "Ctrl");
  return fmt::format(
      "Monitor: hear the selected input through your output. Use headphones to avoid feedback. {}+click to keep "
      "monitoring during playback as well, to play along with what you recorded.",
      "Ctrl");
}

float left_group_width(float used, bool has_peers, float record_options_width) {
  // Adds the fixed widths of the items after Redo, counting the Record options button as at least
  // 44. For example, used 200 with no peers and a width of 40 gives 200+6+28+6+44+6+92+10+12 =
  // 404.
  return used + 6.0f + 28.0f + (has_peers ? 34.0f : 0.0f) + 6.0f + std::max(record_options_width, 44.0f) + 6.0f +
         92.0f + 10.0f + 12.0f;
}

std::string_view snap_label(const Snap& snap) {
  const std::pair<bool, std::string_view> targets[] = {
      {snap.grid, "Grid"}, {snap.regions, "Regions"}, {snap.samples, "Samples"}, {snap.zero, "Zero"},
      {snap.pitch, "Pitch"}};
  std::string_view one = "Off";
  int on = 0;
  // When exactly one target is set, `one` holds that name.
  for (const auto& [set, name] : targets)
    if (set) ++on, one = name;
  return on > 1 ? "Multiple" : one;
}

std::string_view time_template(TimeFormat fmt) {
  switch (fmt) {
    case TimeFormat::Seconds: return "00:00:00.000";
    case TimeFormat::Samples: return "00000000";
    // Bars breaks out to the shared return below the switch, which also catches any other value.
    case TimeFormat::Bars: break;
  }
  return "000.0.000";
}

void transport_to_start(AppState& app) {
  // Refused as a whole during a punch-in, the linked window's rewind too.
  if (!move_play_position(app, 0.0)) return;
  app.selection.reset();
  app.commands.push_back(CommandKind::ToStart);
  // The view moves only when it is scrolled; its length is then kept between 16 samples and the
  // sample length.
  if (app.view_start > 0) {
    app.view_start = 0;
    if (!app.doc->channels.empty() && !app.doc->channels[0].empty()) {
      const double l = static_cast<double>(app.doc->channels[0].size());
      app.view_len = std::clamp(app.view_len, std::min(l, 16.0), std::max(l, 16.0));
    }
  }
}

float transport_row_width(float used, float autoscroll_label, float takes_label) {
  // Fixed widths after the knob: label paddings, the 176-wide view switch, gaps and a 12-point
  // margin.
  return used + 8.0f + autoscroll_label + 22.0f + 8.0f + takes_label + 33.0f + 11.0f + 8.0f + 176.0f + 10.0f + 12.0f;
}

bool view_segment_selected(DisplayMode display, size_t segment) {
  // The enum values are compared directly with segment indices, and Dual selects both.
  return display == DisplayMode::Dual || static_cast<size_t>(display) == segment;
}

void view_switch_click(AppState& app, size_t segment, bool shift) {
  const auto chosen = static_cast<DisplayMode>(segment);
  // Shift on a view that is not the current display gives Dual, and Shift while already in Dual
  // stays Dual. A plain click picks the single view.
  app.display = shift && chosen != app.display ? DisplayMode::Dual : chosen;
}

}  // namespace korvane
