#include "app/commands/audio_edits.h"

#include <algorithm>

#include "app/commands/edit_frame.h"
#include "doc/edits_channel.h"
#include "doc/edits_range.h"
#include "doc/edits_value.h"

namespace korvane {

void edit_cut(AppState& app, uint64_t start, uint64_t end, bool smooth) {
  run_edit(app, "Cut", [&](SampleDoc& d) { apply_delete_range(d, start, end, smooth); });
}
void edit_delete(AppState& app, uint64_t start, uint64_t end, bool smooth) {
  run_edit(app, "Delete", [&](SampleDoc& d) { apply_delete_range(d, start, end, smooth); });
}
void edit_trim(AppState& app, uint64_t start, uint64_t end, bool fade) {
  run_edit(app, "Trim", [&](SampleDoc& d) { apply_trim(d, start, end, fade); });
}
void edit_delete_after_loop(AppState& app, uint64_t start, uint64_t end) {
  run_edit(app, "Delete part after loop", [&](SampleDoc& d) { apply_delete_range(d, start, end, false); });
}
void edit_clear(AppState& app, uint64_t start, uint64_t end, bool ramp) {
  run_edit(app, "Clear", [&](SampleDoc& d) { apply_clear(d, start, end, ramp); });
}
void edit_paste_insert(AppState& app, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  size_t longest = 0;
  for (const auto& ch : clip) longest = std::max(longest, ch.size());
  run_edit(app, "Paste insert", [&](SampleDoc& d) { apply_paste_insert(d, pos, clip, smooth); }, longest);
}
void edit_paste_replace(AppState& app, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  run_edit(app, "Paste replace", [&](SampleDoc& d) { apply_paste_replace(d, pos, clip, smooth); });
}
void edit_paste_mix(AppState& app, uint64_t pos, const ChannelBuffers& clip) {
  run_edit(app, "Paste mix", [&](SampleDoc& d) { apply_paste_mix(d, pos, clip); });
}
void edit_insert_silence(AppState& app, uint64_t start, uint64_t end) {
  const uint64_t length = end > start ? end - start : 0;
  run_edit(app, "Insert silence", [&](SampleDoc& d) { apply_insert_silence(d, start, end); }, length);
}
void edit_insert_silence_from_dialog(AppState& app, bool empty_doc, uint32_t rate, uint64_t channel_count,
                                     uint64_t pos, uint64_t length) {
  run_edit(
      app, "Insert silence",
      [&](SampleDoc& d) { apply_insert_silence_from_dialog(d, empty_doc, rate, channel_count, pos, length); }, length);
}

void edit_reverse_polarity(AppState& app, uint64_t start, uint64_t end) {
  run_value_edit(app, "Reverse polarity", [&](const SampleDoc& d) { return reverse_polarity_edit(d, start, end); });
}
void edit_normalize(AppState& app, uint64_t start, uint64_t end) {
  run_value_edit(app, "Normalize", [&](const SampleDoc& d) { return normalize_edit(d, start, end, app.pool.get()); });
}
void edit_fade_in(AppState& app, uint64_t start, uint64_t end) {
  run_value_edit(app, "Fade in", [&](const SampleDoc& d) { return fade_in_edit(d, start, end); });
}
void edit_fade_out(AppState& app, uint64_t start, uint64_t end) {
  run_value_edit(app, "Fade out", [&](const SampleDoc& d) { return fade_out_edit(d, start, end); });
}
void edit_declick_in(AppState& app, uint64_t start, uint64_t end) {
  run_edit(app, "Declick in", [&](SampleDoc& d) { apply_declick_in(d, start, end); });
}
void edit_declick_out(AppState& app, uint64_t start, uint64_t end) {
  run_edit(app, "Declick out", [&](SampleDoc& d) { apply_declick_out(d, start, end); });
}
void edit_center(AppState& app, uint64_t start, uint64_t end) {
  run_value_edit(app, "Center", [&](const SampleDoc& d) { return center_edit(d, start, end); });
}
void edit_reverse(AppState& app, uint64_t start, uint64_t end) {
  run_edit(app, "Reverse", [&](SampleDoc& d) { apply_reverse(d, start, end); });
}
void edit_normalize_all_regions(AppState& app, const std::vector<std::pair<uint64_t, uint64_t>>& spans,
                                const std::vector<float>& peaks, float target) {
  run_edit(app, "Normalize all regions",
           [&](SampleDoc& d) { apply_normalize_all_regions(d, spans, peaks, target); });
}

void edit_set_resolution(AppState& app, SampleDepth depth) {
  run_edit(app, "Resolution", [&](SampleDoc& d) { apply_set_resolution(d, depth); });
}
void edit_convert_to_stereo(AppState& app) { run_edit(app, "Convert to stereo", apply_convert_to_stereo); }
void edit_convert_to_mono(AppState& app) { run_edit(app, "Convert to mono", apply_convert_to_mono); }
void edit_swap_channels(AppState& app) { run_edit(app, "Swap channels", apply_swap_channels); }
void edit_left_to_mono(AppState& app) { run_edit(app, "Left to mono", apply_left_to_mono); }
void edit_right_to_mono(AppState& app) { run_edit(app, "Right to mono", apply_right_to_mono); }
void edit_mono_format(AppState& app) { run_edit(app, "Mono format", apply_mono_format); }
void edit_bake_in_varispeed(AppState& app, double x) {
  run_edit(app, "Bake in varispeed", [&](SampleDoc& d) { apply_bake_in_varispeed(d, x); });
}

}  // namespace korvane
