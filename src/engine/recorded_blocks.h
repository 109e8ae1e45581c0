#pragma once
// Recorded blocks on their way from the input callback to the window. One
// input stream sends at a time (a reopen drops the old stream before the new
// one is built), so the channel is a single-producer, single-consumer pair
// of lock-free rings made up front: samples, and the length of each block
// with the input lost just before it. Sending never waits and never
// allocates; a block that finds no room is dropped rather than growing the
// channel without bound. A loss (a dropped block, or input the audio host
// lost) is held by the sender and carried by the next block that is sent,
// so the window knows where the gap is and keeps its length; a loss that no
// block followed is taken once capture has ended. The
// window makes the channel big enough for tens of seconds of its input when
// it opens the input, which then stays open across recordings; the rings
// are left unwritten until a recording fills them, so an idle input costs
// address space, not memory.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvane {

// One captured buffer, interleaved over the selected channels, gain applied.
using RecordedBlock = std::vector<float>;

// A block as the window receives it.
struct ReceivedBlock {
  RecordedBlock samples;
  uint64_t lost_before = 0;  // samples (over all channels) of input lost just before it
};

class RecordedBlockChannel {
 public:
  // Both capacities are rounded up to powers of two.
  explicit RecordedBlockChannel(size_t sample_room = size_t{1} << 20, size_t block_room = size_t{1} << 12);

  // Producer: a block of exactly n samples, pushed one by one, then ended.
  // begin_block is false (and the block dropped) when there is no room.
  bool begin_block(size_t n) noexcept;
  void push(float x) noexcept { samples_[(write_ + written_++) & sample_mask_] = x; }
  void end_block() noexcept;
  // Producer: ends the block but holds it back, for a host that tells the
  // loss before a buffer only some buffers later. Held blocks go to the
  // window oldest first, each with the loss the host then tells added to
  // it; release_all_held sends the rest as they are, by the producer or by
  // the window once no callback runs (capture ended, stream closed).
  void end_block_held() noexcept;
  size_t held_blocks() const noexcept { return held_.load(std::memory_order_acquire); }
  void note_lost_before_held(size_t n) noexcept;
  // Producer: the loss before the held block `i` (oldest first) as far as
  // the host knows it yet; release_all_held adds it to the block, where
  // release_held takes the loss the host tells at last instead.
  void note_lost_so_far(size_t i, uint64_t n) noexcept;
  void release_held() noexcept;
  void release_all_held() noexcept;
  // Producer: the held blocks' first n samples turned out to be captured
  // before the take began, and `silence` samples of the take's input were
  // lost before the rest: when the blocks go, those samples are left out
  // (a block left out whole goes empty), with any loss told before them,
  // and the silence goes before what is kept. Each call replaces the last.
  void begin_held_at(size_t leave_out, uint64_t silence) noexcept;
  // Producer: n samples (over all channels) of input were lost here, by the
  // audio host before they reached us. The next block sent carries them.
  void note_lost(size_t n) noexcept;
  // Producer: a block of n samples found no room and was dropped (the
  // window fell behind); counted apart from what the host lost.
  void note_dropped(size_t n) noexcept;

  // Consumer (window thread).
  std::optional<ReceivedBlock> try_recv();
  // The samples the next block waiting brings, with the loss before it;
  // none when no block waits. A receiver that keeps blocks makes room for
  // them first: a block taken and then not kept would be lost.
  std::optional<uint64_t> next_block_samples() const noexcept;
  // The loss no block has carried yet, left where it is.
  uint64_t lost_tail() const noexcept { return pending_lost_.load(std::memory_order_acquire); }
  // The loss no block has carried yet, taken (0 after it). Exact once
  // capture has ended and every block sent has been received.
  uint64_t take_lost_tail() noexcept { return pending_lost_.exchange(0, std::memory_order_acq_rel); }
  // Forgets every block and loss waiting.
  void drain() noexcept;
  // Losses ever: how many, and their samples over all channels.
  uint64_t dropped_blocks() const { return dropped_.load(std::memory_order_relaxed); }
  uint64_t dropped_samples() const { return dropped_samples_.load(std::memory_order_relaxed); }
  // Of those, the samples of blocks that found no room.
  uint64_t no_room_samples() const { return no_room_samples_.load(std::memory_order_relaxed); }
  size_t sample_room() const { return sample_mask_ + 1; }
  size_t block_room() const { return block_mask_ + 1; }

 private:
  std::unique_ptr<float[]> samples_;
  std::unique_ptr<size_t[]> lengths_;
  std::unique_ptr<uint64_t[]> lost_;  // beside lengths_: samples lost before each block
  std::unique_ptr<uint64_t[]> lost_so_far_;  // beside them: of a held block, the loss known yet
  std::unique_ptr<size_t[]> lead_;  // beside them: samples at a block's front left out
  size_t sample_mask_, block_mask_;
  // Producer's side.
  size_t write_ = 0;    // sample index of the block being written
  size_t written_ = 0;  // samples of it so far
  size_t block_len_ = 0;
  std::atomic<size_t> block_head_{0};  // published by the producer
  std::atomic<size_t> sample_tail_{0}, block_tail_{0};  // released by the consumer
  std::atomic<uint64_t> dropped_{0};
  std::atomic<uint64_t> dropped_samples_{0};
  std::atomic<uint64_t> no_room_samples_{0};
  // Lost since the last block sent. The sender adds to it and moves it into
  // the block it ends; the window takes what is left at the end of capture.
  std::atomic<uint64_t> pending_lost_{0};
  // Blocks ended but not yet sent, from block_head_ on.
  std::atomic<size_t> held_{0};
  // What begin_held_at asked for, until the held blocks go.
  std::atomic<size_t> held_leave_out_{0};
  std::atomic<uint64_t> held_silence_{0};
  void apply_held_begin(size_t held) noexcept;
};

// A recording keeps at least this much input in the channel, so that a
// window busy for a while (a long save, a slow frame) loses nothing.
inline constexpr uint32_t kRecordedBlockSeconds = 30;

// The two ends the engine keeps; every input stream gets a sender.
struct RecordedBlockSender {
  std::shared_ptr<RecordedBlockChannel> channel;
};
struct RecordedBlockReceiver {
  std::shared_ptr<RecordedBlockChannel> channel;
  std::optional<ReceivedBlock> try_recv() { return channel->try_recv(); }
};

}  // namespace korvane
