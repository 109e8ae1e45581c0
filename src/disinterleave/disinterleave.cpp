/*
 * Weaves a recording into the audio it was made against, piece by piece. The recorded channels are
 * first resampled to the kept rate, and each side is mixed to mono only to find its cut points.
 * Then copy_chunk_ranges appends every piece to all output channels, alternating kept and
 * recorded, and finally the rest of the longer side. The output has the kept document's channel
 * count and metadata.
 */
#include "disinterleave/disinterleave.h"

#include <algorithm>

#include "doc/buffer_ops.h"

namespace korvane {

namespace {

// The mean of the channels over the length of channel 0; a shorter channel
// adds only the samples it has.
std::vector<float> mono_mix(const ChannelBuffers& channels) {
  if (channels.empty()) return {};
  std::vector<float> mix(channels[0].size(), 0.0f);
  const float count = static_cast<float>(channels.size());
  for (const auto& ch : channels) {
    const size_t n = std::min(ch.size(), mix.size());
    // Each sample is divided before it is added, so the mix stays within the channels' own range.
    for (size_t i = 0; i < n; ++i) mix[i] += ch[i] / count;
  }
  return mix;
}

}  // namespace

SegmentList split_at_zero_crossings(std::span<const float> signal) {
  SegmentList out;
  const uint64_t n = signal.size();
  if (n == 0) return out;
  uint64_t start = 0;
  // Starting at 1 keeps every piece non-empty: [-1, 1, -1, 1] gives (0,1), (1,3), (3,4).
  for (uint64_t b = 1; b < n; ++b)
    if (signal[b - 1] < 0.0f && signal[b] >= 0.0f) {
      out.emplace_back(start, b);
      start = b;
    }
  out.emplace_back(start, n);
  return out;
}

void copy_chunk_ranges(ChannelBuffers& out, const ChannelBuffers& source, uint64_t start, uint64_t end) {
  if (source.empty()) return;
  for (size_t i = 0; i < out.size(); ++i) {
    // Output channels past the source's last reuse that last channel, so a mono source fills every
    // output channel.
    const auto& src = source[std::min(i, source.size() - 1)];
    // Returning here skips this piece for this and every later output channel.
    if (src.size() < end) return;
    std::vector<float>& dst = out.write(i);
    dst.insert(dst.end(), src.begin() + static_cast<ptrdiff_t>(start), src.begin() + static_cast<ptrdiff_t>(end));
  }
}

std::optional<SampleDoc> disinterleave(const SampleDoc& kept, const SampleDoc& recorded) {
  ChannelBuffers fresh;
  if (kept.rate == recorded.rate) {
    fresh = recorded.channels;
  } else {
    // The max keeps a zero recorded rate from dividing by zero.
    const double ratio = static_cast<double>(kept.rate) / static_cast<double>(std::max<uint32_t>(recorded.rate, 1));
    for (const auto& ch : recorded.channels) fresh.push_back(resample_linear(ch, ratio));
  }
  // This also covers a recording with no channels at all.
  if (std::all_of(fresh.begin(), fresh.end(), [](const auto& ch) { return ch.empty(); })) return std::nullopt;

  const SegmentList sk = split_at_zero_crossings(mono_mix(kept.channels));
  const SegmentList sn = split_at_zero_crossings(mono_mix(fresh));
  ChannelBuffers out(kept.channels.size());
  const size_t both = std::min(sk.size(), sn.size());
  for (size_t i = 0; i < both; ++i) {
    copy_chunk_ranges(out, kept.channels, sk[i].first, sk[i].second);
    copy_chunk_ranges(out, fresh, sn[i].first, sn[i].second);
  }
  // At most one of these two loops runs.
  for (size_t i = both; i < sk.size(); ++i) copy_chunk_ranges(out, kept.channels, sk[i].first, sk[i].second);
  for (size_t i = both; i < sn.size(); ++i) copy_chunk_ranges(out, fresh, sn[i].first, sn[i].second);

  // K's metadata without copying K's audio.
  SampleDoc doc;
  apply_doc_meta(doc, make_doc_meta(kept));
  doc.rate = kept.rate;
  doc.channels = std::move(out);
  doc.markers.clear();
  doc.loops.clear();
  stamp_audio_change(doc);
  return doc;
}

}  // namespace korvane
