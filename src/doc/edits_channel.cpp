/*
 * Edits that change the channel count or order, the resolution used when saving, and a varispeed
 * baked into the samples. Each edit checks its channel count first and returns without stamping
 * when that check fails, so nothing is marked changed. Where samples change, the edit calls
 * stamp_audio_change; a depth change calls stamp_marks_change.
 */
#include "doc/edits_channel.h"

#include <algorithm>
#include <utility>

#include "doc/buffer_ops.h"
#include "doc/numeric.h"

namespace korvane {

void apply_set_resolution(SampleDoc& doc, SampleDepth depth) {
  doc.depth = depth;
  // The samples stay as they are (the depth applies when saving): every
  // cache of them stays valid.
  stamp_marks_change(doc);
}

void apply_convert_to_stereo(SampleDoc& doc) {
  // Only a mono document gains a second channel, a copy of the first. Empty and stereo documents
  // are left alone.
  if (doc.channels.size() != 1) return;
  doc.channels.push_back(doc.channels[0]);
  stamp_audio_change(doc);
}

void apply_convert_to_mono(SampleDoc& doc) {
  if (doc.channels.size() <= 1) return;
  std::vector<float> mono = mix_to_mono(doc.channels);
  doc.channels.clear();
  doc.channels.push_back(std::move(mono));
  stamp_audio_change(doc);
}

void apply_swap_channels(SampleDoc& doc) {
  if (doc.channels.size() < 2) return;
  std::swap(doc.channels[0], doc.channels[1]);
  stamp_audio_change(doc);
}

void apply_left_to_mono(SampleDoc& doc) { keep_one_channel(doc, 0); }
void apply_right_to_mono(SampleDoc& doc) { keep_one_channel(doc, 1); }

bool channels_identical(const SampleDoc& doc) {
  if (doc.channels.size() != 2) return false;
  const auto& l = doc.channels[0];
  const auto& r = doc.channels[1];
  if (l.size() != r.size()) return false;
  for (size_t i = 0; i < l.size(); ++i)
    if (!(l[i] == r[i])) return false;
  return true;
}

void apply_mono_format(SampleDoc& doc) {
  // Drops the right channel only when it matches the left exactly, so no audio is lost.
  if (!channels_identical(doc)) return;
  doc.channels.pop_back();
  stamp_audio_change(doc);
}

void apply_bake_in_varispeed(SampleDoc& doc, double x) {
  // Zero, negative and NaN rates are rejected, because the negated comparison is false for NaN,
  // and 1 would change nothing. For x = 2, r = 0.5: channels resample with ratio 0.5, positions
  // scale by 0.5, and 120 bpm becomes 240, clamped into [20, 999.999].
  if (!(x > 0.0) || x == 1.0) return;
  const double r = 1.0 / x;
  for (auto& ch : doc.channels) ch = resample_linear(ch, r);
  // Positions round to the nearest sample here, unlike a rate conversion.
  scale_positions(doc, r, /*round_nearest=*/true);
  auto faster = [x](float bpm) { return static_cast<float>(std::clamp(static_cast<double>(bpm) * x, 20.0, 999.999)); };
  for (auto& m : doc.markers)
    if (m.bpm) m.bpm = faster(*m.bpm);
  doc.tempo = faster(doc.tempo);
  stamp_audio_change(doc);
}

}  // namespace korvane
