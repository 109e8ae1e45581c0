#include "app/app_update.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/command_gui.h"
#include "app/dialogs/dialog_frame.h"
#include "app/dispatcher.h"
#include "app/draw_room.h"
#include "app/commands/capture_rule.h"
#include "app/commands/dropped_files.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/folder_wait.h"
#include "app/commands/open_file.h"
#include "app/commands/open_job.h"
#include "app/keyboard_shortcuts.h"
#include "app/duties/link_duties.h"
#include "app/record/punch_in_control.h"
#include "app/record/recorder.h"
#include "app/dialogs/save_dialogs.h"
#include "app/dialogs/save_fallback.h"
#include "app/commands/take_commands.h"
#include "app/duties/update_duties.h"
#include "app/transport.h"
#include "app/window_tempo.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "prefs/prefs_apply.h"
#include "platform/gtk_file_dialogs.h"
#include "prefs/prefs_file.h"
#include "project/utf8_text.h"

namespace korvane {

// A meter level at or below this shows as silence: it moves no pixel.
constexpr float kMeterSilence = 0.002f;

namespace {

using namespace std::chrono_literals;

// Logical key code of W (the Unicode code point, lower case).
constexpr int32_t kKeyW = 'w';

bool has_audio(const SampleDoc& doc) { return !doc.channels.empty() && !doc.channels[0].empty(); }

uint64_t doc_length(const SampleDoc& doc) { return doc.channels.empty() ? 0 : doc.channels[0].size(); }

void sync_takes_and_poll_recorder(AppState& app) {
  sync_shared_markers_if_changed(app);
  poll_recorder(app);
}
void advance_punch_in_step(AppState& app) {
  if (app.punch_in) advance_punch_in(app);
}
// The metronome follows tempo markers, ramps and metre changes: the engine
// gets the window's map whenever it differs from the one it holds.
void publish_tempo_map_if_changed(AppState& app) {
  TempoMap map = current_tempo_map(app);
  if (app.published_tempo_map && *app.published_tempo_map == map) return;
  app.published_tempo_map = std::make_shared<const TempoMap>(std::move(map));
  publish_tempo_map_to_engine(app.shared(), app.published_tempo_map);
}
// The preferences are saved whenever their text changed; a write that
// failed (a full disk, a folder that cannot be made, a FIFO or a folder at
// the file's name) is said once in the status and tried again after a pause
// that grows, not on every frame.
void first_frame_duties_and_prefs(AppState& app, Shell& shell, Moment now) {
  first_frame_duties(app, shell);
  watch_automatic_check(app);
  if (app.prefs_retry_at && now < *app.prefs_retry_at) return;
  app.prefs_retry_at.reset();
  const std::optional<std::filesystem::path> path = prefs_path();
  const std::optional<std::string> failed = save_prefs_if_changed(app, path);
  if (!failed) {
    app.prefs_retry_pause = std::chrono::seconds{0};
    return;
  }
  if (app.prefs_retry_pause.count() == 0)
    set_status_owned(app, "Could not save the preferences to " + utf8_lossy(path.value_or("").string()) + ": " +
                              *failed + ". They are tried again later");
  app.prefs_retry_pause = std::clamp(app.prefs_retry_pause * 2, kPrefsRetryPause, kPrefsRetryLongest);
  app.prefs_retry_at = now + app.prefs_retry_pause;
}
void keyboard_shortcuts(AppState& app, Shell& shell) {
  read_keyboard(app, shell.events(), shell.text_input_focused());
}
void dropped_files(AppState& app, Shell& shell) {
  std::vector<std::string> paths = shell.events().consume_drops();
  if (!paths.empty()) handle_dropped_files(app, paths, shell.facts().mods);
}
void full_view_panels(AppState& app, Shell& shell) {
  if (app.draw_panels) app.draw_panels(app, shell);
}
void popup_menu(AppState& app, Shell& shell) {
  if (app.show_open_menu) app.show_open_menu(app, shell);
}
void record_options_panel(AppState& app, Shell& shell) {
  if (app.draw_record_options) app.draw_record_options(app, shell);
}
void mini_view(AppState& app, Shell& shell) {
  if (app.draw_mini) app.draw_mini(app, shell);
}
// Every command pushed during the frame, in push order.
void dispatch_commands(AppState& app, Shell& shell) {
  if (app.commands.empty()) return;
  ShellCommandGui gui(shell, *app.file_dialogs);
  dispatch_queue(app, app.commands, gui);
}

void close_after_save(AppState& app, Shell& shell) {
  if (!app.close_after_save) return;
  app.close_after_save = false;
  app.close_allowed = true;
  shell.close();
}

void apply_theme_step(AppState& app, Shell& shell) {
  AppliedTheme want = app.dark ? AppliedTheme::Dark : AppliedTheme::Light;
  if (app.applied_theme == want) return;
  shell.apply_theme(app.dark);
  set_file_dialogs_dark(app.dark);
  app.applied_theme = want;
}

void window_position(AppState& app, Shell& shell) {
  const WindowFacts& f = shell.facts();
  if (f.outer_rect)
    app.window_pos = Vec2{f.outer_rect->x, f.outer_rect->y};
  else
    app.window_pos.reset();
  if (app.position_checked) return;
  if (!app.placed) {
    app.position_checked = true;
    return;
  }
  if (!f.outer_rect || !f.monitor_size) return;
  app.position_checked = true;
  // The edges are judged in GUI points, as the window's own drawing is.
  float zoom = shell.zoom() > 0 ? shell.zoom() : 1.0f;
  float right = f.outer_rect->right() / zoom, bottom = f.outer_rect->bottom() / zoom;
  if (right > f.monitor_size->x / zoom - 10.0f || bottom > f.monitor_size->y / zoom - 80.0f)
    shell.set_outer_position({60.0f, 60.0f});
}

// Whichever view is drawn; once more after the frame's commands, so that a
// recording or punch-in they start never plays its first buffers off speed.
void hand_over_varispeed(AppState& app) { app.shared().varispeed.store(engine_varispeed(app)); }

void engine_settings(AppState& app, Moment now) {
  EngineShared& s = app.shared();
  hand_over_varispeed(app);
  s.metronome = app.metronome;
  if (!app.metronome || has_audio(*app.doc)) s.click_preview = false;
  if (app.linked_play_at && now - *app.linked_play_at > 1500ms) app.linked_play_at.reset();
  s.tape_ramp = app.tape_effect && !app.metronome && !app.punch_in && !app.linked_play_at;
  s.record_clock = app.recording;
  s.click_past_end = app.punch_in && app.punch_in->open_end;
  s.bpm = app.bpm;
  s.beats_per_bar = std::max<uint32_t>(app.beats_per_bar, 1);
  const SampleDoc& doc = *app.doc;
  double rate = doc.rate == 0 ? 1.0 : static_cast<double>(doc.rate);
  s.grid_origin = doc.downbeat ? static_cast<double>(*doc.downbeat) / rate : 0.0;
  publish_tempo_map_if_changed(app);
}

void loop_range(AppState& app) {
  if (app.punch_in) return;
  EngineShared& s = app.shared();
  s.loop_on = app.loop_on;
  const auto& loops = app.doc->loops;
  uint64_t start = 0, end = 0;
  if (app.selection && app.selection->end > app.selection->start) {
    start = app.selection->start;
    end = app.selection->end;
  } else if (app.loop_on && !loops.empty()) {
    app.current_loop = std::min<uint64_t>(app.current_loop, loops.size() - 1);
    start = loops[app.current_loop].start;
    end = loops[app.current_loop].end;
  }
  if (app.pending_loop) {
    if (s.next_loop_taken.exchange(false)) {
      uint64_t index = *app.pending_loop;
      app.current_loop = index;
      app.pending_loop.reset();
      if (index < loops.size()) {
        start = loops[index].start;
        end = loops[index].end;
      }
    } else if (!app.selection && app.loop_on && s.playing) {
      return;  // the engine switches at the loop boundary
    } else {
      app.pending_loop.reset();
      s.next_loop_pending = false;
    }
  }
  s.loop_start = start;
  s.play_end = end;
}

bool monitoring_in_effect(const AppState& app) { return app.monitoring && !app.engine.output_off; }

void monitoring_and_gain(AppState& app) {
  EngineShared& s = app.shared();
  if (app.monitoring_paused && !s.playing) {
    app.monitoring_paused = false;
    app.monitoring = true;
  }
  s.monitoring = monitoring_in_effect(app);
  s.mono_input = app.record_mono;
  s.input_gain = std::isfinite(app.input_gain_db) ? std::pow(10.0f, app.input_gain_db / 20.0f) : 0.0f;
}

void idle_input_stream(AppState& app, Moment now) {
  if (app.recording || app.punch_in) return;
  AudioEngine& e = app.engine;
  const bool wrong_device = e.input_stream && e.input_device != app.input_device;
  // An input whose server went away is built again, like a missing one.
  if (e.input_stream && !wrong_device && !e.input_stream->failed()) return;
  bool monitor = monitoring_in_effect(app);
  if (!monitor && app.input_retry_at && now - *app.input_retry_at <= 3s) return;
  auto err = open_input_stream(e, app.input_device, false);
  if (!err) {
    app.input_retry_at.reset();
    return;
  }
  app.input_retry_at = now;
  if (monitor) {
    app.monitoring = false;
    app.shared().monitoring = false;
    show_error(app, "Cannot monitor the input: " + *err);
  }
}

void meters(AppState& app) {
  EngineShared& s = app.shared();
  std::array<float, 2> in{take_peak(s.input_peaks[0]), take_peak(s.input_peaks[1])};
  std::array<float, 2> out{take_peak(s.output_peaks[0]), take_peak(s.output_peaks[1])};
  bool show_output = false;
  if (app.recording || app.triggered || !s.playing) {
    if (app.meter_shows_output) {
      app.meter_shows_output = false;
      app.meter_level = {0.0f, 0.0f};
    }
  } else {
    show_output = !app.punch_in;
    if (show_output != app.meter_shows_output) {
      app.meter_shows_output = show_output;
      app.meter_level = {0.0f, 0.0f};
    }
  }
  const auto& peaks = show_output ? out : in;
  for (size_t c = 0; c < 2; ++c) {
    float prev = app.meter_level[c];
    app.meter_level[c] = std::isnan(prev) ? peaks[c] : std::max(prev * 0.92f, peaks[c]);
  }
}

void follow_position(AppState& app) {
  uint64_t len = doc_length(*app.doc);
  EngineShared& s = app.shared();
  if (s.playing && app.auto_scroll) {
    double pos = s.position;
    if (pos < app.view_start || pos > app.view_start + app.view_len) {
      app.view_start = pos - 0.1 * app.view_len;
      if (len > 0) clamp_view(app.view_start, app.view_len, len);
    }
  }
  if (app.auto_scroll && app.punch_in && app.punch_in->phase == PunchInSession::OpenEnd &&
      static_cast<double>(len) > app.view_start + app.view_len) {
    app.view_start = static_cast<double>(len) - 0.9 * app.view_len;
    clamp_view(app.view_start, app.view_len, len);
  }
  if (app.recording && app.auto_scroll) {
    double rate = app.doc->rate;
    app.view_len = std::clamp(static_cast<double>(len), 5.0 * rate, 30.0 * rate);
    app.view_start = std::max(static_cast<double>(len) - app.view_len, 0.0);
  }
}

void markers_appearing(AppState& app) {
  bool has = !app.doc->markers.empty();
  if (has && !app.had_markers) app.show_regions = true;
  app.had_markers = has;
}

// Ctrl+W and the window's close button, a step of its own that no other
// step's failure skips. Either first ends a recording or punch-in, keeping
// it, so that the question sees that audio and no file dialog opens while
// the input is still captured (close_window). The close button's request is
// held back before anything may fail: the window goes only once nothing is
// left unsaved.
void closing(AppState& app, Shell& shell) {
  FrameEvents& ev = shell.events();
  const bool key = ev.consume_key(kKeyW, Modifiers{.ctrl = true});
  const bool button = ev.consume_close_request() && !app.close_allowed;
  if (button) shell.cancel_close();
  if (!key && !button) return;
  run_guarded(app, "close the window", [&] {
    ShellCommandGui gui(shell, *app.file_dialogs);
    close_window(app, gui);
  });
}

void title_step(AppState& app, Shell& shell) {
  std::string title = window_title(*app.doc);
  if (title == app.shown_title) return;
  shell.set_title(title);
  app.shown_title = std::move(title);
}

void min_size_step(AppState& app, Shell& shell) {
  Vec2 want = min_window_size(app.toolbar_widths, shell.zoom());
  if (std::fabs(want.x - app.sent_min_size[0]) <= 0.5f && std::fabs(want.y - app.sent_min_size[1]) <= 0.5f) return;
  shell.set_min_inner_size(want);
  app.sent_min_size = {want.x, want.y};
}

void report_state_step(AppState& app) {
  if (!app.report_state) return;
  const double position = app.shared().position;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(std::llround(position))).ptr;
  std::string line = app.shown_title + " | " + app.status_text + " | " + std::string(digits, end);
  if (line == app.reported_state) return;
  app.report_state(line);
  app.reported_state = std::move(line);
}

void schedule_redraw(AppState& app, Shell& shell) {
  const EngineShared& s = app.shared();
  RedrawInputs in;
  in.active = s.playing || s.click_preview || app.punch_in || app.recording || app.monitoring;
  in.meter_moving = app.meter_level[0] > kMeterSilence || app.meter_level[1] > kMeterSilence;
  in.input_open = static_cast<bool>(app.engine.input_stream);
  in.compact = app.compact;
  // The box of a wait for another window counts the seconds, the status
  // row of an open its progress.
  in.waiting = app.folder_wait || app.open_job;
  Redraw r = redraw_schedule(in);
  if (r.kind == Redraw::Kind::Now)
    shell.request_repaint();
  else if (r.kind == Redraw::Kind::After)
    shell.request_repaint_after(r.delay);
  else if (r.kind == Redraw::Kind::Check)
    shell.request_check_after(r.delay);
}

}  // namespace

void latency_per_device_pair(AppState& app) {
  std::string key = latency_key(app.input_device, app.engine);
  if (key != app.latency_key) {
    auto it = app.latency_by_device.find(key);
    app.latency_ms = it == app.latency_by_device.end() ? 0.0f : it->second;
    app.latency_key = std::move(key);
    return;
  }
  auto it = app.latency_by_device.find(key);
  if (it == app.latency_by_device.end() || it->second != app.latency_ms) app.latency_by_device[key] = app.latency_ms;
}

std::string window_title(const SampleDoc& doc) {
  return "Korvane \u2013 " + (doc.title.empty() ? std::string("Untitled") : doc.title);
}

Vec2 min_window_size(const std::array<float, 2>& toolbar_widths, float zoom) {
  float widest = std::max({toolbar_widths[0] * zoom, toolbar_widths[1] * zoom, kMinWindowWidth});
  return {std::ceil(widest), kMinWindowHeight};
}

bool idle_frame_due(AppState& app) {
  const EngineShared& s = app.shared();
  for (const auto& peak : s.input_peaks)
    if (peak.load(std::memory_order_relaxed) > kMeterSilence) return true;
  const AudioEngine& e = app.engine;
  if ((e.input_stream && e.input_stream->failed()) || (e.output_stream && e.output_stream->failed())) return true;
  return audio_host_answering() != app.audio_answering;
}

Redraw redraw_schedule(const RedrawInputs& in) {
  if (in.active || in.meter_moving)
    return in.compact ? Redraw{Redraw::Kind::After, 50ms} : Redraw{Redraw::Kind::Now, 0ms};
  // A wait or an open in the background is stepped by frames: its end comes
  // from no event and no meter, so it is drawn on a timer even while an
  // input is open.
  if (in.waiting) return {Redraw::Kind::After, 250ms};
  // An open input moves the meters only when sound comes in: it is
  // watched, and a frame drawn only for a change.
  if (in.input_open) return {Redraw::Kind::Check, 33ms};
  return {};
}

namespace {

void steps_before_recorder(AppState& app, Shell& shell) {
  open_job_step(app, shell.events());
  folder_wait_step(app);
  close_after_save(app, shell);
  report_file_dialog_failure(app);
  open_after_save_step(app);
  apply_theme_step(app, shell);
  window_position(app, shell);
}

// The recorder's writing is a step of its own: when it fails (no memory for
// the take to grow), what it took stays held for the next frame, and the
// keys, Stop and close still run.
void recorder_step(AppState& app) {
  sync_takes_and_poll_recorder(app);
  stop_recording_when_due(app);
  advance_punch_in_step(app);
}

// A Stop that found no memory is tried again on every frame, after the
// frame's commands (a Record pressed meanwhile is that Stop, not a new
// recording): the writing first, while the input is still captured, so
// that a try that fails again leaves no gap; then the end.
void stop_when_it_can(AppState& app) {
  if (!capturing_input(app)) {
    app.capture_stop_wanted = false;
    return;
  }
  recorder_step(app);
  end_capture_before_close(app);
}

void steps_before_widgets(AppState& app, Shell& shell) {
  Moment now = app.clock->now();
  latency_per_device_pair(app);
  link_duties(app, now);
  engine_settings(app, now);
  publish_play_along_takes(app);
  loop_range(app);
  monitoring_and_gain(app);
  follow_host_periods(app.engine);
  lost_streams_step(app, now);
  idle_input_stream(app, now);
  meters(app);
  follow_position(app);
  first_frame_duties_and_prefs(app, shell, now);
  markers_appearing(app);
}

void steps_after_keys(AppState& app, Shell& shell) {
  if (!app.compact) dropped_files(app, shell);
  title_step(app, shell);
}

}  // namespace

// A step that draws: a failure halfway closes what it opened of the
// toolkit's windows and styles, so that the frame still ends balanced, and
// puts the window back as it was before the step.
template <class Step>
void gui_step(AppState& app, Shell& shell, std::string_view action, Step&& step) {
  const GuiStackMark mark = shell.gui_stack_mark();
  run_guarded(app, action, [&] {
    try {
      step();
    } catch (...) {
      shell.close_gui_to(mark);
      throw;
    }
  });
}

void app_update(AppState& app, Shell& shell) {
  if (!shell.facts().notice.empty()) set_status(app, shell.facts().notice);
  // Each step is an action of its own: a failure in one puts back what it
  // changed, says so, and the frame goes on; commands and drops are each an
  // action too.
  app.memory_failed_in_frame = false;
  run_guarded(app, "bring the window up to date", [&] { steps_before_recorder(app, shell); });
  // A Stop still to be done does the recorder's writing itself.
  if (!app.capture_stop_wanted) run_guarded(app, "keep the recording", [&] { recorder_step(app); });
  run_guarded(app, "bring the window up to date", [&] { steps_before_widgets(app, shell); });
  closing(app, shell);
  // The keys only queue commands: nothing to put back.
  run_caught(app, "bring the window up to date", [&] { keyboard_shortcuts(app, shell); });
  run_guarded(app, "bring the window up to date", [&] { steps_after_keys(app, shell); });
  run_caught(app, "bring the window up to date", [&] { shell.begin_gui_frame(); });
  if (!app.compact) {
    gui_step(app, shell, "show the window", [&] { full_view_panels(app, shell); });
    gui_step(app, shell, "show the menu", [&] { popup_menu(app, shell); });
    run_caught(app, "bring the window up to date", [&] { min_size_step(app, shell); });
    if (app.record_options_open)
      gui_step(app, shell, "show the recording options", [&] { record_options_panel(app, shell); });
    gui_step(app, shell, "show the dialog", [&] { show_dialogs(app, shell); });
  } else {
    // A dialog asked for while small brings the full window back to show it.
    run_caught(app, "show the dialog", [&] {
      if (app.dialog) app.commands.push_back(CommandKind::ToggleCompactView);
    });
    gui_step(app, shell, "show the small window", [&] { mini_view(app, shell); });
  }
  dispatch_commands(app, shell);
  if (app.capture_stop_wanted)
    run_guarded(app, [&app] { return std::string(capture_goes_on_words(app)); }, [&] { stop_when_it_can(app); });
  run_caught(app, "bring the window up to date", [&] {
    hand_over_varispeed(app);
    collect_engine_leftovers(app);
    make_spare_buffers_ahead(app);
    report_state_step(app);
    schedule_redraw(app, shell);
  });
  pause_drawing_step(app, shell);
}

}  // namespace korvane
