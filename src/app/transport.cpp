#include "app/transport.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "app/record/punch_in_control.h"
#include "app/record/recorder.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"

namespace korvane {

namespace {

std::optional<SampleRange> selection_range(const AppState& app) {
  if (app.selection && app.selection->start < app.selection->end) return app.selection;
  return std::nullopt;
}

void set_loop_range(EngineShared& e, uint64_t start, uint64_t end) {
  e.loop_start = start;
  e.play_end = end;
}

using namespace std::chrono_literals;

bool reopen_lost_output(AppState& app, Moment now) {
  app.output_retry_at = now;
  open_output_stream(app.engine);
  if (app.engine.output_lost) return false;
  app.output_retry_at.reset();
  return true;
}

}  // namespace

namespace {

// A punch-in ends as Stop ends it, keeping every block; what it kept is told
// after the loss.
std::string end_punch_in_for_loss(AppState& app) {
  if (!app.punch_in) return {};
  finish_punch_in(app, true);
  return " " + app.status_text;
}

void stop_for_lost_output(AppState& app, Moment now) {
  const std::string punched = end_punch_in_for_loss(app);
  EngineShared& e = app.shared();
  e.playing = false;
  e.stopping = false;
  e.return_after_stop = false;
  e.click_preview = false;
  app.output_retry_at = now;
  set_status_owned(app, "The audio output was lost: its server went away. Playback stopped; the output comes "
                        "back when the server does." +
                            punched);
}

void note_lost_input(AppState& app, Moment now, bool stalled) {
  if (!app.recording) app.engine.input_lost = false;  // nothing to carry on
  if (app.punch_in) {
    const std::string punched = end_punch_in_for_loss(app);
    set_status_owned(app, "The audio input was lost: its server went away. The punch-in ended; what it captured is "
                          "kept." +
                              punched);
    return;
  }
  if (!app.recording) return;
  app.input_lost_at = now;
  app.input_retry_at = now;
  if (stalled) {
    set_status(app, "The audio input stopped delivering while recording: its server may have gone away. What was "
                    "recorded is kept, the time without input is kept as silence, and the recording goes on when "
                    "the input is back.");
    return;
  }
  set_status(app, "The audio input was lost while recording: its server went away. What was recorded is kept; "
                  "the recording goes on when the input is back.");
}

// When the input came back (the time of day) and for how long the take was
// without it, from the last frame the lost stream delivered.
std::string input_back_text(const AppState& app, Moment now) {
  const uint64_t last = app.engine.shared->capture_called_ns.load();
  const uint64_t at = moment_ns(now);
  const double away = last > 0 && at > last ? static_cast<double>(at - last) / 1e9 : 0.0;
  const std::time_t wall = std::time(nullptr);
  std::tm local{};
  char clock[16] = "";
  if (localtime_r(&wall, &local)) std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  return fmt::format("The audio input is back at {}, after {:.2f} s without it, kept as silence: the recording "
                     "goes on.",
                     clock, away);
}

// Once a second while a recording waits for its input.
void bring_back_lost_input(AppState& app, Moment now) {
  AudioEngine& engine = app.engine;
  if (!engine.input_lost) return;
  if (!app.recording) {
    // Stopped meanwhile: the idle input opens afresh.
    engine.input_lost = false;
    app.input_lost_at.reset();
    return;
  }
  // The lost stream is let go off this thread first; each frame looks
  // whether it is gone (a stopped server holds it until it moves again).
  if (!lost_input_closed(engine)) return;
  // Tried often: the recording goes on as soon as the server is back.
  // A JACK server that has just come back is given its second, as before.
  const auto every = is_asio_selected() ? std::chrono::milliseconds(1000) : kInputRetryEvery;
  if (app.input_retry_at && now - *app.input_retry_at < every) return;
  app.input_retry_at = now;
  // Every block of the lost stream is in before the channel may change.
  poll_recorder(app);
  std::string back = input_back_text(app, now);
  const auto err = reopen_lost_input(engine);
  if (!err) {
    app.input_retry_at.reset();
    app.input_lost_at.reset();
    set_status_owned(app, std::move(back));
    return;
  }
  if (app.input_lost_at && now - *app.input_lost_at < kInputReturnWait) return;
  app.input_lost_at.reset();
  stop_recording(app);
  engine.input_lost = false;
  set_status_owned(app, app.status_text + ". The audio input did not come back (" + *err +
                            "), so the recording stopped; what was recorded is kept.");
}

}  // namespace

void lost_streams_step(AppState& app, Moment now) {
  AudioEngine& engine = app.engine;
  if (const bool answering = audio_host_answering(); answering != app.audio_answering) {
    app.audio_answering = answering;
    set_status(app, answering ? "The audio system answers again."
                              : "The audio system is not answering: its server does not respond. Korvane goes on "
                                "without it and tries again.");
  }
  // Both first: a client opened while a lost one is still held would let
  // the audio library take that one back under us.
  const bool output_dropped = drop_failed_output(engine);
  const bool input_dropped = drop_failed_input(engine);
  // An input that stops calling back without a word is as lost.
  const bool input_stalled = !input_dropped && drop_stalled_input(engine, moment_ns(now));
  if (output_dropped) stop_for_lost_output(app, now);
  if (input_dropped || input_stalled) note_lost_input(app, now, input_stalled);
  if (output_dropped || input_dropped || input_stalled) return;
  bring_back_lost_input(app, now);
  if (!engine.output_lost || engine.output_off) return;
  if (app.output_retry_at && now - *app.output_retry_at <= 3s) return;
  if (reopen_lost_output(app, now)) set_status(app, "The audio output is back");
}

namespace {

// The last open found no output (no device at all, or one that would not
// start) and nothing is lost that comes back by itself: no callback runs.
bool output_missing(const AudioEngine& engine) {
  return !engine.output_stream && engine.output_error && !engine.output_off && !engine.output_lost;
}

// Nothing would end a stop ramp: the transport stops at once.
void stop_without_callback(EngineShared& e) {
  e.playing = false;
  e.stopping = false;
  e.return_after_stop = false;
  e.click_preview = false;
}

}  // namespace

bool refused_without_output_device(AppState& app) {
  // A device plugged in meanwhile is taken.
  if (output_missing(app.engine)) open_output_stream(app.engine);
  if (!output_missing(app.engine)) return false;
  stop_without_callback(app.shared());
  set_status(app, *app.engine.output_error);
  return true;
}

bool refused_without_output(AppState& app) {
  if (refused_without_output_device(app)) return true;
  if (app.engine.output_lost && !app.engine.output_off && !reopen_lost_output(app, app.clock->now())) {
    set_status(app, "The audio output is lost until its server is back: " +
                        app.engine.output_error.value_or("it does not answer"));
    return true;
  }
  if (!app.engine.output_off) return false;
  set_status(app,
             "The audio output is set to None, so there is nothing to play through. Choose an output in Record "
             "options.");
  return true;
}

void apply_play_range(AppState& app) {
  EngineShared& e = app.shared();
  const auto& loops = app.doc->loops;
  uint64_t s = 0, end = 0;
  if (auto r = selection_range(app)) {
    s = r->start;
    end = r->end;
  } else if (app.loop_on && !loops.empty()) {
    app.current_loop = std::min<uint64_t>(app.current_loop, loops.size() - 1);
    s = loops[app.current_loop].start;
    end = loops[app.current_loop].end;
  }
  if (!app.pending_loop) {
    set_loop_range(e, s, end);
  } else if (e.next_loop_taken.exchange(false)) {
    // The output already moved on to the queued loop.
    const uint64_t i = *app.pending_loop;
    app.current_loop = i;
    app.pending_loop.reset();
    if (i < loops.size())
      set_loop_range(e, loops[i].start, loops[i].end);
    else
      set_loop_range(e, s, end);
  } else {
    app.pending_loop.reset();
    e.next_loop_pending = false;
    set_loop_range(e, s, end);
  }
}

void play_pause(AppState& app, float speed) {
  EngineShared& e = app.shared();
  if (app.punch_in) {
    finish_punch_in(app, true);
    return;
  }
  if (app.recording) {
    stop_recording_at_key(app);
    return;
  }
  if (refused_without_output(app)) return;
  if (e.playing) {
    if (e.stopping) {
      e.stopping = false;
    } else {
      e.return_after_stop = false;
      e.stopping = true;
    }
    return;
  }
  const uint64_t length = app.doc->length();
  if (length > 0) {
    if (app.monitoring && !app.keep_monitoring) {
      app.monitoring = false;
      app.monitoring_paused = true;
    }
    e.loop_on = app.loop_on;
    apply_play_range(app);
    e.play_speed = std::clamp(speed, 0.05f, 4.0f);
    if (speed < 1) set_status(app, "Playing at half speed");
    if (auto r = selection_range(app))
      e.position = static_cast<double>(r->start);
    else if (e.position.load() >= static_cast<double>(length) - 1)
      e.position = 0.0;
    e.playing = true;
    return;
  }
  // No audio: the metronome preview.
  if (e.click_preview) {
    e.click_preview = false;
  } else if (app.metronome) {
    e.click_preview = true;
  } else {
    set_status(app, "Turn on the metronome to preview its tempo");
  }
}

void stop_transport(AppState& app) {
  EngineShared& e = app.shared();
  if (app.punch_in) {
    finish_punch_in(app, true);
    return;
  }
  const auto r = selection_range(app);
  const double x = r ? static_cast<double>(r->start) : 0.0;
  if (e.click_preview.exchange(false)) return;
  if (e.playing && output_missing(app.engine)) {
    stop_without_callback(e);
    e.position = x;
    return;
  }
  if (e.playing) {
    if (e.stopping) {
      e.stop_return_position = 0.0;
      app.selection.reset();
      app.selected_item.reset();
    } else {
      e.stop_return_position = x;
    }
    e.return_after_stop = true;
    e.stopping = true;
    return;
  }
  if (std::abs(e.position.load() - x) < 1) {
    app.selection.reset();
    app.selected_item.reset();
    e.position = 0.0;
  } else {
    e.position = x;
  }
}

void select_loop(AppState& app, uint64_t i) {
  EngineShared& e = app.shared();
  const auto& loops = app.doc->loops;
  if (i >= loops.size()) {
    set_status_owned(app, "There is no loop " + std::to_string(i + 1));
    return;
  }
  if (e.playing && app.loop_on && !app.selection) {
    app.pending_loop = i;
    e.next_loop_start = loops[i].start;
    e.next_loop_end = loops[i].end;
    e.next_loop_taken = false;
    e.next_loop_pending = true;
    set_status_owned(app, "Loop " + std::to_string(i + 1) + " next");
    return;
  }
  app.current_loop = i;
  set_status_owned(app, "Loop " + std::to_string(i + 1) + " selected");
}

void step_loop(AppState& app, int d) {
  const uint64_t n = app.doc->loops.size();
  if (n == 0) {
    set_status(app, "Add a loop first (select a range, then Alt+L)");
    return;
  }
  const uint64_t base = app.pending_loop ? *app.pending_loop : std::min(app.current_loop, n - 1);
  if (d < 0 ? base > 0 : base + 1 < n) {
    select_loop(app, d < 0 ? base - 1 : base + 1);
    return;
  }
  set_status(app, d < 0 ? "No previous loop" : "No next loop");
}

}  // namespace korvane
