/*
 * Turns each audio edit command into one call into the edit frame under a fixed undo label.
 * Deletions and insertions go through run_delete and run_insert, which plan the change against the
 * current document and then write every channel while it is copied. Other edits that change length
 * or channel layout hand run_edit a function that changes the document. Sample value edits hand
 * run_value_edit a function that computes the edit from the unchanged document. The edit frame
 * performs its own checks, so these functions only pass the ranges and options through.
 */
#include "app/commands/audio_edits.h"

#include <algorithm>

#include "app/commands/edit_frame.h"
#include "doc/buffer_ops.h"
#include "doc/edits_channel.h"
#include "doc/edits_range.h"
#include "doc/edits_value.h"

namespace korvane {

namespace {

// Range edits that take audio out or put it in write the new channels while
// the document is copied: each sample is copied once, not copied and then
// moved up or down.
void run_delete(AppState& app, std::string label, uint64_t start, uint64_t end, bool smooth) {
  // Returning before the plan is made means a refused edit neither reads the document nor copies
  // any audio.
  if (!edits_allowed(app)) return;
  // The plan is made once from the document as it is now, and both the per-channel writes and
  // finish_delete read it by reference inside run_copy_edit.
  const DeletePlan p = plan_delete(*app.doc, start, end);
  // The channel index is not needed, because a deletion removes the same span from every channel.
  const ChannelCopy write = [&](size_t, const std::vector<float>& in, std::vector<float>& out) {
    delete_channel(p, in, out, app.pool.get());
  };
  run_copy_edit(app, std::move(label), write, [&](SampleDoc& d) { finish_delete(d, p, smooth); });
}

void run_insert(AppState& app, std::string label, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  if (!edits_allowed(app)) return;
  // The clip is read while the document's channels are being rewritten. If it is those same
  // channels, it is copied first and the call runs once more with the copy, which no longer
  // aliases the document, so the recursion stops there.
  if (&clip == &app.doc->channels) {  // the document into itself
    const ChannelBuffers copy = clip;
    run_insert(app, std::move(label), pos, copy, smooth);
    return;
  }
  // insert_channel takes the channel index, because each channel receives its own clip data at
  // pos.
  const InsertPlan p = plan_insert(*app.doc, pos, clip);
  const ChannelCopy write = [&](size_t c, const std::vector<float>& in, std::vector<float>& out) {
    insert_channel(p, c, in, out, app.pool.get());
  };
  // The longest clip channel is passed to run_copy_edit; for example, clip channels of 100 and 80
  // samples give 100.
  size_t longest = 0;
  for (const auto& ch : clip) longest = std::max(longest, ch.size());
  run_copy_edit(app, std::move(label), write, [&](SampleDoc& d) { finish_insert(d, p, smooth); }, longest);
}

}  // namespace

void edit_cut(AppState& app, uint64_t start, uint64_t end, bool smooth) { run_delete(app, "Cut", start, end, smooth); }
void edit_delete(AppState& app, uint64_t start, uint64_t end, bool smooth) {
  run_delete(app, "Delete", start, end, smooth);
}
// Trim and Clear go through run_edit with a whole-document function rather than the
// copy-while-writing path used for deletions.
void edit_trim(AppState& app, uint64_t start, uint64_t end, bool fade) {
  run_edit(app, "Trim", [&](SampleDoc& d) { apply_trim(d, start, end, fade); });
}
void edit_delete_after_loop(AppState& app, uint64_t start, uint64_t end) {
  run_delete(app, "Delete part after loop", start, end, false);
}
void edit_clear(AppState& app, uint64_t start, uint64_t end, bool ramp) {
  run_edit(app, "Clear", [&](SampleDoc& d) { apply_clear(d, start, end, ramp); });
}
void edit_paste_insert(AppState& app, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  run_insert(app, "Paste insert", pos, clip, smooth);
}
void edit_paste_replace(AppState& app, uint64_t pos, const ChannelBuffers& clip, bool smooth) {
  // paste_growth is computed from the document before the edit, with the same position and clip
  // that the edit receives.
  run_edit(app, "Paste replace", [&](SampleDoc& d) { apply_paste_replace(d, pos, clip, smooth); },
           paste_growth(*app.doc, pos, clip));
}
void edit_paste_mix(AppState& app, uint64_t pos, const ChannelBuffers& clip) {
  run_edit(app, "Paste mix", [&](SampleDoc& d) { apply_paste_mix(d, pos, clip); }, paste_growth(*app.doc, pos, clip));
}
void edit_insert_silence(AppState& app, uint64_t start, uint64_t end) {
  // When end is not after start, the length passed on is 0 rather than a wrapped unsigned
  // difference; for example, start 500 and end 200 give 0, not about 1.8e19.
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
  // The value edits build their change from a const document, leaving the edit frame to apply it.
  run_value_edit(app, "Reverse polarity", [&](const SampleDoc& d) { return reverse_polarity_edit(d, start, end); });
}
void edit_normalize(AppState& app, uint64_t start, uint64_t end) {
  // Normalize is the one value edit here that is given the thread pool for its computation.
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
  // The spans, peaks and target are passed unchanged to apply_normalize_all_regions, which pairs
  // each span with its peak.
  run_edit(app, "Normalize all regions",
           [&](SampleDoc& d) { apply_normalize_all_regions(d, spans, peaks, target); });
}

void edit_set_resolution(AppState& app, SampleDepth depth) {
  run_edit(app, "Resolution", [&](SampleDoc& d) { apply_set_resolution(d, depth); });
}
// The channel and format edits take no range and pass their apply functions to run_edit directly.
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
