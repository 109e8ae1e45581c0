#include "doc/buffer_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "doc/numeric.h"
#include "doc/sample_rate.h"

namespace korvane {

namespace {

constexpr uint64_t kMaxPos = std::numeric_limits<uint64_t>::max();

// Applies f to every stored position: marker positions, region ends, both
// ends of every loop and the downbeat.
template <class F>
void map_positions(SampleDoc& doc, F f) {
  for (Marker& m : doc.markers) {
    m.pos = f(m.pos);
    if (m.end) *m.end = f(*m.end);
  }
  for (LoopSpan& loop : doc.loops) {
    loop.start = f(loop.start);
    loop.end = f(loop.end);
  }
  if (doc.downbeat) *doc.downbeat = f(*doc.downbeat);
}

// Number of samples smoothed on each side of seam s in a buffer of length
// len; 0 when the seam is too close to either end.
uint64_t seam_length(uint64_t len, uint64_t s) {
  if (len < 4) return 0;
  uint64_t m = std::min({s, s > len ? 0 : len - s, len / 2});
  return m < 2 ? 0 : std::min<uint64_t>(m, 64);
}

// Puts n samples (zeros when src is null) before sample at. The tail moves
// once; a buffer without room is rebuilt at exactly its new size, so the
// head and tail are copied once and nothing is zero-filled first.
void splice(std::vector<float>& ch, uint64_t at, const float* src, uint64_t n) {
  if (n == 0) return;
  auto pos = ch.begin() + static_cast<std::ptrdiff_t>(at);
  if (ch.capacity() - ch.size() >= n) {
    if (src)
      ch.insert(pos, src, src + n);
    else
      ch.insert(pos, n, 0.0f);
    return;
  }
  std::vector<float> grown;
  grown.reserve(ch.size() + n);
  grown.insert(grown.end(), ch.begin(), pos);
  if (src)
    grown.insert(grown.end(), src, src + n);
  else
    grown.insert(grown.end(), n, 0.0f);
  grown.insert(grown.end(), pos, ch.end());
  ch.swap(grown);
}

}  // namespace

void shift_positions_for_insert(SampleDoc& doc, uint64_t at, uint64_t n) {
  if (n == 0) return;
  // Saturates: a position already at the far end must not wrap to the start.
  map_positions(doc, [=](uint64_t p) { return p < at ? p : (p > kMaxPos - n ? kMaxPos : p + n); });
}

void shift_positions_for_delete(SampleDoc& doc, uint64_t start, uint64_t end) {
  if (end <= start) return;
  map_positions(doc, [=](uint64_t p) { return p <= start ? p : p < end ? start : p - (end - start); });
}

void scale_positions(SampleDoc& doc, double r, bool round_nearest) {
  map_positions(doc, [=](uint64_t p) {
    double scaled = static_cast<double>(p) * r;
    return round_nearest ? round_to_u64(scaled) : trunc_to_u64(scaled);
  });
}

void smooth_seam(ChannelBuffers& channels, uint64_t s) {
  if (channels.empty()) return;
  const uint64_t n = seam_length(channels[0].size(), s);
  if (n == 0) return;
  for (std::vector<float>& ch : channels) {
    // A channel shorter than channel 0 is smoothed within its own length.
    const uint64_t nc = std::min(n, seam_length(ch.size(), s));
    if (nc == 0) continue;
    const float a = ch[s - 1];
    const float b = ch[s];
    const float mid = (a + b) * 0.5f;
    const float fn = static_cast<float>(nc);
    for (uint64_t i = 0; i < nc; ++i) {
      const float w = 1.0f - static_cast<float>(i) / fn;
      ch[s - 1 - i] += (mid - a) * w;
      ch[s + i] += (mid - b) * w;
    }
  }
}

ChannelBuffers match_channel_count(uint64_t n, const ChannelBuffers& clip) {
  ChannelBuffers out;
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    if (clip.empty())
      out.emplace_back();
    else
      out.push_back(clip[i < clip.size() ? i : 0]);
  }
  return out;
}

void insert_audio_at(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  if (&clip == &doc.channels) {  // inserting the document into itself
    const ChannelBuffers copy = clip;
    insert_audio_at(doc, pos, copy, smooth);
    return;
  }
  uint64_t at = 0, n = 0;
  if (!doc.channels.empty()) {
    at = std::min(pos, doc.length());
    n = clip.empty() ? 0 : clip[0].size();
    // Takes each channel's source the way match_channel_count adapts the
    // clip, without copying the clip first.
    for (size_t i = 0; i < doc.channels.size() && !clip.empty(); ++i) {
      const std::vector<float>& src = clip[i < clip.size() ? i : 0];
      std::vector<float>& ch = doc.channels[i];
      splice(ch, std::min<uint64_t>(at, ch.size()), src.data(), src.size());
    }
  }
  shift_positions_for_insert(doc, at, n);
  if (smooth) {
    smooth_seam(doc.channels, at);
    smooth_seam(doc.channels, at + n);
  }
  doc.revision = next_revision();
}

void keep_one_channel(SampleDoc& doc, uint64_t index) {
  if (index >= doc.channels.size()) return;
  ChannelBuffers kept;
  kept.push_back(std::move(doc.channels[index]));  // the document is ours: no need to copy
  doc.channels = std::move(kept);
  doc.revision = next_revision();
}

void insert_silence_at(SampleDoc& doc, uint64_t pos, uint64_t n) {
  const uint64_t at = std::min(pos, doc.length());
  for (std::vector<float>& ch : doc.channels) splice(ch, std::min<uint64_t>(at, ch.size()), nullptr, n);
  shift_positions_for_insert(doc, at, n);
  doc.revision = next_revision();
}

ChannelBuffers copy_audio_range(const ChannelBuffers& channels, uint64_t start, uint64_t end) {
  ChannelBuffers out;
  out.reserve(channels.size());
  for (const std::vector<float>& ch : channels) {
    const uint64_t s = std::min<uint64_t>(start, ch.size());
    const uint64_t e = std::max(s, std::min<uint64_t>(end, ch.size()));
    out.emplace_back(ch.begin() + static_cast<std::ptrdiff_t>(s), ch.begin() + static_cast<std::ptrdiff_t>(e));
  }
  return out;
}

void delete_audio_range(SampleDoc& doc, uint64_t start, uint64_t end, bool smooth) {
  if (doc.channels.empty()) return;
  const uint64_t len = doc.length();
  const uint64_t e = std::min(end, len);
  if (start >= e) return;
  for (std::vector<float>& ch : doc.channels) {
    const uint64_t cs = std::min<uint64_t>(start, ch.size());
    const uint64_t ce = std::min<uint64_t>(e, ch.size());
    ch.erase(ch.begin() + static_cast<std::ptrdiff_t>(cs), ch.begin() + static_cast<std::ptrdiff_t>(ce));
  }
  if (start == 0 && end >= len) {
    doc.markers.clear();
    doc.loops.clear();
    doc.downbeat.reset();
  } else {
    shift_positions_for_delete(doc, start, e);
    if (smooth) smooth_seam(doc.channels, start);
  }
  doc.revision = next_revision();
}

bool convert_sample_rate(SampleDoc& doc, uint32_t new_rate, ThreadPool* pool) {
  if (new_rate == 0 || new_rate == doc.rate) return true;
  if (doc.rate == 0) {
    // Audio without a rate has no time base to convert from: it takes the
    // new rate as it stands.
    doc.rate = new_rate;
    doc.revision = next_revision();
    return true;
  }
  const double r = static_cast<double>(new_rate) / static_cast<double>(doc.rate);
  // The whole result is sized before any of it is made, so audio that could
  // never be held is refused with the document untouched.
  if (!resampled_length(doc.length(), r, doc.channels.size())) return false;
  // Every channel's new memory is taken here, before anything is written
  // (running out leaves the document as it was; a worker's allocator would
  // not reuse this thread's freed memory), first touched by threads of
  // their own, then each channel is resampled by all of them.
  ChannelBuffers out(doc.channels.size());
  std::vector<uint64_t> lengths;
  for (size_t c = 0; c < out.size(); ++c) {
    lengths.push_back(round_to_u64(static_cast<double>(doc.channels[c].size()) * r));
    out[c].reserve(lengths[c]);
  }
  if (pool) pool->run(static_cast<unsigned>(out.size()), [&](unsigned c) { out[c].resize(lengths[c]); });
  for (size_t c = 0; c < out.size(); ++c) {
    resample_linear_into(doc.channels[c], r, out[c], pool);
    std::vector<float>().swap(doc.channels[c]);  // the old audio goes as soon as it is read
  }
  doc.channels = std::move(out);
  scale_positions(doc, r);
  doc.rate = new_rate;
  doc.revision = next_revision();
  return true;
}

std::vector<float> mix_to_mono(const ChannelBuffers& channels) {
  if (channels.empty()) return {};
  std::vector<float> out(channels[0].size(), 0.0f);
  const float count = static_cast<float>(channels.size());
  for (const std::vector<float>& ch : channels) {
    const size_t len = std::min(ch.size(), out.size());
    for (size_t i = 0; i < len; ++i) out[i] += ch[i] / count;
  }
  return out;
}

bool size_for_overwrite(std::vector<float>& out, size_t n) {
  // Filling up to an eighth with zeros first costs little next to the pass.
  if (out.capacity() < n || out.size() < n - n / 8) return false;
  out.resize(n);
  return true;
}

}  // namespace korvane
