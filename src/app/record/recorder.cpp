#include "app/record/recorder.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/buffer_pool.h"
#include "app/commands/failure_boundary.h"
#include "app/duties/link_duties.h"
#include "app/record/punch_in_control.h"
#include "app/commands/take_commands.h"
#include "app/transport.h"
#include "app/commands/undo_redo.h"
#include "app/window_tempo.h"
#include "disinterleave/disinterleave.h"
#include "doc/buffer_ops.h"
#include "doc/numeric.h"
#include "engine/audio_devices.h"
#include "takes/shared_markers.h"

namespace korvane {

namespace {

bool holds_audio(const SampleDoc& doc) {
  return std::any_of(doc.channels.begin(), doc.channels.end(), [](const auto& ch) { return !ch.empty(); });
}

// The document a fresh recording goes into: the old title, nothing else.
SampleDoc fresh_recording_doc(const AppState& app, uint32_t rate, uint64_t channels) {
  SampleDoc doc;
  doc.title = app.doc->title;
  doc.rate = rate;
  doc.tempo = 120.0f;
  doc.depth = SampleDepth::Float32;
  doc.channels.assign(channels, {});
  doc.revision = 0;
  return doc;
}

// A ring that wrapped holds its newest audio before its oldest: rotate it
// so the recording reads in the order it was made.
void put_ring_in_time_order(AppState& app) {
  const uint64_t base = app.append_start.value_or(0);
  const uint64_t length = app.doc->length();
  const uint64_t pos = app.record_write_pos;
  if (!(base < pos && pos < length)) return;
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    if (doc.channels[c].size() < length) continue;
    std::vector<float>& ch = doc.channels.write(c);
    std::rotate(ch.begin() + static_cast<ptrdiff_t>(base), ch.begin() + static_cast<ptrdiff_t>(pos),
                ch.begin() + static_cast<ptrdiff_t>(length));
  }
  app.record_write_pos = length;
}

// The recording in the form it is kept in, made whole beside it: woven into
// the audio it was recorded over, then stretched by the factor given for
// it. Without the memory for that form the recording is kept as it was
// recorded, which `missing` tells: the audio is never lost to it.
struct FinishedRecording {
  DocPtr woven;
  std::optional<ChannelBuffers> stretched;
  double factor = 1.0;
  const char* missing = nullptr;

  explicit FinishedRecording(const AppState& app) {
    if (made_in_memory([&] { make(app); })) return;
    missing = app.ghost_doc ? "weave it in" : "stretch it";
    woven.reset();
    stretched.reset();
  }

  // Puts it in the window. Allocates nothing: the document let go of has
  // its room kept (keep_until_done).
  void take_its_place(AppState& app) {
    if (woven) keep_until_done(app, std::exchange(app.doc, std::move(woven)), AfterAction::free);
    if (stretched) {
      SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
      doc.channels.swap(*stretched);
      scale_positions(doc, factor, true);
      stamp_audio_change(doc);
    }
  }

 private:
  void make(const AppState& app) {
    if (app.ghost_doc) {
      if (auto doc = disinterleave(*app.ghost_doc, *app.doc)) woven = std::make_shared<SampleDoc>(std::move(*doc));
    }
    const SampleDoc& doc = woven ? *woven : *app.doc;
    if (!app.record_stretch || doc.length() < 2) return;
    factor = *app.record_stretch;
    stretched.emplace(doc.channels.size());
    for (size_t c = 0; c < doc.channels.size(); ++c) stretched->set(c, resample_linear(doc.channels[c], factor));
  }
};

}  // namespace

void send_play_to_linked_window(AppState& app) {
  send_link_message(app, app.linked_peer_pid, LinkCommand::play(static_cast<uint32_t>(getpid())));
}

void send_stop_to_linked_window(AppState& app) { send_link_message(app, app.linked_peer_pid, LinkCommand::stop()); }

void toggle_recording(AppState& app) {
  if (app.recording)
    stop_recording_at_key(app);
  else
    start_recording(app);
}

void stop_recording_at_key(AppState& app) {
  if (!app.recording) return;
  if (!app.stop_key_ns) {
    const uint64_t key = moment_ns(app.clock->now());
    if (stop_input_at(app.engine, key)) {
      app.stop_key_ns = key;
      return;
    }
  }
  stop_recording(app);
}

void stop_recording_when_due(AppState& app) {
  if (app.stop_key_ns && app.recording && input_stop_due(app.engine, moment_ns(app.clock->now())))
    stop_recording(app);
}

void start_recording(AppState& app) {
  // The take begins at the key, not once the streams are open.
  const uint64_t pressed = audio_clock_now_ns();
  if (app.punch_in) finish_punch_in(app, true);
  if (refused_without_output_device(app)) return;
  stop_transport(app);
  EngineShared& e = app.shared();
  e.playing = false;
  e.click_preview = false;

  if (auto err = open_input_stream(app.engine, app.input_device, true, pressed)) {
    show_error(app, "Cannot start recording: " + *err);
    return;
  }
  const AudioEngine& engine = app.engine;
  const uint64_t channels = app.record_mono ? 1 : std::min<uint64_t>(engine.input_channels_used, 2);
  const uint32_t rate = engine.input_rate;

  const bool weave = app.disinterleave_armed && holds_audio(*app.doc);
  app.disinterleave_armed = false;
  app.record_stretch = app.next_record_stretch;
  app.next_record_stretch.reset();
  const bool append = app.rec_append && holds_audio(*app.doc) && !weave && !app.record_stretch;
  app.ghost_doc = weave ? app.doc : nullptr;

  // A recording over a sample opened from a file is work of its own: it
  // takes neither the file's name nor its place, and Undo brings the file's
  // work back with its audio.
  const bool leaves_file = !append && app.sample_path && !app.project_path && app.takes.empty();
  auto file_work = leaves_file ? std::make_shared<const HeldWork>(held_work_of(app)) : nullptr;
  push_undo_snapshot(app, "Record");
  app.undo_stack.back().work = std::move(file_work);
  clear_undo_history(app, app.redo_stack);
  if (!append) {
    auto fresh = std::make_shared<SampleDoc>(fresh_recording_doc(app, rate, channels));
    if (leaves_file) {
      fresh->title = fmt::format("Recording {:02}", app.current_take);
      app.sample_path.reset();
      ++app.work_serial;
    }
    if (!app.takes.empty()) {
      fresh->markers = rescale_plain_markers(app.shared_markers, app.shared_markers_rate, UINT64_MAX, rate);
      keep_shared_markers_until_done(app);
      app.synced_markers = clone_markers(fresh->markers);
    }
    app.doc = std::move(fresh);
  }
  // Nothing of the document plays while recording.
  publish_document_to_engine(e, std::make_shared<SampleDoc>(new_sample_doc()));

  const uint64_t length = app.doc->length();
  app.record_limit = recording_limit_frames(app.rec_duration, app.doc->rate, app.doc->channels.size());
  app.append_start = append ? std::optional<uint64_t>(length) : std::nullopt;
  app.record_write_pos = length;
  app.record_resampler.reset();
  e.record_clock_start = static_cast<double>(length) / static_cast<double>(std::max<uint32_t>(app.doc->rate, 1));
  e.click_origin_at = 0.0;
  e.resync_click = true;

  app.recording = true;
  app.capture_stop_wanted = false;
  app.stop_key_ns.reset();
  app.meter_history.clear();
  app.meter_peak = 0.0f;
  app.meter_frames = 0;
  app.triggered = app.rec_mode == RecStartMode::Now;
  app.preroll.clear();
  app.unwritten_blocks.clear();
  app.selection.reset();
  app.preroll_frames = 0;
  app.hang_frames = 0;
  app.modified = true;

  adopt_linked_window_tempo(app);
  app.link_notice_at = app.linked_playback ? std::optional<Moment>(app.clock->now()) : std::nullopt;
  app.pending_trim.reset();
  app.start_trimmed = false;
  // Errors from before this recording are not its own (its losses start
  // with the channel, drained when capture turned on).
  app.record_lost_frames = 0;
  e.stream_error.take();
  publish_play_along_takes(app);
}

void stop_recording(AppState& app) {
  // Until this Stop is done, each frame tries it again (app_update), its
  // writing first while capture still runs.
  app.capture_stop_wanted = true;
  make_room_for_recorded_input(app);
  // Room for what ending the recording puts in place, made before anything
  // changes: once its last blocks are written, nothing runs out of memory.
  make_room_to_publish(app.shared());
  if (app.append_start && app.append_as_region) {
    SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
    doc.markers.reserve(doc.markers.size() + 1);
  }
  app.link_notice_at.reset();
  app.pending_trim.reset();
  if (app.linked_playback) send_stop_to_linked_window(app);
  // Capture ends first and the input stays open for the meter and the next
  // recording (under JACK its ports keep the connections the user made);
  // the drain after it takes the last block.
  end_input_capture(app.engine);
  // The time since the input last came, when it was away (its server gone
  // or stopped), ends the take as silence: it lasts as long as Record ran,
  // to Stop's key when it waited for the frames before it.
  if (app.stop_key_ns)
    count_input_away(app.engine, *app.stop_key_ns, true);
  else
    count_input_away(app.engine, moment_ns(app.clock->now()));
  try {
    finish_recorded_input(app);
  } catch (...) {
    // No memory for the last blocks: they stay held, and the recording goes
    // on capturing until a Stop can end it.
    resume_input_capture(app.engine);
    throw;
  }
  put_ring_in_time_order(app);
  FinishedRecording finished(app);

  if (app.saved_rec_append) app.rec_append = *app.saved_rec_append;
  app.saved_rec_append.reset();
  app.recording = false;
  app.capture_stop_wanted = false;
  app.stop_key_ns.reset();
  app.triggered = false;
  app.preroll.clear();
  app.preroll_frames = 0;
  app.ghost_doc = nullptr;
  app.record_stretch.reset();
  const bool woven = finished.woven != nullptr;
  finished.take_its_place(app);
  const std::optional<uint64_t> start = std::exchange(app.append_start, std::nullopt);
  if (start && *start < app.doc->length() && app.append_as_region) {
    SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
    Marker region;
    region.pos = *start;
    region.end = doc.length();
    doc.markers.push_back(std::move(region));
    stamp_marks_change(doc);
  }

  // The ring may have been put in time order above.
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  stamp_audio_change(doc);
  EngineShared& e = app.shared();
  publish_document_to_engine(e, app.doc);
  e.position = 0.0;
  const uint64_t length = doc.length();
  app.view_start = 0;
  app.view_len = std::max<double>(static_cast<double>(length), 16);
  // An appended recording is told by its own length, not the sample's.
  const uint64_t recorded = length - std::min(length, start.value_or(0));
  // The recording has ended: without the memory for the full status it
  // still says so.
  std::string status;
  if (!made_in_memory([&] {
        status = fmt::format("Recorded {:.2f} s", static_cast<double>(recorded) /
                                                      static_cast<double>(std::max<uint32_t>(doc.rate, 1))) +
                 lost_input_note(app.record_lost_frames, app.engine.input_rate) +
                 kept_as_recorded_note(finished.missing);
      }))
    status = "Recorded";
  set_status_owned(app, std::move(status));
  app.disinterleaved_revision = woven ? std::optional<uint64_t>(doc.revision) : std::nullopt;
}

std::string kept_as_recorded_note(const char* missing) {
  return missing ? fmt::format("; not enough memory to {}, kept as recorded", missing) : std::string();
}

void cancel_recording(AppState& app) {
  if (app.punch_in) {
    const bool written = app.punch_in->spliced_to > app.punch_in->punch_start;
    finish_punch_in(app, false);
    if (written && !app.undo_stack.empty() && app.undo_stack.back().label == "Punch in") undo(app);
    set_status(app, "Punch in cancelled, nothing was kept");
    return;
  }
  if (!app.recording) return;
  stop_recording(app);
  if (!app.undo_stack.empty() && app.undo_stack.back().label == "Record") {
    undo(app);
    set_status(app, "Recording cancelled, nothing was kept");
  } else {
    set_status(app, "Recording stopped; it could not be undone automatically, use Undo");
  }
}

}  // namespace korvane
