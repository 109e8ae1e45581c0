/*
 * Parses the colon line's text into one of three commands and arms the matching one-shot recording
 * option in AppState, reporting every outcome through the status text. run_colon_command trims the
 * text, cuts out its first whitespace-delimited word and dispatches on it. arm_speed and
 * arm_disinterleave toggle next_record_stretch and disinterleave_armed, and they keep the two
 * exclusive: arming one clears the other. colon_line_frame runs once per frame after the field is
 * drawn and decides from that frame's keys and focus whether to run the text and close the line.
 */
#include "toolbar/colon_command.h"

#include <fmt/format.h>

#include "io/safe_file_name.h"

namespace korvane {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool has_audio(const SampleDoc& doc) { return !doc.channels.empty() && !doc.channels[0].empty(); }

// ":halfspeed" (factor 2, "half") and ":doublespeed" (0.5, "double").
void arm_speed(AppState& app, std::string_view typed, double factor, std::string_view word) {
  // Entering the same command again while its factor is armed cancels it; the other speed command
  // replaces the factor instead.
  if (app.next_record_stretch == factor) {
    app.next_record_stretch.reset();
    set_status_owned(app, fmt::format("{} cancelled", typed));
  } else if (app.recording) {
    set_status_owned(app, fmt::format("Stop recording first, then enter :{}", typed));
  } else {
    // Arming a stretch drops any pending disinterleave.
    app.disinterleave_armed = false;
    app.next_record_stretch = factor;
    set_status_owned(app, fmt::format("Press Record: the take is turned into {} speed when you stop", word));
  }
}

void arm_disinterleave(AppState& app) {
  // Cleared on every path, a cancel or a refusal included, so entering :disinterleave always drops
  // a pending speed change.
  app.next_record_stretch.reset();
  if (app.disinterleave_armed) {
    app.disinterleave_armed = false;
    set_status(app, "Disinterleave cancelled");
  } else if (!has_audio(*app.doc)) {
    set_status(app, "Disinterleave needs something already recorded to splice with");
  } else if (app.recording) {
    set_status(app, "Stop recording first, then enter :disinterleave");
  } else {
    app.disinterleave_armed = true;
    set_status(app, disinterleave_hint());
  }
}

}  // namespace

std::string disinterleave_hint() {
  return "Disinterleave: press Record, and the new audio is interleaved with the sample when you stop";
}

void run_colon_command(AppState& app, std::string_view text) {
  const std::string_view t = trim_unicode_white_space(text);
  if (t.empty()) return;
  // Splits on ASCII whitespace only: "halfspeed now" gives the word "halfspeed", and the rest is
  // ignored.
  size_t end = 0;
  while (end < t.size() && !is_space(t[end])) ++end;
  const std::string_view word = t.substr(0, end);
  if (word == "halfspeed")
    arm_speed(app, word, 2.0, "half");
  else if (word == "doublespeed")
    arm_speed(app, word, 0.5, "double");
  else if (word == "disinterleave")
    arm_disinterleave(app);
  else
    set_status_owned(app, fmt::format("Unknown command: {}", t));
}

void colon_line_frame(AppState& app, const ColonLineFrame& f) {
  // Checked first, so Escape, or Backspace on empty text, closes the line without running it.
  if (f.focused && (f.escape || (f.backspace && app.command_line_text.empty()))) {
    app.command_line_open = false;
  } else if (f.enter && f.lost_focus) {
    run_colon_command(app, app.command_line_text);
    app.command_line_open = false;
  } else if (f.lost_focus && !app.command_line_focus) {
    app.command_line_open = false;
  }
}

}  // namespace korvane
