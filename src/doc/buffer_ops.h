#pragma once
// Operations on a document's audio. Each keeps the stored positions (marker
// positions, region ends, loop points, downbeat) on the audio they pointed at.
// They are handed a document the caller has already made unique.
#include <cstdint>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

void smooth_seam(ChannelBuffers& channels, uint64_t s);
ChannelBuffers match_channel_count(uint64_t n, const ChannelBuffers& clip);
void insert_audio_at(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip, bool smooth);
void keep_one_channel(SampleDoc& doc, uint64_t index);
void insert_silence_at(SampleDoc& doc, uint64_t pos, uint64_t n);
ChannelBuffers copy_audio_range(const ChannelBuffers& channels, uint64_t start, uint64_t end);
void delete_audio_range(SampleDoc& doc, uint64_t start, uint64_t end, bool smooth);
// False, with the document untouched, when the resampled audio could not be
// held in memory.
[[nodiscard]] bool convert_sample_rate(SampleDoc& doc, uint32_t new_rate);
std::vector<float> resample_linear(const std::vector<float>& samples, double x);
std::vector<float> mix_to_mono(const ChannelBuffers& channels);

// The three rules that move stored positions along with the audio.
void shift_positions_for_insert(SampleDoc& doc, uint64_t at, uint64_t n);
void shift_positions_for_delete(SampleDoc& doc, uint64_t start, uint64_t end);
// Scales by r; truncates unless round_nearest (used by baking in varispeed).
void scale_positions(SampleDoc& doc, double r, bool round_nearest = false);

}  // namespace korvane
