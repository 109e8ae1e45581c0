#include "app/buffer_pool.h"

#include <algorithm>
#include <memory>

#include "doc/fresh_audio.h"
#include "doc/thread_parts.h"
#include "platform/memory_room.h"

namespace korvane {

BufferPool::BufferPool() : room_([] { return memory_room(); }) {}

void BufferPool::give(DocPtr doc, uint64_t max_bytes) {
  if (ahead_.bytes() > max_bytes)
    ahead_.cancel();
  else
    max_bytes -= ahead_.bytes();
  if (doc && doc.use_count() == 1) {
    // Kept with their old samples: an edit writes over them without
    // filling them first. A buffer another document shares stays with it.
    for (size_t c = 0; c < doc->channels.size(); ++c)
      if (!doc->channels.shared(c) && doc->channels[c].capacity() >= kMinSamples)
        spare_.push_back(doc->channels.release(c));
  }
  // Keep the largest ones that fit; the rest is freed here.
  std::sort(spare_.begin(), spare_.end(), [](const auto& a, const auto& b) { return a.capacity() > b.capacity(); });
  std::vector<std::vector<float>> kept;
  uint64_t total = 0;
  for (auto& b : spare_) {
    const uint64_t size = uint64_t{b.capacity()} * sizeof(float);
    if (kept.size() == kMaxBuffers || total + size > max_bytes) continue;
    total += size;
    kept.push_back(std::move(b));
  }
  spare_.swap(kept);
}

uint64_t BufferPool::bytes() const {
  uint64_t total = 0;
  for (const auto& b : spare_) total += uint64_t{b.capacity()} * sizeof(float);
  return total + ahead_.bytes();
}

std::vector<float> BufferPool::take(size_t n) {
  if (n < kMinSamples) return {};
  for (auto& b : ahead_.take()) spare_.push_back(std::move(b));
  auto best = spare_.end();
  for (auto it = spare_.begin(); it != spare_.end(); ++it)
    if (it->capacity() >= n && (best == spare_.end() || it->capacity() < best->capacity())) best = it;
  if (best == spare_.end()) return {};
  std::vector<float> out = std::move(*best);
  spare_.erase(best);
  return out;
}

void own_audio(SampleDoc& doc, BufferPool& pool, const ChannelCopy* copy, uint64_t grow_by,
               const ChannelRangeCopy* ranged) {
  std::vector<size_t> copied;
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    if (doc.channels.shared(c)) {
      copied.push_back(c);
    } else if (copy) {
      std::vector<float>& ch = doc.channels.write(c);
      (*copy)(c, ch, ch);
    }
  }
  // Every copy is sized at once, in spare buffers where they fit and fresh
  // memory mapped in on the pool otherwise, then written in parts. A writer
  // finds its whole room sized and only shortens it.
  std::vector<std::vector<float>> bufs(copied.size());
  std::vector<FreshSize> sizes;
  for (size_t i = 0; i < copied.size(); ++i) {
    const size_t n = doc.channels[copied[i]].size();
    const size_t room = n + static_cast<size_t>(grow_by);
    bufs[i] = pool.take(room);
    sizes.push_back({&bufs[i], copy && !ranged ? room : n, room});
  }
  if (copy && ranged) {
    fill_fresh(sizes, pool.threads(), [&](size_t i, uint64_t lo, uint64_t hi, float* into) {
      (*ranged)(copied[i], doc.channels[copied[i]], lo, hi, into);
    });
    for (size_t i = 0; i < copied.size(); ++i) doc.channels.set(copied[i], std::move(bufs[i]));
    return;
  }
  size_fresh(sizes, pool.threads());
  for (size_t i = 0; i < copied.size(); ++i) {
    const std::vector<float>& ch = doc.channels[copied[i]];
    if (copy) {
      (*copy)(copied[i], ch, bufs[i]);
    } else {
      float* dst = bufs[i].data();
      run_in_parts(pool.threads(), ch.size(), [&](uint64_t lo, uint64_t hi) {
        std::copy(ch.data() + lo, ch.data() + hi, dst + lo);
      });
    }
    doc.channels.set(copied[i], std::move(bufs[i]));
  }
}

SampleDoc clone_reusing(const SampleDoc& src, BufferPool& pool, const ChannelCopy* copy, uint64_t grow_by) {
  SampleDoc out = clone_sample_doc(src);
  own_audio(out, pool, copy, grow_by);
  return out;
}

SampleDoc& make_doc_unique_reusing(DocPtr& ref, BufferPool& pool, const ChannelCopy* copy, uint64_t grow_by,
                                   const ChannelRangeCopy* ranged) {
  SampleDoc& doc = make_doc_unique(ref);
  own_audio(doc, pool, copy, grow_by, ranged);
  return doc;
}

SampleDoc& make_doc_unique_with_audio(DocPtr& ref, ChannelBuffers audio) {
  // The copy only shares the old audio, which the new takes the place of.
  SampleDoc& doc = make_doc_unique(ref);
  doc.channels = std::move(audio);
  return doc;
}

}  // namespace korvane
