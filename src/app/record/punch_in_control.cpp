#include "app/record/punch_in_control.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/buffer_pool.h"
#include "app/commands/capture_rule.h"
#include "app/commands/failure_boundary.h"
#include "app/record/recorder.h"
#include "app/transport.h"
#include "app/undo.h"
#include "app/window_tempo.h"
#include "doc/buffer_ops.h"
#include "doc/fresh_audio.h"
#include "doc/numeric.h"
#include "engine/audio_devices.h"

namespace korvane {

namespace {

using namespace std::chrono_literals;

// Where playback ends after the punch range.
uint64_t postroll_end(const AppState& app, uint64_t punch_end) {
  const double v = app.postroll_same ? app.preroll_value : app.postroll_value;
  const RollUnit unit = app.postroll_same ? app.preroll_unit : app.postroll_unit;
  if (!(v > 0)) return punch_end;
  const double end = static_cast<double>(punch_end);
  double at = end;
  if (unit == RollUnit::Seconds) {
    at = v * static_cast<double>(app.doc->rate) + end;
  } else if (unit == RollUnit::Samples) {
    at = v + end;
  } else {
    const TempoMap map = current_tempo_map(app);
    const double beats = unit == RollUnit::Beats ? v : v * beats_per_bar_at(map.segments, end);
    at = beat_to_sample(map, std::ceil(sample_to_beat(map, end) + beats - 1e-9));
  }
  return std::max(punch_end, round_to_u64(at));
}

// Value of recorded frame j for document channel i.
float recorded_value(const AppState& app, const PunchInSession& p, int64_t j, size_t i, uint64_t frames) {
  if (j < 0 || frames == 0) return 0.0f;
  const uint64_t f = std::min<uint64_t>(static_cast<uint64_t>(j), frames - 1);
  const float* frame = p.samples.data() + f * p.channels;
  if (app.record_mono) {
    float sum = 0.0f;
    for (uint64_t c = 0; c < p.channels; ++c) sum += frame[c];
    return sum / static_cast<float>(p.channels);
  }
  return frame[std::min<uint64_t>(i, p.channels - 1)];
}

// Room in the take for n more samples, made before anything is taken from
// the channel: a block taken and then not kept would be lost. It grows as a
// vector grows, so that a long punch-in is not copied at every block, and
// moves into fresh memory mapped in and copied on the pool.
void make_room(PunchInSession& p, uint64_t n, ThreadPool* pool) {
  const uint64_t need = p.samples.size() + n;
  if (need > p.samples.capacity()) move_to_room(p.samples, std::max<uint64_t>(need, 2 * p.samples.capacity()), pool);
}

// Input lost on the way, kept in the take as silence of its length so that
// what follows is spliced where it was heard.
void keep_lost_frames(PunchInSession& p, uint64_t frames) {
  p.samples.insert(p.samples.end(), frames * p.channels, 0.0f);
  p.lost_frames += frames;
}

// Every block waiting in the channel into the take, each loss before one
// as silence; returns the frames lost. Memory running out leaves the blocks
// not yet kept in the channel.
uint64_t take_waiting_blocks(AppState& app, PunchInSession& p) {
  RecordedBlockChannel& channel = *app.engine.block_receiver.channel;
  uint64_t lost_frames = 0;
  while (const auto next = channel.next_block_samples()) {
    make_room(p, *next, app.pool.get());
    auto block = channel.try_recv();
    if (!block) break;
    const uint64_t lost = block->lost_before / p.channels;
    keep_lost_frames(p, lost);
    p.samples.insert(p.samples.end(), block->samples.begin(), block->samples.end());
    lost_frames += lost;
  }
  return lost_frames;
}

// A punch-in that spliced all of its selection says so: one stopped short
// of it (a Stop, a stall the take could not catch up) is told apart.
std::string reached_end_note(const PunchInSession& p) {
  return !p.open_end && p.spliced_to >= p.punch_end ? "; it reached the end of the selection" : "";
}

void end_with_status(AppState& app, const char* status) {
  finish_punch_in(app, false);
  set_status(app, status);
}

// Stretches the punched-in audio [start, end) by `factor`, every channel
// alike. The stretched part and every channel's room are made first, so
// running out of memory leaves the audio as it was.
void stretch_punched_audio(AppState& app, uint64_t start, uint64_t end, double factor) {
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  const uint64_t to = std::min(doc.length(), end);
  ChannelBuffers part = copy_audio_range(doc.channels, start, to);
  for (size_t c = 0; c < part.size(); ++c) part.set(c, resample_linear(part[c], factor));
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    std::vector<float>& ch = doc.channels.write(c);
    const uint64_t cut = std::min<uint64_t>(to, ch.size()) - std::min<uint64_t>(start, ch.size());
    move_to_room(ch, ch.size() - cut + part[c < part.size() ? c : 0].size(), app.pool.get());
  }
  delete_audio_range(doc, start, to, false);
  insert_audio_at(doc, start, part, false);
}

}  // namespace

uint64_t punch_heard_position(const AppState& app) {
  if (!app.punch_in) return 0;
  const PunchInSession& p = *app.punch_in;
  const EngineShared& e = *app.engine.shared;
  const double capture = e.capture_at.load(), heard = e.play_heard_at.load();
  if (!(capture > 0.0) || !(heard > 0.0) || e.play_start_count.load() == p.play_start_count) return 0;
  const double frames = static_cast<double>(p.samples.size() / p.channels);
  const double at = static_cast<double>(app.doc->rate) *
                        (frames / static_cast<double>(std::max<uint32_t>(p.input_rate, 1)) + capture - heard) +
                    p.play_from;
  return trunc_to_u64(std::max(0.0, at));
}

void start_punch_in(AppState& app) {
  if (app.punch_in) {
    finish_punch_in(app, true);
    return;
  }
  if (app.recording) return;
  EngineShared& e = app.shared();
  const uint64_t length = app.doc->length();
  bool count_in = false;
  uint64_t start = 0, end = 0;
  if (length > 0 && app.selection && app.selection->end > app.selection->start) {
    start = app.selection->start;
    end = app.selection->end;
  } else if (length > 0 && e.position.load() < 1.0) {
    count_in = true;
    end = length;
  } else {
    set_status(app, "Select the part of the sample to re-record first, then press Punch in");
    return;
  }
  if (refused_without_output(app)) return;
  e.playing = false;
  e.click_preview = false;
  if (auto err = open_input_stream(app.engine, app.input_device, true)) {
    show_error(app, "Cannot start recording: " + *err);
    return;
  }
  app.record_stretch = app.next_record_stretch;
  app.next_record_stretch.reset();

  double play_from = 0.0;
  if (count_in) {
    const TempoMap map = current_tempo_map(app);
    const double b0 = std::ceil(sample_to_beat(map, 0.0));
    const double bar = static_cast<double>(beats_per_bar_at(map.segments, 0.0));
    play_from = std::min(beat_to_sample(map, b0 - bar), 0.0);
  } else {
    play_from = static_cast<double>(preroll_start_position(app, start));
  }
  e.tape_ramp = false;
  e.loop_on = false;
  e.play_speed = 1.0f;
  e.count_in = count_in;
  e.loop_start = trunc_to_u64(play_from);
  e.play_end = std::min(length, postroll_end(app, end));
  e.position = play_from;
  e.silenced_range[0] = start;
  e.silenced_range[1] = end;

  PunchInSession p;
  p.phase_started = app.clock->now();
  p.play_from = play_from;
  p.punch_start = start;
  p.punch_end = end;
  p.channels = std::max<uint64_t>(1, app.engine.input_channels_used);
  p.spliced_to = start;
  p.input_rate = app.engine.input_rate;
  p.play_start_count = e.play_start_count.load();
  p.open_end = count_in || (app.rec_append && end + app.doc->rate / 100 >= length);
  app.punch_in = std::move(p);
  app.capture_stop_wanted = false;
  app.record_limit = recording_limit_frames(app.rec_duration, app.doc->rate, app.doc->channels.size());

  if (count_in)
    set_status(app, "Counting in, then recording over the sample from the start. Press Stop to finish");
  else if (app.punch_in->open_end)
    set_status(app,
               "Punch in: recording starts at the selection and carries on past the end (Append). Press Stop to "
               "finish");
  else
    set_status(app, "Punch in: playing the pre-roll, recording starts at the selection");
}

void splice_punch_in(AppState& app, uint64_t position) {
  if (!app.punch_in) return;
  PunchInSession& p = *app.punch_in;
  uint64_t end = 0;
  if (p.open_end) {
    end = app.record_limit ? std::min(position, *app.record_limit) : position;
  } else {
    if (app.doc->channels.empty()) return;
    end = std::min({app.doc->length(), p.punch_end, position});
  }
  if (p.spliced_to >= end) return;

  if (p.spliced_to == p.punch_start) {
    push_undo_snapshot(app, "Punch in");
    clear_undo_history(app, app.redo_stack);
  }
  const DocPtr earlier = app.undo_stack.empty() ? nullptr : app.undo_stack.back().doc;

  const EngineShared& e = app.shared();
  const uint32_t doc_rate = std::max<uint32_t>(app.doc->rate, 1);
  const double step = static_cast<double>(p.input_rate) / static_cast<double>(doc_rate);
  double m = (e.play_heard_at.load() - e.capture_at.load()) * static_cast<double>(p.input_rate);
  if (p.input_rate == app.doc->rate) m = std::round(m);
  const uint64_t frames = p.samples.size() / p.channels;
  const uint64_t w = std::max<uint64_t>(1, trunc_to_u64(static_cast<double>(app.doc->rate) * 0.004));
  const double wd = static_cast<double>(w);
  const bool fade_with_earlier = earlier && earlier->channels.size() == app.doc->channels.size();

  const uint64_t generation = app.doc->audio_generation;
  // Silence a short channel is padded with is new audio too.
  uint64_t first = p.spliced_to;
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  for (size_t i = 0; i < doc.channels.size(); ++i) {
    std::vector<float>& ch = doc.channels.write(i);
    first = std::min<uint64_t>(first, ch.size());
    if (ch.size() < end) ch.resize(end, 0.0f);
    const std::vector<float>* old = fade_with_earlier ? &earlier->channels[i] : nullptr;
    for (uint64_t k = p.spliced_to; k < end; ++k) {
      const double x = step * (static_cast<double>(k) - p.play_from) + m;
      const double f = std::floor(x);
      const int64_t fi = trunc_to_i64(f);
      const float a0 = recorded_value(app, p, fi, i, frames);
      const float a1 = recorded_value(app, p, fi == INT64_MAX ? fi : fi + 1, i, frames);
      float v = static_cast<float>(a0 + (a1 - a0) * (x - f));
      const double from_start = static_cast<double>(k - p.punch_start) / wd;
      const double g = p.open_end ? std::min(from_start, 1.0)
                                  : std::min({from_start, static_cast<double>(p.punch_end - k) / wd, 1.0});
      if (g < 1.0 && old && k < old->size())
        v = static_cast<float>((1.0 - g) * (*old)[k] + g * v);
      ch[k] = v;
    }
  }
  // Only [first, end) changed: the waveform's summaries and the mono mix
  // follow it there.
  stamp_recorded_audio(app, doc, generation, first, end);
  app.modified = true;
  p.spliced_to = end;
}

void advance_punch_in(AppState& app) {
  if (!app.punch_in) return;
  PunchInSession& p = *app.punch_in;
  const uint64_t lost_frames = take_waiting_blocks(app, p);
  if (lost_frames > 0) tell_capture_news(app, lost_input_status(lost_frames, p.input_rate, false, loss_cause(app)));
  EngineShared& e = app.shared();
  const Moment now = app.clock->now();
  if (app.engine.input_stream && !app.engine.capture) {
    // Nothing captures any more: a punch-in that went on would splice
    // silence over the selection, unsaid.
    finish_punch_in(app, true);
    set_status_owned(app, "The punch-in ended: the input stopped capturing. " + app.status_text);
    return;
  }
  switch (p.phase) {
    case PunchInSession::WaitingForInput:
      if (!p.samples.empty()) {
        e.playing = true;
        p.phase = PunchInSession::Playing;
        p.phase_started = now;
      } else if (now - p.phase_started > 3s) {
        end_with_status(app, "Punch in could not start: no audio is arriving from the input");
      }
      break;
    case PunchInSession::Playing:
      splice_punch_in(app, punch_heard_position(app));
      if (e.play_start_count.load() == p.play_start_count) {
        if (now - p.phase_started > 3s) end_with_status(app, "Punch in could not start playback");
      } else if (!e.playing.load()) {
        p.phase = p.open_end ? PunchInSession::OpenEnd : PunchInSession::Closing;
        p.phase_started = now;
      }
      break;
    case PunchInSession::Closing:
      splice_punch_in(app, punch_heard_position(app));
      if (punch_heard_position(app) >= p.punch_end || now - p.phase_started > 600ms) finish_punch_in(app, true);
      break;
    case PunchInSession::OpenEnd:
      splice_punch_in(app, punch_heard_position(app));
      break;
  }
}

void finish_punch_in(AppState& app, bool splice) {
  if (!app.punch_in) return;
  // A Stop that cannot end it is tried again each frame (app_update).
  if (splice) app.capture_stop_wanted = true;
  make_room_to_publish(app.shared());
  // Capture ends first: every block captured before the end is then in the
  // channel, and a loss after the last of them is known. With splicing they
  // all go into the take, the loss as silence of its length, before it is
  // written up to where it was heard; a window that fell behind loses
  // nothing of the punch. The input stays open for the meter, the monitor
  // and the next take, but nothing records any more.
  end_input_capture(app.engine);
  RecordedBlockChannel& channel = *app.engine.block_receiver.channel;
  if (splice) {
    try {
      PunchInSession& live = *app.punch_in;
      take_waiting_blocks(app, live);
      make_room(live, channel.lost_tail(), app.pool.get());
      keep_lost_frames(live, channel.take_lost_tail() / live.channels);
      splice_punch_in(app, punch_heard_position(app));
    } catch (...) {
      // No memory to splice the rest: the punch-in goes on capturing (what
      // was not taken stays in the channel) until a Stop can end it.
      resume_input_capture(app.engine);
      throw;
    }
  }
  // Without splicing nothing is kept; with it nothing is left.
  channel.drain();
  const PunchInSession p = std::move(*app.punch_in);
  app.punch_in.reset();
  app.capture_stop_wanted = false;

  EngineShared& e = app.shared();
  e.playing = false;
  e.stopping = false;
  e.silenced_range[0] = 0;
  e.silenced_range[1] = 0;
  e.count_in = false;
  e.position = static_cast<double>(p.punch_start);

  const auto factor = std::exchange(app.record_stretch, std::nullopt);
  const char* missing = nullptr;
  if (factor && splice && p.spliced_to > p.punch_start + 1 &&
      !made_in_memory([&] { stretch_punched_audio(app, p.punch_start, p.spliced_to, *factor); }))
    missing = "stretch it";
  publish_document_to_engine(e, app.doc);

  if (p.punch_start < p.spliced_to) {
    const double seconds = static_cast<double>(p.spliced_to - p.punch_start) /
                           static_cast<double>(std::max<uint32_t>(app.doc->rate, 1));
    set_status_owned(app, (p.open_end ? fmt::format("Recorded {:.2f} s from the start of the selection, past the "
                                                    "end of the sample (undo with Ctrl+Z)",
                                                    seconds)
                                      : fmt::format("Punched in {:.2f} s (undo with Ctrl+Z)", seconds)) +
                              lost_input_note(p.lost_frames, p.input_rate) + reached_end_note(p) +
                              kept_as_recorded_note(missing));
  } else if (splice) {
    set_status(app, "Punch in stopped before the selection, nothing was changed");
  }
}

}  // namespace korvane
