/*
 * Range edits take sample positions start and end, or a paste position pos together with a clip of
 * channels. Value edits take a range and change samples in place. Channel and format edits act on
 * the whole document. Each function leaves the decision about whether the edit may run to the edit
 * frame.
 */
#pragma once
// The audio edit commands: each runs its body inside the edit frame under
// its undo label. Range edits, sample value edits, channel and format edits.
#include <cstdint>
#include <utility>
#include <vector>

#include "app/app_state.h"

namespace korvane {

// Range edits.
void edit_cut(AppState& app, uint64_t start, uint64_t end, bool smooth);
void edit_delete(AppState& app, uint64_t start, uint64_t end, bool smooth);
void edit_trim(AppState& app, uint64_t start, uint64_t end, bool fade);
void edit_delete_after_loop(AppState& app, uint64_t start, uint64_t end);
void edit_clear(AppState& app, uint64_t start, uint64_t end, bool ramp);
// The clip may be the document's own channels; the insert copies it first in that case.
void edit_paste_insert(AppState& app, uint64_t pos, const ChannelBuffers& clip, bool smooth);
void edit_paste_replace(AppState& app, uint64_t pos, const ChannelBuffers& clip, bool smooth);
void edit_paste_mix(AppState& app, uint64_t pos, const ChannelBuffers& clip);
// When end is not after start, the length reported to the edit frame is 0.
void edit_insert_silence(AppState& app, uint64_t start, uint64_t end);
// empty_doc, rate and channel_count are passed unchanged to apply_insert_silence_from_dialog,
// which is given the dialog's answers about the document's format.
void edit_insert_silence_from_dialog(AppState& app, bool empty_doc, uint32_t rate, uint64_t channel_count,
                                     uint64_t pos, uint64_t length);

// Sample value edits.
void edit_reverse_polarity(AppState& app, uint64_t start, uint64_t end);
void edit_normalize(AppState& app, uint64_t start, uint64_t end);
void edit_fade_in(AppState& app, uint64_t start, uint64_t end);
void edit_fade_out(AppState& app, uint64_t start, uint64_t end);
void edit_declick_in(AppState& app, uint64_t start, uint64_t end);
void edit_declick_out(AppState& app, uint64_t start, uint64_t end);
void edit_center(AppState& app, uint64_t start, uint64_t end);
void edit_reverse(AppState& app, uint64_t start, uint64_t end);
// spans and peaks are passed through unchanged, so they are expected to line up entry by entry.
void edit_normalize_all_regions(AppState& app, const std::vector<std::pair<uint64_t, uint64_t>>& spans,
                                const std::vector<float>& peaks, float target);

// Channel and format edits.
void edit_set_resolution(AppState& app, SampleDepth depth);
void edit_convert_to_stereo(AppState& app);
void edit_convert_to_mono(AppState& app);
void edit_swap_channels(AppState& app);
void edit_left_to_mono(AppState& app);
void edit_right_to_mono(AppState& app);
void edit_mono_format(AppState& app);
// x is passed unchanged to apply_bake_in_varispeed.
void edit_bake_in_varispeed(AppState& app, double x);

}  // namespace korvane
