#include "ui/peak_summary.h"

#include <algorithm>
#include <limits>

#include "doc/huge_pages.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Folds n consecutive entries. The running values live in registers: a
// float& that might alias the entries would be reloaded every step.
void fold_entries(const ColumnPeak* e, size_t n, float& mn_out, float& mx_out) {
  float mn = mn_out, mx = mx_out;
  size_t k = 0;
#if defined(__SSE2__)
  if (n >= 4) {
    // Two entries a register: lanes 0 and 2 hold minima, 1 and 3 maxima.
    // Entries are never NaN (an empty block is (+inf, -inf)).
    __m128 lo = _mm_set1_ps(kInf), hi = _mm_set1_ps(-kInf);
    for (; k + 2 <= n; k += 2) {
      const __m128 v = _mm_loadu_ps(&e[k].min);
      lo = _mm_min_ps(lo, v);
      hi = _mm_max_ps(hi, v);
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    mn = std::min({mn, l[0], l[2]});
    mx = std::max({mx, h[1], h[3]});
  }
#endif
  for (; k < n; ++k) {
    if (e[k].min < mn) mn = e[k].min;
    if (e[k].max > mx) mx = e[k].max;
  }
  mn_out = mn;
  mx_out = mx;
}

}  // namespace

void fold_mean(const ChannelBuffers& channels, uint64_t lo, uint64_t hi, float& mn, float& mx) {
  if (channels.empty()) return;
  auto count = static_cast<float>(channels.size());
  for (uint64_t s = lo; s < hi; ++s) {
    float sum = 0.0f;
    // A channel shorter than the first adds silence past its end.
    for (const auto& ch : channels) sum += s < ch.size() ? ch[s] : 0.0f;
    fold_sample(sum / count, mn, mx);
  }
}

template <class FoldBlock>
void MinMaxPyramid::rebuild(uint64_t n, uint64_t first, uint64_t end, ThreadPool* pool, const FoldBlock& fold_block) {
  if (levels_.empty()) levels_.emplace_back();
  std::vector<ColumnPeak>& base = levels_[0];
  // A first build sizes an hour's blocks at once (tens of megabytes); one
  // that follows a growing recording keeps the vector's own growth.
  if (base.empty()) reserve_samples(base, (n + kBlock - 1) / kBlock);
  base.resize((n + kBlock - 1) / kBlock);
  const uint64_t from_block = first / kBlock;
  // A stretch that ends inside a source of the same length leaves the
  // blocks after it as they were.
  const uint64_t to_block =
      n == samples_ && end < n ? std::max<uint64_t>((end + kBlock - 1) / kBlock, from_block) : base.size();
  samples_ = n;
  const uint64_t blocks = to_block > from_block ? to_block - from_block : 0;
  const unsigned parts = blocks < 4096 ? 1 : parts_for(pool);
  run_parts(pool, parts, [&](unsigned i) {
    auto [lo_part, hi_part] = split_range(blocks, i, parts);
    for (uint64_t b = from_block + lo_part; b < from_block + hi_part; ++b) {
      const uint64_t lo = b * kBlock;
      float mn = kInf, mx = -kInf;
      fold_block(lo, std::min(lo + kBlock, n), mn, mx);
      base[b] = {mn, mx};
    }
  });
  build_levels_above(from_block, to_block);
}

void MinMaxPyramid::build_levels_above(uint64_t changed, uint64_t changed_end) {
  size_t level = 1;
  for (; levels_[level - 1].size() > kFan; ++level) {
    if (level == levels_.size()) levels_.emplace_back();  // before taking references into levels_
    const auto& below = levels_[level - 1];
    std::vector<ColumnPeak>& up = levels_[level];
    const size_t old_size = up.size();
    up.resize((below.size() + kFan - 1) / kFan);
    // Entries past the old end are new whatever changed (a level that
    // appears as the audio grows is made whole).
    changed = std::min<uint64_t>(changed / kFan, old_size);
    changed_end = up.size() == old_size ? std::min<uint64_t>((changed_end + kFan - 1) / kFan, up.size()) : up.size();
    for (size_t u = changed; u < changed_end; ++u) {
      float mn = kInf, mx = -kInf;
      const size_t end = std::min(below.size(), (u + 1) * kFan);
      fold_entries(below.data() + u * kFan, end - u * kFan, mn, mx);
      up[u] = {mn, mx};
    }
  }
  levels_.resize(level);
}

MinMaxPyramid MinMaxPyramid::of_channel(std::span<const float> samples, ThreadPool* pool) {
  MinMaxPyramid p;
  p.update_channel(samples, 0, UINT64_MAX, pool);
  return p;
}

MinMaxPyramid MinMaxPyramid::of_blocks(PeakBlocks blocks, uint64_t samples) {
  MinMaxPyramid p;
  p.samples_ = samples;
  p.levels_.push_back(std::move(blocks));
  p.build_levels_above(0, p.levels_[0].size());
  return p;
}

MinMaxPyramid MinMaxPyramid::of_mean(const ChannelBuffers& channels, uint64_t length, ThreadPool* pool) {
  MinMaxPyramid p;
  p.update_mean(channels, length, 0, UINT64_MAX, pool);
  return p;
}

void MinMaxPyramid::update_channel(std::span<const float> samples, uint64_t first, uint64_t end, ThreadPool* pool) {
  rebuild(samples.size(), first, end, pool, [&](uint64_t lo, uint64_t hi, float& mn, float& mx) {
    fold_samples(samples.subspan(lo, hi - lo), mn, mx);
  });
}

void MinMaxPyramid::update_mean(const ChannelBuffers& channels, uint64_t length, uint64_t first, uint64_t end,
                                ThreadPool* pool) {
  rebuild(length, first, end, pool,
          [&](uint64_t lo, uint64_t hi, float& mn, float& mx) { fold_mean(channels, lo, hi, mn, mx); });
}

void MinMaxPyramid::prefetch_near(uint64_t pos) const {
  // The group of kFan entries holding the edge's block, at the two lowest
  // levels: a fold ending there reads up to it, one starting there from it.
  uint64_t k = pos / kBlock;
  for (size_t level = 0; level < std::min<size_t>(levels_.size(), 2); ++level, k /= kFan) {
    const auto& entries = levels_[level];
    const uint64_t from = k / kFan * kFan;
    const uint64_t to = std::min<uint64_t>(from + kFan, entries.size());
    for (uint64_t e = from; e < to; e += 8) __builtin_prefetch(entries.data() + e);
    if (from < to) __builtin_prefetch(entries.data() + to - 1);
  }
}

void MinMaxPyramid::fold_level(size_t level, uint64_t lo, uint64_t hi, float& mn, float& mx) const {
  const auto& entries = levels_[level];
  auto fold_range = [&](uint64_t a, uint64_t b) {
    if (a < b) fold_entries(entries.data() + a, b - a, mn, mx);
  };
  uint64_t first = (lo + kFan - 1) / kFan;
  uint64_t last = hi / kFan;
  if (level + 1 >= levels_.size() || first >= last) {
    fold_range(lo, hi);
    return;
  }
  fold_range(lo, first * kFan);
  fold_level(level + 1, first, last, mn, mx);
  fold_range(last * kFan, hi);
}

const MinMaxPyramid& PeakSummaries::channel(const SampleDoc& doc, size_t c, ThreadPool* pool) {
  if (channels.size() != channel_count) channels.resize(channel_count);
  auto& slot = channels[c];
  if (!slot) {
    ++builds;
    const auto& ch = doc.channels[c];
    slot = MinMaxPyramid::of_channel(std::span<const float>(ch).first(std::min<uint64_t>(length, ch.size())), pool);
  }
  return *slot;
}

std::shared_ptr<PeakSummaries> PeakSummaries::of(const SampleDoc& doc) {
  auto s = std::make_shared<PeakSummaries>();
  s->audio_generation = doc.audio_generation;
  s->length = doc.length();
  s->channel_count = doc.channels.size();
  s->sources.reserve(s->channel_count);
  for (size_t c = 0; c < s->channel_count; ++c) s->sources.push_back(doc.channels.watch(c));
  return s;
}

bool PeakSummaries::audio_held() const {
  return std::none_of(sources.begin(), sources.end(), [](const auto& w) { return w.expired(); });
}

std::shared_ptr<PeakSummaries> summarise_channels(const SampleDoc& doc, std::vector<PeakBlocks> blocks,
                                                  ThreadPool& pool) {
  auto s = PeakSummaries::of(doc);
  s->channels.resize(s->channel_count);
  const uint64_t block_count = (s->length + MinMaxPyramid::kBlock - 1) / MinMaxPyramid::kBlock;
  for (size_t c = 0; c < s->channel_count; ++c) {
    if (c < blocks.size() && blocks[c].size() == block_count && doc.channels[c].size() >= s->length)
      s->channels[c] = MinMaxPyramid::of_blocks(std::move(blocks[c]), s->length);
    else
      s->channel(doc, c, &pool);
  }
  return s;
}

const MinMaxPyramid& PeakSummaries::mean_of(const SampleDoc& doc, ThreadPool* pool) {
  if (!mean) {
    ++builds;
    mean = MinMaxPyramid::of_mean(doc.channels, length, pool);
  }
  return *mean;
}

bool PeakSummaries::follow_change(const SampleDoc& doc, const AudioChangeHint& hint) {
  if (hint.from != audio_generation || hint.to != doc.audio_generation || channel_count != doc.channels.size()) return false;
  const uint64_t n = doc.length();
  // Audio of another length is new past the old end (and a channel may end
  // before the document): the summaries are made again from the change on.
  const uint64_t end = n == length ? hint.end_changed : UINT64_MAX;
  for (size_t c = 0; c < channels.size(); ++c) {
    if (!channels[c]) continue;
    const auto& ch = doc.channels[c];
    channels[c]->update_channel(std::span<const float>(ch).first(std::min<uint64_t>(n, ch.size())),
                                hint.first_changed, end);
  }
  if (mean) mean->update_mean(doc.channels, n, hint.first_changed, end);
  audio_generation = doc.audio_generation;
  length = n;
  return true;
}

}  // namespace korvane
