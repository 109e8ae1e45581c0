#include "app/buffer_pool.h"

#include <algorithm>
#include <memory>

namespace korvane {

void BufferPool::give(DocPtr doc, uint64_t max_bytes) {
  if (doc && doc.use_count() == 1) {
    // Kept with their old samples: an edit writes over them without
    // filling them first.
    for (auto& ch : doc->channels)
      if (ch.capacity() >= kMinSamples) spare_.push_back(std::move(ch));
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
  return total;
}

std::vector<float> BufferPool::take(size_t n) {
  if (n < kMinSamples) return {};
  auto best = spare_.end();
  for (auto it = spare_.begin(); it != spare_.end(); ++it)
    if (it->capacity() >= n && (best == spare_.end() || it->capacity() < best->capacity())) best = it;
  if (best == spare_.end()) return {};
  std::vector<float> out = std::move(*best);
  spare_.erase(best);
  return out;
}

namespace {

// Every field but the audio, one by one: the source may be playing, so its
// channels cannot be moved aside for a plain copy.
SampleDoc clone_without_audio(const SampleDoc& src) {
  static_assert(sizeof(SampleDoc) == 272, "SampleDoc changed: copy the new field here");
  SampleDoc out;
  out.rate = src.rate;
  out.depth = src.depth;
  out.markers = clone_markers(src.markers);
  out.loops = src.loops;
  out.downbeat = src.downbeat;
  out.title = src.title;
  out.comments = src.comments;
  out.filename = src.filename;
  out.tempo = src.tempo;
  out.beats = src.beats;
  out.tempo_synced = src.tempo_synced;
  out.frozen = src.frozen;
  out.unread_take_file = src.unread_take_file;
  out.revision = src.revision;
  out.audio_generation = src.audio_generation;
  out.marks_generation = src.marks_generation;
  return out;
}

}  // namespace

SampleDoc clone_reusing(const SampleDoc& src, BufferPool& pool, const ChannelCopy* copy, uint64_t grow_by) {
  SampleDoc out = clone_without_audio(src);
  out.channels.reserve(src.channels.size());
  for (size_t c = 0; c < src.channels.size(); ++c) {
    const auto& ch = src.channels[c];
    const size_t room = ch.size() + static_cast<size_t>(grow_by);
    std::vector<float> buf = pool.take(room);
    if (buf.capacity() < room) buf.reserve(room);
    if (copy)
      (*copy)(c, ch, buf);
    else
      buf.assign(ch.begin(), ch.end());
    out.channels.push_back(std::move(buf));
  }
  return out;
}

SampleDoc& make_doc_unique_reusing(DocPtr& ref, BufferPool& pool, const ChannelCopy* copy, uint64_t grow_by) {
  if (!ref || ref.use_count() == 1) {
    SampleDoc& doc = make_doc_unique(ref);
    if (copy)
      for (size_t c = 0; c < doc.channels.size(); ++c) (*copy)(c, doc.channels[c], doc.channels[c]);
    return doc;
  }
  ref = std::make_shared<SampleDoc>(clone_reusing(*ref, pool, copy, grow_by));
  return *ref;
}

SampleDoc& make_doc_unique_with_audio(DocPtr& ref, ChannelBuffers audio) {
  if (!ref || ref.use_count() == 1) {
    SampleDoc& doc = make_doc_unique(ref);
    doc.channels = std::move(audio);
    return doc;
  }
  auto fresh = std::make_shared<SampleDoc>(clone_without_audio(*ref));
  fresh->channels = std::move(audio);
  ref = std::move(fresh);
  return *ref;
}

}  // namespace korvane
