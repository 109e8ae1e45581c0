#pragma once
// Operations on a document's audio. Each keeps the stored positions (marker
// positions, region ends, loop points, downbeat) on the audio they pointed at.
// They are handed a document the caller has already made unique.
#include <cstdint>
#include <optional>
#include <vector>

#include "doc/sample_doc.h"
#include "doc/thread_pool.h"

namespace korvane {

void smooth_seam(ChannelBuffers& channels, uint64_t s);
ChannelBuffers match_channel_count(uint64_t n, const ChannelBuffers& clip);
void insert_audio_at(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip, bool smooth);

// insert_audio_at and delete_audio_range in two steps, so that the audio can
// be written while a copy of the document is made: plan on the document as it
// is, write every channel (in place, or from the old channel into the new),
// then finish on the new document (stored positions, seams, revision).
struct InsertPlan {
  uint64_t at = 0, n = 0;
  const ChannelBuffers* clip = nullptr;  // outlives the plan
};
InsertPlan plan_insert(const SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip);
void insert_channel(const InsertPlan& p, size_t c, const std::vector<float>& in, std::vector<float>& out,
                    ThreadPool* pool = nullptr);
void finish_insert(SampleDoc& doc, const InsertPlan& p, bool smooth);
struct DeletePlan {
  uint64_t start = 0, e = 0;  // e within the length
  bool takes = false;         // anything to take out
  bool everything = false;
};
DeletePlan plan_delete(const SampleDoc& doc, uint64_t start, uint64_t end);
void delete_channel(const DeletePlan& p, const std::vector<float>& in, std::vector<float>& out,
                    ThreadPool* pool = nullptr);
void finish_delete(SampleDoc& doc, const DeletePlan& p, bool smooth);
void keep_one_channel(SampleDoc& doc, uint64_t index);
void insert_silence_at(SampleDoc& doc, uint64_t pos, uint64_t n);
ChannelBuffers copy_audio_range(const ChannelBuffers& channels, uint64_t start, uint64_t end);
void delete_audio_range(SampleDoc& doc, uint64_t start, uint64_t end, bool smooth);
// False, with the document untouched, when the resampled audio could not be
// held in memory. All channels are resampled at once on the pool's threads.
[[nodiscard]] bool convert_sample_rate(SampleDoc& doc, uint32_t new_rate, ThreadPool* pool = nullptr);
// The two halves of a conversion between two rates (neither 0), for a
// caller whose document to change is not the one read: the audio at
// new_rate made beside the document (none when it could not be held), and,
// once the channels hold it, the positions, the rate and the stamp.
[[nodiscard]] std::optional<ChannelBuffers> converted_audio(const SampleDoc& doc, uint32_t new_rate,
                                                            ThreadPool* pool = nullptr);
void finish_rate_conversion(SampleDoc& doc, uint32_t new_rate);
// Output i is read at i / x, correctly rounded, between the two samples
// around it.
std::vector<float> resample_linear(const std::vector<float>& samples, double x);
// Every channel of `in` resampled into `out`, which is made the same number
// of channels, each holding exactly its output (memory a channel of `out`
// holds is reused; throws std::bad_alloc,
// before anything is written, when that memory cannot be had). The pool's
// threads share all channels at once.
void resample_channels_into(const ChannelBuffers& in, double x, ChannelBuffers& out, ThreadPool* pool = nullptr);
std::vector<float> mix_to_mono(const ChannelBuffers& channels);

// `in` with [start, end) (within its length) replaced by n samples of src
// (zeros when null), written into `out`: `in` itself (changed in place, the
// tail moved once), or a buffer written over (sized by size_fresh, long
// audio split across the pool's threads).
void write_spliced(const std::vector<float>& in, std::vector<float>& out, uint64_t start, uint64_t end, const float* src,
                   uint64_t n, ThreadPool* pool = nullptr);

// The three rules that move stored positions along with the audio.
void shift_positions_for_insert(SampleDoc& doc, uint64_t at, uint64_t n);
void shift_positions_for_delete(SampleDoc& doc, uint64_t start, uint64_t end);
// Scales by r; truncates unless round_nearest (used by baking in varispeed).
void scale_positions(SampleDoc& doc, double r, bool round_nearest = false);
// Every stored position past `length` is put at `length`.
void keep_positions_within(SampleDoc& doc, uint64_t length);
// More frames than any document can hold: 32-bit samples of one channel
// filling the whole 47-bit address space.
inline constexpr uint64_t kImpossibleLength = uint64_t{1} << 45;
// Every stored position no audio could reach (kImpossibleLength or more) is
// put at the end of the document's audio; the others stay as they are.
void keep_positions_possible(SampleDoc& doc);

}  // namespace korvane
