#pragma once
// Edits of the channel layout, the saved resolution and baked-in varispeed.
#include "doc/sample_doc.h"

namespace korvane {

void apply_set_resolution(SampleDoc& doc, SampleDepth depth);
void apply_convert_to_stereo(SampleDoc& doc);
void apply_convert_to_mono(SampleDoc& doc);
void apply_swap_channels(SampleDoc& doc);
void apply_left_to_mono(SampleDoc& doc);
void apply_right_to_mono(SampleDoc& doc);
void apply_mono_format(SampleDoc& doc);
void apply_bake_in_varispeed(SampleDoc& doc, double x);

// Two channels of equal length whose samples are equal pair by pair
// (0.0 equals -0.0, NaN equals nothing). The dispatcher tests it first.
bool channels_identical(const SampleDoc& doc);

}  // namespace korvane
