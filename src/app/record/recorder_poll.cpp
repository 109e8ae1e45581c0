#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/buffer_pool.h"
#include "app/commands/capture_rule.h"
#include "app/record/recorder.h"
#include "app/commands/take_commands.h"
#include "doc/buffer_ops.h"
#include "doc/fresh_audio.h"
#include "doc/numeric.h"
#include "doc/stream_resampler.h"

namespace korvane {

namespace {

using namespace std::chrono_literals;

constexpr size_t kMeterPoints = 160;

// The largest absolute sample, NaN skipped; 0 for an empty block.
float block_peak(const RecordedBlock& block) {
  float peak = 0.0f;
  for (float x : block) {
    const float a = std::fabs(x);
    if (a > peak) peak = a;  // false for NaN
  }
  return peak;
}

// A float product truncated into frames: negative gives 0, past the range
// the largest count.
uint64_t saturating_frames(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

void feed_compact_meter(AppState& app, const RecordedBlock& block, float peak, uint64_t channels, uint32_t rate) {
  const uint64_t due = std::max<uint64_t>(1, saturating_frames(static_cast<float>(rate) * 0.06f));
  app.meter_peak = std::max(app.meter_peak, peak);
  app.meter_frames += block.size() / channels;
  if (app.meter_frames < due) return;
  app.meter_history.push_back(app.meter_peak);
  while (app.meter_history.size() > kMeterPoints) app.meter_history.pop_front();
  app.meter_peak = 0.0f;
  app.meter_frames = 0;
}

// Appends a block and keeps the lowest position written.
void append(AppState& app, const RecordedBlock& block, uint64_t channels, uint64_t& first_changed) {
  first_changed = std::min(first_changed, append_recorded_block(app, block.data(), block.size(), channels));
}

void fire_trigger(AppState& app, const RecordedBlock& block, uint64_t channels, uint64_t& first_changed) {
  app.triggered = true;
  PreRollQueue queued = drain_preroll_blocks(app);
  app.preroll_frames = 0;
  for (const RecordedBlock& b : queued) append(app, b, channels, first_changed);
  append(app, block, channels, first_changed);
}

// The block stays where it is held: what waits for the trigger is a copy,
// so that a write taken back still has the block to write again.
void apply_record_mode(AppState& app, const RecordedBlock& block, float peak, uint64_t channels, uint32_t rate,
                       uint64_t& first_changed) {
  const bool loud = app.rec_threshold <= peak;
  const uint64_t frames = block.size() / channels;
  switch (app.rec_mode) {
    case RecStartMode::Now:
      append(app, block, channels, first_changed);
      break;
    case RecStartMode::OnInput:
      if (app.triggered)
        append(app, block, channels, first_changed);
      else if (loud)
        fire_trigger(app, block, channels, first_changed);
      else
        queue_preroll_block(app, RecordedBlock(block), frames, rate);
      break;
    case RecStartMode::Input:
      if (loud && app.triggered) {
        app.hang_frames = 0;
        append(app, block, channels, first_changed);
      } else if (loud) {
        fire_trigger(app, block, channels, first_changed);
        app.hang_frames = 0;
      } else if (app.triggered) {
        app.hang_frames += frames;
        append(app, block, channels, first_changed);
        // The quiet block that crossed the limit is still kept.
        if (app.hang_frames > rate / 2) app.triggered = false;
      } else {
        queue_preroll_block(app, RecordedBlock(block), frames, rate);
      }
      break;
  }
}

double seconds_of(uint64_t frames, uint32_t rate) {
  return static_cast<double>(frames) / static_cast<double>(std::max<uint32_t>(rate, 1));
}

// Input lost in this frame's blocks, and errors of the streams, go on the
// status line; the audio already recorded stays.
void report_losses(AppState& app, uint64_t lost_frames, uint32_t rate) {
  if (lost_frames > 0) tell_capture_news(app, lost_input_status(lost_frames, rate, !app.triggered, loss_cause(app)));
  if (auto err = app.shared().stream_error.take()) {
    // The error is a sentence of its own; the clause follows without its full stop.
    std::string text = std::move(*err);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    tell_capture_news(app, "Audio error while recording: " + text + "; what was recorded so far is kept");
  }
}

// `frames` frames of input (at the input's rate) were lost before the next
// block: once the recording has begun they are kept as silence of their
// length, so that what follows keeps its time. Before a trigger there is no
// recording to keep time in; the pre-roll queued before the gap no longer
// leads into what follows, so it goes.
void keep_lost_input(AppState& app, uint64_t frames, uint64_t channels, uint32_t rate, uint64_t& first_changed) {
  if (frames == 0) return;
  if (!app.triggered) {
    app.preroll.clear();
    app.preroll_frames = 0;
    return;
  }
  app.record_lost_frames += frames;
  // In steps, so that a long stall needs no buffer of its whole length.
  constexpr uint64_t kStep = 16384;
  const std::vector<float> silence(std::min(frames, kStep) * channels, 0.0f);
  for (uint64_t done = 0; done < frames; done += kStep) {
    const uint64_t n = std::min(kStep, frames - done);
    first_changed = std::min(first_changed, append_recorded_block(app, silence.data(), n * channels, channels));
  }
  // Silence is quiet input: it counts towards the hang of the Input mode.
  if (app.rec_mode == RecStartMode::Input) {
    app.hang_frames += frames;
    if (app.hang_frames > rate / 2) app.triggered = false;
  }
}

bool has_unbroken_end(const AppState& app) { return app.doc->length() == app.record_write_pos; }

void line_up_with_linked_window(AppState& app, uint64_t& first_changed) {
  if (!app.pending_trim) return;
  const double capture = app.shared().capture_at.load();
  if (!(capture > 0.0)) return;
  const double t = *app.pending_trim;
  // A reply that is not a time, or far from our own clock, lines nothing up.
  if (!std::isfinite(t) || std::fabs(t - capture) > kMaxLinkedOffsetSeconds || app.rec_mode != RecStartMode::Now ||
      !has_unbroken_end(app)) {
    app.pending_trim.reset();
    return;
  }
  const uint64_t start = app.append_start.value_or(0);
  const int64_t n = round_to_i64(static_cast<double>(app.doc->rate) * (t - capture));
  const uint64_t length = app.doc->length();
  if (n > 0 && length < start + static_cast<uint64_t>(n)) return;  // waits for more audio
  shift_recording_start(app, start, n);
  app.pending_trim.reset();
  first_changed = std::min(first_changed, start);
  set_status_owned(app, fmt::format("Lined up with the linked window ({:+.1f} ms)", (t - capture) * 1000.0));
}

void trim_for_latency_and_click(AppState& app, uint64_t& first_changed) {
  if (app.start_trimmed) return;
  const bool audible = app.metronome || !play_along_docs(app).empty();
  if (app.rec_mode != RecStartMode::Now || app.linked_playback || !audible) {
    app.start_trimmed = true;
    return;
  }
  const EngineShared& e = app.shared();
  const double capture = e.capture_at.load(), origin = e.click_origin_at.load();
  if (!(capture > 0.0) || !(origin > 0.0)) return;
  if (!has_unbroken_end(app)) {
    app.start_trimmed = true;
    return;
  }
  const uint64_t start = app.append_start.value_or(0);
  const uint64_t length = app.doc->length();
  const int64_t n = round_to_i64((static_cast<double>(app.latency_ms) / 1000.0 + origin - capture) *
                                 static_cast<double>(app.doc->rate));
  if (n >= 1 && length < start + static_cast<uint64_t>(n)) return;  // waits for more audio
  shift_recording_start(app, start, n);
  app.start_trimmed = true;
  first_changed = std::min(first_changed, start);
}

}  // namespace

std::optional<uint64_t> recording_limit_frames(const RecDurationLimit& limit, uint32_t rate, uint64_t channels) {
  switch (limit.kind) {
    case RecDurationLimit::Kind::Indefinite: return std::nullopt;
    case RecDurationLimit::Kind::Minutes: {
      const uint64_t m = saturating_frames(static_cast<float>(rate) * (limit.value * 60.0f));
      // A limit of nothing would record nothing: taken as no limit.
      return m == 0 ? std::nullopt : std::optional<uint64_t>(m);
    }
    case RecDurationLimit::Kind::Megabytes: {
      const uint64_t m =
          saturating_frames(limit.value * 1024.0f * 1024.0f / (static_cast<float>(channels) * 4.0f));
      return m == 0 ? std::nullopt : std::optional<uint64_t>(m);
    }
  }
  return std::nullopt;
}

void queue_preroll_block(AppState& app, RecordedBlock block, uint64_t frames, uint32_t input_rate) {
  app.preroll.push_back(std::move(block));
  app.preroll_frames += frames;
  const uint64_t channels = std::max<uint64_t>(app.engine.input_channels_used, 1);
  while (app.preroll_frames > input_rate / 2 && app.preroll.size() >= 2) {
    app.preroll_frames -= std::min<uint64_t>(app.preroll_frames, app.preroll.front().size() / channels);
    app.preroll.pop_front();
  }
}

PreRollQueue drain_preroll_blocks(AppState& app) {
  PreRollQueue out;
  out.swap(app.preroll);
  return out;
}

namespace {

// Brings built channels from the input rate to the document's. One
// resampler runs through the whole recording, so that the read position
// carries on from block to block; it is made again when the rates change.
StreamResampler* recording_resampler(AppState& app, uint32_t doc_rate, size_t channels) {
  if (doc_rate == app.engine.input_rate) {
    app.record_resampler.reset();
    return nullptr;
  }
  const double ratio = static_cast<double>(doc_rate) / static_cast<double>(std::max<uint32_t>(app.engine.input_rate, 1));
  if (!app.record_resampler || app.record_resampler->ratio() != ratio || app.record_resampler->channels() != channels)
    app.record_resampler.emplace(ratio, channels);
  return &*app.record_resampler;
}

// Writes built channels (the document's rate) after the recording so far, or
// into the ring of the duration limit. Returns the lowest position written.
uint64_t write_recorded(AppState& app, SampleDoc& doc, const ChannelBuffers& built) {
  const uint64_t d = doc.channels.size();
  const std::optional<uint64_t> limit = app.record_limit;
  const size_t count = std::min<size_t>(d, built.size());
  if (!limit) {
    // A channel left shorter than channel 0 changes from its own end.
    uint64_t first = doc.length();
    for (size_t i = 0; i < count; ++i) {
      if (built[i].empty()) continue;
      first = std::min<uint64_t>(first, doc.channels[i].size());
      // Grows in place into its spare room: the channel is the document's own.
      // Without the room it moves to twice its memory, mapped in and copied
      // on the pool.
      std::vector<float>& ch = doc.channels.write(i);
      if (ch.capacity() - ch.size() < built[i].size())
        move_to_room(ch, std::max(2 * ch.capacity(), ch.size() + built[i].size()), app.pool.get());
      ch.insert(ch.end(), built[i].begin(), built[i].end());
    }
    app.record_write_pos = doc.length();
    return first;
  }
  const uint64_t first = app.record_write_pos;
  // A ring of M frames after the audio the recording was appended to, so
  // that it never overwrites the earlier sample.
  const uint64_t base = app.append_start.value_or(0);
  const uint64_t end = base > UINT64_MAX - *limit ? UINT64_MAX : base + *limit;
  uint64_t lowest = first;
  const uint64_t n = count == 0 ? 0 : built[0].size();
  uint64_t pos = app.record_write_pos;
  std::vector<std::vector<float>*> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = &doc.channels.write(i);
  for (uint64_t k = 0; k < n; ++k) {
    for (size_t i = 0; i < count; ++i) {
      std::vector<float>& ch = *out[i];
      const float v = k < built[i].size() ? built[i][k] : 0.0f;
      if (pos < ch.size())
        ch[pos] = v;
      else
        ch.push_back(v);
    }
    lowest = std::min(lowest, pos);
    if (++pos >= end) pos = base;
  }
  app.record_write_pos = pos;
  return lowest;
}

// What writing recorded input changes, noted before a write so that one
// that runs out of memory can be taken back, to be tried again with the
// same blocks: the channels only grow (samples a ring overwrote get the same
// values again on the next try), and the recorder's own state is small.
class RecordingMark {
 public:
  // Allocates, before anything is written.
  explicit RecordingMark(const AppState& app)
      : write_pos_(app.record_write_pos),
        lost_frames_(app.record_lost_frames),
        hang_frames_(app.hang_frames),
        preroll_frames_(app.preroll_frames),
        triggered_(app.triggered),
        resampler_(app.record_resampler) {
    lengths_.reserve(app.doc->channels.size());
    for (const auto& ch : app.doc->channels) lengths_.push_back(ch.size());
    // Only a recording that waits for its trigger changes the blocks
    // queued before it.
    if (app.rec_mode != RecStartMode::Now) preroll_ = app.preroll;
  }

  // Allocates nothing: a grown channel is the document's own already.
  void roll_back(AppState& app) {
    SampleDoc& doc = *app.doc;
    for (size_t c = 0; c < std::min(lengths_.size(), doc.channels.size()); ++c)
      if (doc.channels[c].size() > lengths_[c]) doc.channels.write(c).resize(lengths_[c]);
    app.record_write_pos = write_pos_;
    app.record_lost_frames = lost_frames_;
    app.hang_frames = hang_frames_;
    app.preroll_frames = preroll_frames_;
    app.triggered = triggered_;
    app.record_resampler = std::move(resampler_);
    if (preroll_) app.preroll = std::move(*preroll_);
  }

 private:
  std::vector<uint64_t> lengths_;
  uint64_t write_pos_, lost_frames_, hang_frames_, preroll_frames_;
  bool triggered_;
  std::optional<StreamResampler> resampler_;
  std::optional<PreRollQueue> preroll_;
};

// Runs `write`, which adds recorded input to the document: all of it, or
// (memory ran out) none of it.
template <class Write>
void write_or_take_back(AppState& app, Write&& write) {
  RecordingMark mark(app);
  try {
    write();
  } catch (...) {
    mark.roll_back(app);
    throw;
  }
}

}  // namespace

void stamp_recorded_audio(AppState& app, SampleDoc& doc, uint64_t generation, uint64_t first, uint64_t end) {
  stamp_audio_change_keeping_marks(doc);
  note_audio_change(app.peak_cache.change, generation, doc.audio_generation, first, end);
  if (app.mono_mix_cache.samples)
    note_audio_change(app.mono_mix_cache.change, generation, doc.audio_generation, first, end);
}

uint64_t append_recorded_block(AppState& app, const float* block, size_t len, uint64_t a) {
  a = std::max<uint64_t>(a, 1);
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  const uint64_t d = doc.channels.size();

  ChannelBuffers built;
  const uint64_t frames = (len + a - 1) / a;
  if (app.record_mono) {
    std::vector<float> mono(frames, 0.0f);
    for (uint64_t k = 0; k < frames; ++k) {
      float sum = 0.0f;
      for (uint64_t j = k * a; j < std::min<uint64_t>(len, (k + 1) * a); ++j) sum += block[j];
      mono[k] = sum / static_cast<float>(a);
    }
    built.assign(d, mono);
  } else {
    built.resize(d);
    for (uint64_t i = 0; i < d; ++i) {
      const uint64_t src = std::min(i, a - 1);
      std::vector<float>& ch = built.write(i);
      ch.reserve(frames);
      for (uint64_t j = src; j < len; j += a) ch.push_back(block[j]);
    }
  }
  if (StreamResampler* r = recording_resampler(app, doc.rate, d)) {
    ChannelBuffers resampled(d);
    r->push(built, resampled);
    return write_recorded(app, doc, resampled);
  }
  return write_recorded(app, doc, built);
}

void shift_recording_start(AppState& app, uint64_t position, int64_t n) {
  if (n == 0) return;
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  if (n > 0) {
    const uint64_t count = static_cast<uint64_t>(n);
    for (size_t c = 0; c < doc.channels.size(); ++c) {
      if (position >= doc.channels[c].size()) continue;
      std::vector<float>& ch = doc.channels.write(c);
      const uint64_t take = std::min<uint64_t>(count, ch.size() - position);
      ch.erase(ch.begin() + static_cast<ptrdiff_t>(position), ch.begin() + static_cast<ptrdiff_t>(position + take));
    }
    for (Marker& m : doc.markers)
      if (m.pos >= position) m.pos = m.pos - position >= count ? m.pos - count : position;
  } else {
    const uint64_t count = static_cast<uint64_t>(-(n + 1)) + 1;  // -n without overflow
    // Room in every channel first, so that running out of memory leaves
    // none of them shifted: a channel without it moves to fresh memory,
    // mapped in and copied on the pool, not grown on this thread.
    for (size_t c = 0; c < doc.channels.size(); ++c) {
      std::vector<float>& ch = doc.channels.write(c);
      if (count > ch.max_size() - ch.size()) throw std::length_error("recording start");
      move_to_room(ch, ch.size() + count, app.pool.get());
    }
    for (size_t c = 0; c < doc.channels.size(); ++c) {
      std::vector<float>& ch = doc.channels.write(c);
      const uint64_t at = std::min<uint64_t>(position, ch.size());
      ch.insert(ch.begin() + static_cast<ptrdiff_t>(at), count, 0.0f);
    }
    for (Marker& m : doc.markers)
      if (m.pos >= position) m.pos = m.pos > UINT64_MAX - count ? UINT64_MAX : m.pos + count;
  }
  note_marks_edit(doc);  // the audio is stamped with the frame's other changes
  app.record_write_pos = doc.length();
}

LossCause loss_cause(AppState& app) {
  const auto& channel = app.engine.block_receiver.channel;
  const uint64_t dropped = channel ? channel->no_room_samples() : app.record_dropped_seen;
  return dropped != std::exchange(app.record_dropped_seen, dropped) ? LossCause::WindowBehind : LossCause::AudioSystem;
}

std::string lost_input_status(uint64_t frames, uint32_t rate, bool waiting, LossCause cause) {
  const char* why = cause == LossCause::WindowBehind ? "the window fell behind" : "the audio system did not deliver it";
  if (waiting)
    return fmt::format("{:.2f} s of input was lost while waiting for the trigger ({})", seconds_of(frames, rate), why);
  return fmt::format("{:.2f} s of input was lost while recording ({}); the rest of the recording is kept",
                     seconds_of(frames, rate), why);
}

std::string lost_input_note(uint64_t frames, uint32_t rate) {
  if (frames == 0) return {};
  return fmt::format("; {:.2f} s of input was lost and kept as silence", seconds_of(frames, rate));
}

namespace {

// Takes every block waiting in the channel into the recorder's hold, room
// made before each is taken: a block taken and then not kept would be lost.
// The compact meter shows each as it arrives. Returns the input frames lost
// before them.
uint64_t take_waiting_blocks(AppState& app, uint64_t channels, uint32_t rate) {
  RecordedBlockChannel& channel = *app.engine.block_receiver.channel;
  std::vector<ReceivedBlock>& held = app.unwritten_blocks;
  uint64_t lost_frames = 0;
  while (channel.next_block_samples()) {
    if (held.size() == held.capacity()) held.reserve(std::max<size_t>(16, 2 * held.capacity()));
    auto block = channel.try_recv();
    if (!block) break;
    held.push_back(std::move(*block));
    const ReceivedBlock& b = held.back();
    lost_frames += b.lost_before / channels;
    if (app.compact && !b.samples.empty()) feed_compact_meter(app, b.samples, block_peak(b.samples), channels, rate);
  }
  return lost_frames;
}

// Writes the held blocks, oldest first.
void write_held_blocks(AppState& app, uint64_t channels, uint32_t rate, uint64_t& first_changed) {
  for (const ReceivedBlock& block : app.unwritten_blocks) {
    keep_lost_input(app, block.lost_before / channels, channels, rate, first_changed);
    if (block.samples.empty()) continue;
    apply_record_mode(app, block.samples, block_peak(block.samples), channels, rate, first_changed);
  }
}

// Writes what the recording's resampler still holds (input at another rate
// than the document's), once the last block is in.
void write_resampled_tail(AppState& app, uint64_t& first_changed) {
  if (!app.record_resampler) return;
  ChannelBuffers tail(app.record_resampler->channels());
  app.record_resampler->finish(tail);
  if (tail.empty() || tail[0].empty()) return;
  first_changed =
      std::min(first_changed, write_recorded(app, make_doc_unique_reusing(app.doc, app.spare_buffers), tail));
}

// Moves the recorded input into the document: every block waiting and, at
// the end of capture (`last`), the input lost after the last block (kept as
// silence) and the resampler's tail. The writing happens all at once or,
// when memory runs out, not at all: the blocks taken stay held, the loss
// and the tail where they were, for the next try.
void write_recorded_input(AppState& app, bool last) {
  const uint64_t channels = std::max<uint64_t>(app.engine.input_channels_used, 1);
  const uint32_t rate = app.engine.input_rate;
  RecordedBlockChannel& channel = *app.engine.block_receiver.channel;

  report_losses(app, take_waiting_blocks(app, channels, rate), rate);

  if (app.link_notice_at && (!app.unwritten_blocks.empty() || app.clock->now() - *app.link_notice_at > 1s)) {
    app.link_notice_at.reset();
    if (app.linked_playback) send_play_to_linked_window(app);
  }

  const uint64_t generation = app.doc->audio_generation;
  const uint64_t length = app.doc->length();
  // Stop's own status tells of the input lost at the end.
  const uint64_t lost_tail = last ? channel.lost_tail() : 0;
  uint64_t first_changed = length;
  if (!app.unwritten_blocks.empty() || lost_tail > 0 || (last && app.record_resampler)) {
    write_or_take_back(app, [&] {
      write_held_blocks(app, channels, rate, first_changed);
      keep_lost_input(app, lost_tail / channels, channels, rate, first_changed);
      if (last) write_resampled_tail(app, first_changed);
    });
  }
  app.unwritten_blocks.clear();
  if (last) {
    channel.take_lost_tail();
    app.record_resampler.reset();
  }

  // A frame that brought no audio leaves the document, and every cache of
  // its samples, as it was.
  const auto stamp = [&] {
    if (first_changed >= length && app.doc->length() == length) return;
    stamp_recorded_audio(app, make_doc_unique_reusing(app.doc, app.spare_buffers), generation, first_changed);
  };
  // What is written is stamped also when lining it up fails.
  try {
    line_up_with_linked_window(app, first_changed);
    trim_for_latency_and_click(app, first_changed);
  } catch (...) {
    stamp();
    throw;
  }
  stamp();
}

}  // namespace

void poll_recorder(AppState& app) {
  if (app.recording) write_recorded_input(app, false);
}

void make_room_for_recorded_input(AppState& app) {
  // A ring of the duration limit does not grow.
  if (!app.recording || app.record_limit || app.unwritten_blocks.empty()) return;
  const uint64_t channels = std::max<uint64_t>(app.engine.input_channels_used, 1);
  uint64_t samples = app.engine.block_receiver.channel->sample_room();
  for (const ReceivedBlock& b : app.unwritten_blocks) samples += b.samples.size() + b.lost_before;
  const uint32_t input_rate = std::max<uint32_t>(app.engine.input_rate, 1);
  const double ratio = std::max(1.0, static_cast<double>(app.doc->rate) / input_rate);
  const uint64_t frames = static_cast<uint64_t>(std::ceil(static_cast<double>(samples / channels) * ratio)) +
                          std::max<uint32_t>(app.doc->rate, input_rate);
  SampleDoc& doc = make_doc_unique_reusing(app.doc, app.spare_buffers);
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    const std::vector<float>& ch = doc.channels[c];
    if (frames > ch.max_size() - ch.size()) throw std::length_error("recording");
    if (ch.capacity() < ch.size() + frames) move_to_room(doc.channels.write(c), ch.size() + frames, app.pool.get());
  }
}

void finish_recorded_input(AppState& app) {
  if (app.recording)
    write_recorded_input(app, true);
  else
    app.engine.block_receiver.channel->take_lost_tail();
}

}  // namespace korvane
