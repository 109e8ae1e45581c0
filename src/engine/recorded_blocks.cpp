/*
 * Implements the single-producer, single-consumer block channel over rings addressed by counters
 * that only grow, masked to power-of-two sizes. The producer writes samples at write_ and records
 * each block's length and loss in the slot at block_head_ plus held_. A block becomes visible when
 * block_head_ advances. The consumer reads from block_tail_ and sample_tail_, and advancing them
 * is what frees room for begin_block. Loss waits in pending_lost_ until a block ends and takes it.
 */
#include "engine/recorded_blocks.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace korvane {

// Each mask is one less than the rounded room, so a free-running index ANDed with it wraps: a room
// of 1000 becomes 1024 with mask 1023.
RecordedBlockChannel::RecordedBlockChannel(size_t sample_room, size_t block_room)
    : sample_mask_(std::bit_ceil(std::max<size_t>(sample_room, 1)) - 1),
      block_mask_(std::bit_ceil(std::max<size_t>(block_room, 1)) - 1) {
  // Not filled: the pages stay untouched until blocks are written to them.
  samples_ = std::make_unique_for_overwrite<float[]>(sample_mask_ + 1);
  lengths_ = std::make_unique_for_overwrite<size_t[]>(block_mask_ + 1);
  lost_ = std::make_unique_for_overwrite<uint64_t[]>(block_mask_ + 1);
  lost_so_far_ = std::make_unique_for_overwrite<uint64_t[]>(block_mask_ + 1);
  lead_ = std::make_unique_for_overwrite<size_t[]>(block_mask_ + 1);
}

void RecordedBlockChannel::note_lost(size_t n) noexcept {
  if (n == 0) return;
  dropped_.fetch_add(1, std::memory_order_relaxed);
  dropped_samples_.fetch_add(n, std::memory_order_relaxed);
  pending_lost_.fetch_add(n, std::memory_order_relaxed);
}

void RecordedBlockChannel::note_dropped(size_t n) noexcept {
  no_room_samples_.fetch_add(n, std::memory_order_relaxed);
  note_lost(n);
}

bool RecordedBlockChannel::begin_block(size_t n) noexcept {
  // The counters only grow, so unsigned subtraction gives the samples the consumer has not freed
  // yet, held blocks included, even after the counters wrap.
  const size_t used = write_ - sample_tail_.load(std::memory_order_acquire);
  const size_t blocks = block_head_.load(std::memory_order_relaxed) - block_tail_.load(std::memory_order_acquire) +
                        held_.load(std::memory_order_relaxed);
  // The test is written as n > room − used so that no sum can overflow; a dropped block's samples
  // join the pending loss, so the next block sent marks the gap.
  if (n > sample_room() - used || blocks >= block_room()) {
    note_dropped(n);
    return false;
  }
  written_ = 0;
  block_len_ = n;
  return true;
}

void RecordedBlockChannel::end_block() noexcept {
  end_block_held();
  release_all_held();
}

void RecordedBlockChannel::end_block_held() noexcept {
  const size_t held = held_.load(std::memory_order_relaxed);
  // The new block's slot comes after every held one, which keeps held blocks oldest first.
  const size_t b = block_head_.load(std::memory_order_relaxed) + held;
  write_ += block_len_;
  lengths_[b & block_mask_] = block_len_;
  // The block takes all loss since the last block ended; its later-known loss and its left-out
  // lead start at zero.
  lost_[b & block_mask_] = pending_lost_.exchange(0, std::memory_order_acq_rel);
  lost_so_far_[b & block_mask_] = 0;
  lead_[b & block_mask_] = 0;
  held_.store(held + 1, std::memory_order_release);
}

void RecordedBlockChannel::note_lost_so_far(size_t i, uint64_t n) noexcept {
  if (i >= held_.load(std::memory_order_acquire)) return;
  lost_so_far_[(block_head_.load(std::memory_order_relaxed) + i) & block_mask_] = n;
}

void RecordedBlockChannel::note_lost_before_held(size_t n) noexcept {
  if (n == 0) return;
  if (held_.load(std::memory_order_acquire) == 0) return note_lost(n);
  dropped_.fetch_add(1, std::memory_order_relaxed);
  dropped_samples_.fetch_add(n, std::memory_order_relaxed);
  // With blocks held, the loss goes straight onto the oldest one, which is the next to be sent.
  lost_[block_head_.load(std::memory_order_relaxed) & block_mask_] += n;
}

void RecordedBlockChannel::begin_held_at(size_t leave_out, uint64_t silence) noexcept {
  held_leave_out_.store(leave_out, std::memory_order_relaxed);
  held_silence_.store(silence, std::memory_order_relaxed);
}

// Before held blocks go: what begin_held_at asked for, once.
void RecordedBlockChannel::apply_held_begin(size_t held) noexcept {
  size_t leave_out = held_leave_out_.exchange(0, std::memory_order_relaxed);
  const uint64_t silence = held_silence_.exchange(0, std::memory_order_relaxed);
  const size_t head = block_head_.load(std::memory_order_acquire);
  // Trims oldest first. For example, leave_out 300 over blocks of 256 gives the first block lead
  // 256 (empty) and the second lead 44, then the loop stops; each trimmed block drops its loss.
  for (size_t b = head; leave_out > 0 && b != head + held; ++b) {
    const size_t i = b & block_mask_;
    const size_t n = std::min(leave_out, lengths_[i] - lead_[i]);
    lead_[i] += n;
    leave_out -= n;
    lost_[i] = lost_so_far_[i] = 0;
  }
  if (silence > 0) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    dropped_samples_.fetch_add(silence, std::memory_order_relaxed);
    // The silence rides on the oldest held block, ahead of what it keeps.
    lost_[head & block_mask_] += silence;
  }
}

void RecordedBlockChannel::release_held() noexcept {
  size_t held = held_.load(std::memory_order_acquire);
  if (held == 0) return;
  apply_held_begin(held);
  // If held_ changed since it was read, as when release_all_held took it to zero, this call sends
  // nothing.
  if (!held_.compare_exchange_strong(held, held - 1, std::memory_order_acq_rel)) return;
  block_head_.fetch_add(1, std::memory_order_acq_rel);
}

void RecordedBlockChannel::release_all_held() noexcept {
  // Zeroing held_ first makes a racing release_held's exchange fail, so each block is published
  // only once.
  const size_t held = held_.exchange(0, std::memory_order_acq_rel);
  if (held == 0) return;
  apply_held_begin(held);
  const size_t head = block_head_.load(std::memory_order_acquire);
  // Here the loss known so far is added, because no later report from the host will come.
  for (size_t b = head; b != head + held; ++b)
    if (const uint64_t n = std::exchange(lost_so_far_[b & block_mask_], 0)) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      dropped_samples_.fetch_add(n, std::memory_order_relaxed);
      lost_[b & block_mask_] += n;
    }
  block_head_.fetch_add(held, std::memory_order_acq_rel);
}

std::optional<ReceivedBlock> RecordedBlockChannel::try_recv() {
  const size_t b = block_tail_.load(std::memory_order_relaxed);
  if (b == block_head_.load(std::memory_order_acquire)) return std::nullopt;
  const size_t n = lengths_[b & block_mask_], lead = lead_[b & block_mask_];
  const size_t start = sample_tail_.load(std::memory_order_relaxed);
  ReceivedBlock block{RecordedBlock(n - lead), lost_[b & block_mask_]};
  // Samples before lead are left out, but the tail still advances over all n, so their room is
  // freed too.
  for (size_t i = lead; i < n; ++i) block.samples[i - lead] = samples_[(start + i) & sample_mask_];
  sample_tail_.store(start + n, std::memory_order_release);
  block_tail_.store(b + 1, std::memory_order_release);
  return block;
}

std::optional<uint64_t> RecordedBlockChannel::next_block_samples() const noexcept {
  const size_t b = block_tail_.load(std::memory_order_relaxed);
  if (b == block_head_.load(std::memory_order_acquire)) return std::nullopt;
  // Kept samples plus the loss before them: 256 minus a lead of 44, plus 10 lost, gives 222.
  return lengths_[b & block_mask_] - lead_[b & block_mask_] + lost_[b & block_mask_];
}

void RecordedBlockChannel::drain() noexcept {
  release_all_held();
  const size_t head = block_head_.load(std::memory_order_acquire);
  size_t b = block_tail_.load(std::memory_order_relaxed);
  size_t s = sample_tail_.load(std::memory_order_relaxed);
  // Skips every published block by summing its lengths, which frees its sample room without
  // copying.
  for (; b != head; ++b) s += lengths_[b & block_mask_];
  sample_tail_.store(s, std::memory_order_release);
  block_tail_.store(b, std::memory_order_release);
  pending_lost_.store(0, std::memory_order_release);
}

}  // namespace korvane
