#include "doc/edits_range.h"

#include <algorithm>

#include "doc/buffer_ops.h"
#include "doc/fresh_audio.h"

namespace korvane {

namespace {

// Length of the clip once adapted to the document, the clamped paste point,
// and how far the audio must grow to hold it.
struct PastePlan {
  ChannelBuffers clip;
  uint64_t n = 0;
  uint64_t at = 0;
  uint64_t grow = 0;
};

PastePlan plan_paste(const SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip) {
  PastePlan p;
  p.clip = match_channel_count(doc.channels.size(), clip);
  p.n = p.clip.empty() ? 0 : p.clip[0].size();
  const uint64_t len = doc.length();
  p.at = std::min(pos, len);
  p.grow = p.at + p.n > len ? p.at + p.n - len : 0;
  return p;
}

// Grows every channel to hold the paste. A channel shorter than channel 0
// grows to the same end, so the paste lands at the same frame in each. The
// edit's copy comes with the room (paste_growth); a channel without it moves
// to fresh memory sized at once rather than growing a block at a time.
void grow_for_paste(SampleDoc& doc, const PastePlan& p) {
  const uint64_t need = p.at + p.n;
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    if (doc.channels[c].size() >= need) continue;
    std::vector<float>& ch = doc.channels.write(c);
    move_to_room(ch, need, nullptr);
    ch.resize(need, 0.0f);
  }
}

}  // namespace

uint64_t paste_growth(const SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip) {
  if (doc.channels.empty()) return 0;
  return plan_paste(doc, pos, clip).grow;
}

void apply_trim(SampleDoc& doc, uint64_t start, uint64_t end, bool fade) {
  if (!doc.channels.empty()) {
    const uint64_t len = doc.length();
    const uint64_t e = std::min(end, len);
    if (end < len) delete_audio_range(doc, e, len, false);
    const uint64_t s = std::min(start, e);
    if (s > 0) delete_audio_range(doc, 0, s, false);
    if (fade) {
      const uint64_t total = doc.length();
      const uint64_t n = total < 128 ? total / 2 : 64;
      for (size_t c = 0; c < doc.channels.size(); ++c) {
        std::vector<float>& ch = doc.channels.write(c);
        const uint64_t len_c = std::min<uint64_t>(ch.size(), total);
        for (uint64_t i = 0; i < n; ++i) {
          const float g = static_cast<float>(i) / static_cast<float>(n);
          if (i < len_c) ch[i] *= g;
          if (total - 1 - i < len_c) ch[total - 1 - i] *= g;
        }
      }
    }
  }
  stamp_audio_change(doc);
}

void apply_clear(SampleDoc& doc, uint64_t start, uint64_t end, bool /*ramp*/) {
  const uint64_t e = std::min(end, doc.length());
  const uint64_t s = std::min(start, e);
  for (size_t c = 0; c < doc.channels.size(); ++c) {
    const uint64_t ce = std::min<uint64_t>(e, doc.channels[c].size());
    if (s >= ce) continue;
    std::vector<float>& ch = doc.channels.write(c);
    std::fill(ch.begin() + static_cast<ptrdiff_t>(s), ch.begin() + static_cast<ptrdiff_t>(ce), 0.0f);
  }
  stamp_audio_change(doc);
}

void apply_paste_replace(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  if (!doc.channels.empty()) {
    const PastePlan p = plan_paste(doc, pos, clip);
    grow_for_paste(doc, p);
    for (size_t c = 0; c < doc.channels.size(); ++c) {
      const auto& src = p.clip[c];
      const uint64_t n = std::min<uint64_t>(p.n, src.size());
      std::copy_n(src.begin(), static_cast<ptrdiff_t>(n), doc.channels.write(c).begin() + static_cast<ptrdiff_t>(p.at));
    }
    if (smooth) {
      smooth_seam(doc.channels, p.at);
      smooth_seam(doc.channels, p.at + p.n);
    }
  }
  stamp_audio_change(doc);
}

void apply_paste_mix(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip) {
  if (!doc.channels.empty()) {
    const PastePlan p = plan_paste(doc, pos, clip);
    grow_for_paste(doc, p);
    for (size_t c = 0; c < doc.channels.size(); ++c) {
      const auto& src = p.clip[c];
      float* dst = doc.channels.write(c).data() + p.at;
      const uint64_t n = std::min<uint64_t>(p.n, src.size());
      for (uint64_t i = 0; i < n; ++i) dst[i] += src[i];
    }
  }
  stamp_audio_change(doc);
}

void apply_insert_silence(SampleDoc& doc, uint64_t start, uint64_t end) {
  insert_silence_at(doc, start, end > start ? end - start : 0);
}

void apply_insert_silence_from_dialog(SampleDoc& doc, bool empty_doc, uint32_t rate, uint64_t channel_count,
                                      uint64_t pos, uint64_t length) {
  if (empty_doc) {
    doc.rate = rate;
    doc.channels.assign(channel_count, {});
  }
  insert_silence_at(doc, pos, length);
}

}  // namespace korvane
