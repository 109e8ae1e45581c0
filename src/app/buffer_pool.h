#pragma once
// Channel buffers of documents the window has let go of (undo entries that
// fell off the history), kept for the next copy on write. Writing into
// memory that is already mapped spares the page faults of fresh memory,
// which for long audio cost many times the copy itself. The pool holds at
// most the bytes its caller allows (one document's worth), so that it never
// keeps what the undo limits free. Window thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/spare_warming.h"
#include "doc/sample_doc.h"
#include "doc/thread_pool.h"

namespace korvane {

class BufferPool {
 public:
  // The memory the window may still use (platform/memory_room.h) unless a
  // test hands in its own.
  BufferPool();
  // Buffers smaller than this are cheap to allocate and are not kept.
  static constexpr size_t kMinSamples = size_t{1} << 18;
  static constexpr size_t kMaxBuffers = 8;

  // Takes the buffers of a document that nobody else holds (leaving out any
  // buffer another document still shares), then keeps the largest buffers
  // that fit together into max_bytes (buffers being made ahead counted
  // first, and dropped when they alone pass it).
  void give(DocPtr doc, uint64_t max_bytes);
  // A buffer with room for n samples, its old samples kept, or an empty one.
  // Buffers being made ahead are taken as far as they are made.
  std::vector<float> take(size_t n);
  size_t size() const { return spare_.size() + ahead_.count(); }
  // The threads that size and write the copies (none: the calling thread).
  void set_threads(ThreadPool* threads) { threads_ = threads; }
  ThreadPool* threads() const { return threads_; }
  // Kept and being made ahead.
  uint64_t bytes() const;
  void clear() {
    ahead_.cancel();
    spare_.clear();
  }
  // Starts making buffers of these sizes ahead, in fresh memory mapped in
  // by threads of their own at the lowest priority, where the memory the
  // window may use leaves room for them (spare_warming.h).
  void make_ahead(std::vector<uint64_t> sizes) { ahead_.start(std::move(sizes), room_); }
  // The view of memory that decides what is made ahead.
  void set_room(SpareWarming::Room room) { room_ = std::move(room); }
  // Whether buffers are still being made ahead.
  bool making_ahead() const { return ahead_.running(); }

 private:
  std::vector<std::vector<float>> spare_;
  SpareWarming ahead_;
  SpareWarming::Room room_;
  ThreadPool* threads_ = nullptr;
};

// Writes channel `c` of the new document from the old one, so that an edit of
// every sample reads the old audio once: `out` comes with room from the pool
// (its samples stale, to be written over), or is `in` itself when nobody else
// holds the channel's buffer (change it in place then).
using ChannelCopy = std::function<void(size_t c, const std::vector<float>& in, std::vector<float>& out)>;

// Writes samples [lo, hi) of channel `c` of the new document at `into`, from
// the old channel `in`, for an edit whose every new sample comes from the
// same place in the old audio (a value edit).
using ChannelRangeCopy =
    std::function<void(size_t c, const std::vector<float>& in, uint64_t lo, uint64_t hi, float* into)>;

// Makes every channel of `doc` its own before its samples change: a buffer
// anyone else still holds is copied into one from the pool where it fits;
// with `copy`, the audio is written through it instead of copied as it is
// (in place for a buffer already its own). Copies are sized together
// (doc/fresh_audio.h) and written in parts on the pool's threads. A copied channel gets room for
// `grow_by` more samples, so an edit that inserts that many grows it in place
// instead of moving it to fresh memory. With `ranged` as well, the copies are
// written through it as their memory is sized (fill_fresh,
// doc/fresh_audio.h): fresh memory is written once, not filled with zeros
// first; `copy` still changes a buffer already its own in place.
void own_audio(SampleDoc& doc, BufferPool& pool, const ChannelCopy* copy = nullptr, uint64_t grow_by = 0,
               const ChannelRangeCopy* ranged = nullptr);

// A copy of `src` whose audio is its own, in buffers from the pool where they
// fit (see own_audio).
SampleDoc clone_reusing(const SampleDoc& src, BufferPool& pool, const ChannelCopy* copy = nullptr,
                        uint64_t grow_by = 0);

// Copy on write of the document and its audio through the pool, for an edit
// that changes samples: `ref` becomes unique and its channels its own (see
// own_audio). An edit of the marks alone calls make_doc_unique, which
// shares the audio.
SampleDoc& make_doc_unique_reusing(DocPtr& ref, BufferPool& pool, const ChannelCopy* copy = nullptr,
                                   uint64_t grow_by = 0, const ChannelRangeCopy* ranged = nullptr);

// Copy on write for a change that replaces all of the audio: `ref` becomes
// unique holding `audio`, made beforehand; the old audio is never copied.
SampleDoc& make_doc_unique_with_audio(DocPtr& ref, ChannelBuffers audio);

}  // namespace korvane
