#include "doc/buffer_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "doc/fresh_audio.h"
#include "doc/numeric.h"
#include "doc/sample_rate.h"
#include "doc/thread_parts.h"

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

void keep_positions_within(SampleDoc& doc, uint64_t length) {
  map_positions(doc, [=](uint64_t p) { return std::min(p, length); });
}

void keep_positions_possible(SampleDoc& doc) {
  const uint64_t end = doc.length();
  map_positions(doc, [=](uint64_t p) { return p < kImpossibleLength ? p : end; });
}

void smooth_seam(ChannelBuffers& channels, uint64_t s) {
  if (channels.empty()) return;
  const uint64_t n = seam_length(channels[0].size(), s);
  if (n == 0) return;
  for (size_t c = 0; c < channels.size(); ++c) {
    std::vector<float>& ch = channels.write(c);
    // A channel shorter than channel 0 is smoothed within its own length.
    const uint64_t nc = std::min(n, seam_length(ch.size(), s));
    if (nc == 0) continue;
    const float a = ch[s - 1];
    const float b = ch[s];
    const float mid = (a + b) * 0.5f;
    const float fn = static_cast<float>(nc);
    // The ramp toward the mean is added to audio that keeps moving: on a loud
    // wave it would swing past the wave's own peak and clip once saved. Every
    // corrected sample stays within what the joined audio already spans; the
    // mean lies between a and b, so the seam still meets there.
    const auto window = ch.begin() + static_cast<std::ptrdiff_t>(s - nc);
    const auto [lo, hi] = std::minmax_element(window, window + static_cast<std::ptrdiff_t>(2 * nc));
    const float low = *lo;
    const float high = *hi;
    for (uint64_t i = 0; i < nc; ++i) {
      const float w = 1.0f - static_cast<float>(i) / fn;
      ch[s - 1 - i] = std::clamp(ch[s - 1 - i] + (mid - a) * w, low, high);
      ch[s + i] = std::clamp(ch[s + i] + (mid - b) * w, low, high);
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
      out.push_shared(clip, i < clip.size() ? i : 0);
  }
  return out;
}

InsertPlan plan_insert(const SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip) {
  InsertPlan p;
  p.clip = &clip;
  if (!doc.channels.empty()) {
    p.at = std::min(pos, doc.length());
    p.n = clip.empty() ? 0 : clip[0].size();
  }
  return p;
}

void insert_channel(const InsertPlan& p, size_t c, const std::vector<float>& in, std::vector<float>& out,
                    ThreadPool* pool) {
  // Each channel's source as match_channel_count adapts the clip, without
  // copying the clip first.
  if (p.clip->empty()) {
    if (&in != &out) write_spliced(in, out, 0, 0, nullptr, 0, pool);
    return;
  }
  const std::vector<float>& src = (*p.clip)[c < p.clip->size() ? c : 0];
  const uint64_t at = std::min<uint64_t>(p.at, in.size());
  write_spliced(in, out, at, at, src.data(), src.size(), pool);
}

void finish_insert(SampleDoc& doc, const InsertPlan& p, bool smooth) {
  shift_positions_for_insert(doc, p.at, p.n);
  if (smooth) {
    smooth_seam(doc.channels, p.at);
    smooth_seam(doc.channels, p.at + p.n);
  }
  stamp_audio_change(doc);
}

void insert_audio_at(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  if (&clip == &doc.channels) {  // inserting the document into itself
    const ChannelBuffers copy = clip;
    insert_audio_at(doc, pos, copy, smooth);
    return;
  }
  const InsertPlan p = plan_insert(doc, pos, clip);
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    std::vector<float>& ch = doc.channels.write(c);
    insert_channel(p, c, ch, ch);
  }
  finish_insert(doc, p, smooth);
}

void keep_one_channel(SampleDoc& doc, uint64_t index) {
  if (index >= doc.channels.size()) return;
  ChannelBuffers kept;
  kept.push_shared(doc.channels, index);
  doc.channels = std::move(kept);
  stamp_audio_change(doc);
}

void insert_silence_at(SampleDoc& doc, uint64_t pos, uint64_t n) {
  const uint64_t at = std::min(pos, doc.length());
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    std::vector<float>& ch = doc.channels.write(c);
    const uint64_t a = std::min<uint64_t>(at, ch.size());
    write_spliced(ch, ch, a, a, nullptr, n);
  }
  shift_positions_for_insert(doc, at, n);
  stamp_audio_change(doc);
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

DeletePlan plan_delete(const SampleDoc& doc, uint64_t start, uint64_t end) {
  DeletePlan p;
  if (doc.channels.empty()) return p;
  const uint64_t len = doc.length();
  p.e = std::min(end, len);
  p.start = start;
  p.takes = start < p.e;
  p.everything = start == 0 && end >= len;
  return p;
}

void delete_channel(const DeletePlan& p, const std::vector<float>& in, std::vector<float>& out, ThreadPool* pool) {
  const uint64_t s = p.takes ? std::min<uint64_t>(p.start, in.size()) : 0;
  const uint64_t e = p.takes ? std::min<uint64_t>(p.e, in.size()) : 0;
  if (s < e || &in != &out) write_spliced(in, out, s, e, nullptr, 0, pool);
}

void finish_delete(SampleDoc& doc, const DeletePlan& p, bool smooth) {
  if (!p.takes) return;
  if (p.everything) {
    doc.markers.clear();
    doc.loops.clear();
    doc.downbeat.reset();
  } else {
    shift_positions_for_delete(doc, p.start, p.e);
    if (smooth) smooth_seam(doc.channels, p.start);
  }
  stamp_audio_change(doc);
}

void delete_audio_range(SampleDoc& doc, uint64_t start, uint64_t end, bool smooth) {
  const DeletePlan p = plan_delete(doc, start, end);
  if (!p.takes) return;
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    std::vector<float>& ch = doc.channels.write(c);
    delete_channel(p, ch, ch);
  }
  finish_delete(doc, p, smooth);
}

bool convert_sample_rate(SampleDoc& doc, uint32_t new_rate, ThreadPool* pool) {
  if (new_rate == 0 || new_rate == doc.rate) return true;
  if (doc.rate == 0) {
    // Audio without a rate has no time base to convert from: it takes the
    // new rate as it stands.
    doc.rate = new_rate;
    stamp_audio_change(doc);
    return true;
  }
  // The new audio is made whole beside the old (running out of memory leaves
  // the document as it was), then takes its place.
  std::optional<ChannelBuffers> out = converted_audio(doc, new_rate, pool);
  if (!out) return false;
  doc.channels = std::move(*out);
  finish_rate_conversion(doc, new_rate);
  return true;
}

std::optional<ChannelBuffers> converted_audio(const SampleDoc& doc, uint32_t new_rate, ThreadPool* pool) {
  const double r = static_cast<double>(new_rate) / static_cast<double>(doc.rate);
  // The whole result is sized before any of it is made, so audio that could
  // never be held is refused before anything is allocated.
  if (!resampled_length(doc.length(), r, doc.channels.size())) return std::nullopt;
  ChannelBuffers out;
  try {
    resample_channels_into(doc.channels, r, out, pool);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  return out;
}

void finish_rate_conversion(SampleDoc& doc, uint32_t new_rate) {
  scale_positions(doc, static_cast<double>(new_rate) / static_cast<double>(doc.rate));
  doc.rate = new_rate;
  stamp_audio_change(doc);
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

void write_spliced(const std::vector<float>& in, std::vector<float>& out, uint64_t start, uint64_t end, const float* src,
                   uint64_t n, ThreadPool* pool) {
  const uint64_t tail = in.size() - end, new_len = start + n + tail;
  auto put = [&](float* dst) {
    if (src)
      std::copy(src, src + n, dst);
    else
      std::fill(dst, dst + n, 0.0f);
  };
  if (&in == &out) {
    std::vector<float>& ch = out;
    const auto at = ch.begin() + static_cast<std::ptrdiff_t>(start);
    if (end - start > n) {
      ch.erase(at + static_cast<std::ptrdiff_t>(n), at + static_cast<std::ptrdiff_t>(end - start));
    } else if (end - start < n && ch.capacity() - ch.size() >= n - (end - start)) {
      ch.insert(at + static_cast<std::ptrdiff_t>(end - start), n - (end - start), 0.0f);  // the tail moves once
    } else if (end - start < n) {
      // No room: rebuilt at exactly its new size, head and tail copied once.
      std::vector<float> grown;
      write_spliced(ch, grown, start, end, src, n, pool);
      ch.swap(grown);
      return;
    }
    put(ch.data() + start);
    return;
  }
  // The three pieces copied straight over memory sized for them first,
  // split across the pool's threads by where they land.
  size_fresh(out, new_len, pool);
  float* dst = out.data();
  const float* head = in.data();
  const float* rest = in.data() + end;
  run_in_parts(pool, new_len, [&](uint64_t lo, uint64_t hi) {
    auto piece = [&](uint64_t from, uint64_t to, auto&& write) {
      const uint64_t a = std::max(lo, from), b = std::min(hi, to);
      if (a < b) write(a - from, b - a, dst + a);
    };
    piece(0, start, [&](uint64_t i, uint64_t k, float* d) { std::copy(head + i, head + i + k, d); });
    piece(start, start + n, [&](uint64_t i, uint64_t k, float* d) {
      if (src)
        std::copy(src + i, src + i + k, d);
      else
        std::fill(d, d + k, 0.0f);
    });
    piece(start + n, new_len, [&](uint64_t i, uint64_t k, float* d) { std::copy(rest + i, rest + i + k, d); });
  });
}

}  // namespace korvane
