#pragma once
// Edits that take audio out of the document, put audio in or silence a
// range. Stored positions move with the audio through the buffer operations.
#include <cstdint>

#include "doc/sample_doc.h"

namespace korvane {

// Keeps only [start, end); with `fade` the kept audio fades in and out.
void apply_trim(SampleDoc& doc, uint64_t start, uint64_t end, bool fade);
// Silences [start, end); the ramp flag would only shape samples that are
// already zero, so it changes nothing.
void apply_clear(SampleDoc& doc, uint64_t start, uint64_t end, bool ramp);
// How far a paste at `pos` makes the audio grow: the room its copy wants.
uint64_t paste_growth(const SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip);
void apply_paste_replace(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip, bool smooth);
void apply_paste_mix(SampleDoc& doc, uint64_t pos, const ChannelBuffers& clip);
// end - start zero samples in front of start.
void apply_insert_silence(SampleDoc& doc, uint64_t start, uint64_t end);
// The dialog form: an empty document first takes the rate and channel count.
void apply_insert_silence_from_dialog(SampleDoc& doc, bool empty_doc, uint32_t rate, uint64_t channel_count,
                                      uint64_t pos, uint64_t length);

}  // namespace korvane
