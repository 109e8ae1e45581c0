#pragma once
// The one block of state a window's thread and its audio callbacks share.
// Three slots hold shared references to immutable data behind locks that the
// audio side only tries; everything else is a lock-free atomic. The window
// holds the block through AudioEngine, every stream callback through its own
// reference.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "doc/sample_doc.h"
#include "engine/monitor_queue.h"
#include "engine/retire_list.h"
#include "engine/stream_error_slot.h"
#include "engine/try_guarded.h"
#include "tempo/tempo_map.h"

namespace korvane {

// The documents of the takes that play along, replaced whole by the window.
using PlayAlongList = std::vector<DocPtr>;
using PlayAlongListPtr = std::shared_ptr<const PlayAlongList>;

struct EngineShared {
  EngineShared();
  EngineShared(const EngineShared&) = delete;
  EngineShared& operator=(const EngineShared&) = delete;

  // Lock-guarded slots. The audio side copies the reference under try_with
  // and works on its copy for the rest of the buffer.
  TryGuarded<DocPtr> doc;
  TryGuarded<TempoMapPtr> tempo_map;
  TryGuarded<PlayAlongListPtr> play_along_takes;

  // Scalars.
  std::atomic<double> position{0.0};  // negative during a count-in
  std::atomic<uint64_t> loop_start{0};
  std::atomic<uint64_t> play_end{0};  // 0 or past the length: the document's end
  std::atomic<uint64_t> next_loop_start{0};
  std::atomic<uint64_t> next_loop_end{0};
  std::array<std::atomic<float>, 2> output_peaks{};  // read by exchange with 0
  std::array<std::atomic<float>, 2> input_peaks{};   // read by exchange with 0
  std::array<std::atomic<uint64_t>, 2> silenced_range{};  // [start, end) plays silent
  TryGuarded<MonitorQueue> monitor_frames;
  std::atomic<double> stop_return_position{0.0};
  std::atomic<double> grid_origin{0.0};
  std::atomic<double> record_clock_start{0.0};
  std::atomic<double> play_heard_at{0.0};  // wall-clock seconds
  std::atomic<double> capture_at{0.0};     // wall-clock seconds
  std::atomic<double> output_latency{0.0};
  std::atomic<double> click_origin_at{0.0};
  std::atomic<float> input_gain{1.0f};
  std::atomic<uint32_t> input_rate{44100};
  std::atomic<uint32_t> monitor_prefill{160};
  std::atomic<float> play_speed{1.0f};
  std::atomic<float> varispeed{1.0f};
  std::atomic<float> bpm{120.0f};
  std::atomic<uint32_t> beats_per_bar{4};
  std::atomic<uint32_t> play_start_count{0};
  // When the last buffer of a capture reached us on the audio clock (ns; 0:
  // none yet), and whether the input's server went away during the capture:
  // the next stream's first buffer then counts the time from there to its
  // own, less its own frames, as lost.
  // Hosts without a cycle clock: the instant just past the input delivered,
  // by the stream's frame count.
  std::atomic<uint64_t> capture_called_ns{0};
  std::atomic<bool> capture_resumes{false};
  // The instant Record turned capture on (0: taken): on hosts without a
  // cycle clock the take begins with the first frame captured after it.
  std::atomic<uint64_t> capture_from_ns{0};
  // The latency measured from the input's frames (a bursty host's burst).
  std::atomic<uint64_t> input_latency_ns{0};
  // Hosts without a cycle clock: when the input last brought frames (0: not
  // yet), and the longest pause measured between its buffers (a bursty
  // host's period; 0: not known yet).
  std::atomic<uint64_t> input_data_ns{0};
  std::atomic<uint64_t> input_period_ns{0};
  // Stop's key on those hosts (0: none): frames captured after it are not
  // sent, and once one comes the callback says so, every frame before the
  // key being in.
  std::atomic<uint64_t> capture_until_ns{0};
  std::atomic<bool> capture_until_reached{false};

  // Flags.
  std::atomic<bool> playing{false};
  std::atomic<bool> loop_on{false};
  std::atomic<bool> next_loop_pending{false};
  std::atomic<bool> next_loop_taken{false};
  std::atomic<bool> play_takes_along{false};
  std::atomic<bool> capturing{false};
  std::atomic<bool> metronome{false};
  std::atomic<bool> click_past_end{false};
  std::atomic<bool> count_in{false};
  std::atomic<bool> record_clock{false};
  std::atomic<bool> click_preview{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> tape_ramp{true};
  std::atomic<bool> monitoring{false};
  std::atomic<bool> mono_input{false};
  std::atomic<bool> return_after_stop{false};
  std::atomic<bool> stamp_next_capture{false};
  std::atomic<bool> resync_click{false};

  // Errors of running streams, for the window (besides standard error).
  StreamErrorSlot stream_error;

  // Audio passes running now that may hold references taken from the doc
  // or play-along slots (AudioPass).
  std::atomic<uint32_t> audio_passes{0};

  // Window thread only: the document last published, for the window to
  // look at without taking the slot's lock (every lock the window takes is
  // a chance for a callback's try to find the slot busy and play a buffer of
  // silence). Not an owner: the slot holds it.
  std::weak_ptr<SampleDoc> published_doc;
  // Window thread only: references that left the slots, held until no
  // audio thread holds them any more.
  RetireList<SampleDoc> retired_docs;
  RetireList<const void> retired;  // tempo maps and play-along lists
};

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

std::shared_ptr<EngineShared> make_engine_shared();

// Window side. Each takes its slot's lock blocking, swaps the reference and
// parks the previous one in a retire list, so that its last release happens
// on the window thread. Retired documents nobody holds any more are freed
// there, or moved into `released` when given, for the caller to reuse.
void publish_document_to_engine(EngineShared& shared, DocPtr doc, std::vector<DocPtr>* released = nullptr);
void publish_tempo_map_to_engine(EngineShared& shared, TempoMapPtr map);
void publish_play_along_list_to_engine(EngineShared& shared, PlayAlongListPtr list);
// Room to publish a document without allocating, for an action that must
// not fail once it has begun.
void make_room_to_publish(EngineShared& shared);
// Frees retired references nobody else holds; the window calls it every frame.
void collect_retired(EngineShared& shared, std::vector<DocPtr>* released = nullptr);
size_t retired_count(const EngineShared& shared);
void clear_monitor_frames(EngineShared& shared);
// The window's own view of the slots: the document without touching its
// slot, the tempo map under the lock.
DocPtr engine_document(const EngineShared& shared);
TempoMapPtr engine_tempo_map(EngineShared& shared);

// Audio side: one pass that takes references from the doc and play-along
// slots, held until they are dropped. While none runs, the window knows
// that no audio thread holds a retired document.
class AudioPass {
 public:
  explicit AudioPass(EngineShared& shared) noexcept : shared_(shared) { shared_.audio_passes.fetch_add(1); }
  ~AudioPass() { shared_.audio_passes.fetch_sub(1); }
  AudioPass(const AudioPass&) = delete;
  AudioPass& operator=(const AudioPass&) = delete;

 private:
  EngineShared& shared_;
};

// Audio side, inside an AudioPass: one try each; an empty reference when
// the lock is busy.
DocPtr try_take_document(EngineShared& shared) noexcept;
TempoMapPtr try_take_tempo_map(EngineShared& shared) noexcept;
PlayAlongListPtr try_take_play_along(EngineShared& shared) noexcept;

// Peak hand-over: the audio side raises, the window takes (exchange with 0).
void raise_peak(std::atomic<float>& peak, float value) noexcept;
float take_peak(std::atomic<float>& peak) noexcept;

// play_end of 0, or at or past the length, both mean the document's end.
inline uint64_t effective_play_end(uint64_t play_end, uint64_t length) {
  return play_end == 0 || play_end >= length ? length : play_end;
}

}  // namespace korvane
