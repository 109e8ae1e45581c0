#pragma once
// Min/max summaries of a document's audio, so that a change of view finds
// the peaks of every column without rescanning the samples it covers.
//
// Folding follows the waveform's rule: NaN samples are skipped, every other
// sample lowers the running minimum and raises the running maximum. Min and
// max are exact under any grouping, so a column folded from summaries equals
// the column folded sample by sample.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/peak_cache.h"
#include "doc/peak_blocks.h"
#include "doc/sample_doc.h"
#include "doc/thread_pool.h"

namespace korvane {

// Folds the per-sample mean of `channels` (their sum divided by their count)
// over [lo, hi) into (mn, mx).
void fold_mean(const ChannelBuffers& channels, uint64_t lo, uint64_t hi, float& mn, float& mx);

// Block minima and maxima of one sample source, level by level: level 0 has
// one entry per kBlock samples, each further level one per kFan entries of
// the level below. Partial blocks at the end fold what there is.
class MinMaxPyramid {
 public:
  static constexpr uint64_t kBlock = kPeakBlock;
  static constexpr uint64_t kFan = 16;

  // Summary of one channel. The blocks are folded in ranges on the pool's
  // threads when one is given; min and max make the result the same.
  static MinMaxPyramid of_channel(std::span<const float> samples, ThreadPool* pool = nullptr);
  // Summary of the per-sample mean of all channels (each as long as the
  // first).
  // Summary of one channel (of `samples` samples; 0 when not known) whose
  // blocks were folded already (doc/peak_blocks.h): only the levels above
  // them are made.
  static MinMaxPyramid of_blocks(PeakBlocks blocks, uint64_t samples = 0);
  static MinMaxPyramid of_mean(const ChannelBuffers& channels, uint64_t length, ThreadPool* pool = nullptr);

  // Equal summaries hold equal entries.
  bool operator==(const MinMaxPyramid& other) const { return levels_ == other.levels_; }

  // Level 0: the peaks of each block of kBlock samples.
  std::span<const ColumnPeak> blocks() const {
    return levels_.empty() ? std::span<const ColumnPeak>() : std::span<const ColumnPeak>(levels_[0]);
  }

  // Brings the summary of a source that changed only in samples [first,
  // end) up to date, rescanning only the blocks that stretch touches. A
  // source that grew or shrank is rescanned from `first` to its end.
  void update_channel(std::span<const float> samples, uint64_t first, uint64_t end = UINT64_MAX,
                      ThreadPool* pool = nullptr);
  void update_mean(const ChannelBuffers& channels, uint64_t length, uint64_t first, uint64_t end = UINT64_MAX,
                   ThreadPool* pool = nullptr);

  // Asks the processor for the entries a fold with an end near sample `pos`
  // reads from the two lowest levels, ahead of the fold.
  void prefetch_near(uint64_t pos) const;

  // Folds [lo, hi) into (mn, mx) in sample order; `raw(a, b, mn, mx)` folds
  // the source's own samples for the partial blocks at either end.
  template <class RawFold>
  void fold(uint64_t lo, uint64_t hi, float& mn, float& mx, const RawFold& raw) const;

 private:
  // Level 0 over the blocks holding samples [first, end) of a source of n
  // samples (in ranges of blocks on the pool when given), then the entries
  // above them. When n is not the count summarised before, every block
  // from `first` on is made.
  template <class FoldBlock>
  void rebuild(uint64_t n, uint64_t first, uint64_t end, ThreadPool* pool, const FoldBlock& fold_block);
  // The levels above level 0, over the entries blocks [changed, changed_end)
  // reach.
  void build_levels_above(uint64_t changed, uint64_t changed_end);
  void fold_level(size_t level, uint64_t lo, uint64_t hi, float& mn, float& mx) const;

  std::vector<std::vector<ColumnPeak>> levels_;  // min/max; empty block: (+inf, -inf)
  uint64_t samples_ = 0;                         // of the source summarised
};

// The summaries of one document's audio (its audio generation), built on
// demand per source.
struct PeakSummaries {
  uint64_t audio_generation = 0;
  uint64_t length = 0;
  size_t channel_count = 0;
  std::vector<std::optional<MinMaxPyramid>> channels;
  std::optional<MinMaxPyramid> mean;
  uint64_t builds = 0;  // pyramids made whole (not followed along a recording)

  // The buffers summarised: summaries kept for audio no one holds any more
  // can go.
  std::vector<std::weak_ptr<const std::vector<float>>> sources;

  // Empty summaries of `doc`'s audio, none built yet.
  static std::shared_ptr<PeakSummaries> of(const SampleDoc& doc);
  bool audio_held() const;
  bool matches(const SampleDoc& doc) const {
    return audio_generation == doc.audio_generation && length == doc.length() && channel_count == doc.channels.size();
  }
  // Each built on the pool, when given, the first time it is asked for.
  const MinMaxPyramid& channel(const SampleDoc& doc, size_t c, ThreadPool* pool = nullptr);
  const MinMaxPyramid& mean_of(const SampleDoc& doc, ThreadPool* pool = nullptr);
  // Moves the summaries along a change the recorder described (the audio
  // is the same below hint.first_changed); false when the hint does not
  // start at these summaries or does not end at the document.
  bool follow_change(const SampleDoc& doc, const AudioChangeHint& hint);
};

// The summaries of every channel of `doc` (not of their mean, which only the
// Mono layout asks for). A channel's blocks made while its file was read
// (blocks[c], when it has one entry per block of the document's length) are
// taken over; the others are built on the pool.
std::shared_ptr<PeakSummaries> summarise_channels(const SampleDoc& doc, std::vector<PeakBlocks> blocks,
                                                  ThreadPool& pool);

template <class RawFold>
void MinMaxPyramid::fold(uint64_t lo, uint64_t hi, float& mn, float& mx, const RawFold& raw) const {
  if (lo >= hi) return;
  uint64_t first = (lo + kBlock - 1) / kBlock;  // first whole block
  uint64_t last = hi / kBlock;                  // one past the last whole block
  if (levels_.empty() || first >= last) {
    raw(lo, hi, mn, mx);
    return;
  }
  fold_level(0, first, last, mn, mx);
  // A partial block at either end whose whole-block extremes stay inside
  // what the rest gave cannot change the result: its samples are not read.
  // Wide columns then touch no audio at all.
  auto edge = [&](uint64_t a, uint64_t b, uint64_t block) {
    if (a >= b) return;
    const ColumnPeak& e = levels_[0][block];
    if (e.min >= mn && e.max <= mx) return;
    raw(a, b, mn, mx);
  };
  edge(lo, first * kBlock, lo / kBlock);
  edge(last * kBlock, hi, last);
}

}  // namespace korvane
