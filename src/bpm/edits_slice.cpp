/*
 * Rewrites a document's marker list from analysis of its audio. Onsets become beat or slice
 * regions, pitch changes become plain markers, and a detected tempo is stored. Each slicing edit
 * first calls keep_tempo_markers and then appends its own entries; every edit ends with
 * stamp_marks_change.
 */
#include "bpm/edits_slice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bpm/onset_detect.h"
#include "doc/buffer_ops.h"
#include "doc/zero_cross.h"

namespace korvane {

namespace {

Marker new_entry(uint64_t pos, std::optional<uint64_t> end, std::string name, MarkerPurpose purpose) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.name = std::move(name);
  m.purpose = purpose;
  return m;
}

// Zero-crossing pitch of each whole frame of F samples; 0 for near silence.
std::vector<float> frame_pitches(const std::vector<float>& mono, uint32_t rate, uint64_t frame) {
  // Integer division drops a trailing partial frame; for example, 1000 samples in frames of 960
  // give one pitch.
  std::vector<float> pitches(mono.size() / frame);
  for (size_t k = 0; k < pitches.size(); ++k) {
    const float* x = mono.data() + k * frame;
    // A mean square under 1e-6 counts as silence and gets pitch 0, which the marker loop treats as
    // having no reference.
    pitches[k] = mean_square(x, frame) < 0.000001f ? 0.0f : crossing_rate(count_sign_changes(x, frame), rate, frame);
  }
  return pitches;
}

std::string pitch_name(unsigned counter) {
  char text[32];
  // At least two digits, so names run from Pitch 01 to Pitch 99 and then Pitch 100.
  std::snprintf(text, sizeof text, "Pitch %02u", counter);
  return text;
}

}  // namespace

void keep_tempo_markers(SampleDoc& doc) {
  std::erase_if(doc.markers, [](const Marker& m) { return !m.is_tempo_marker(); });
}

void apply_detect_beats(SampleDoc& doc) { apply_beat_regions(doc, detect_onsets(doc.channels, doc.rate, 1)); }

void apply_beat_regions(SampleDoc& doc, const OnsetList& onsets) {
  keep_tempo_markers(doc);
  const uint64_t length = doc.length();
  for (size_t i = 0; i < onsets.size(); ++i) {
    const uint64_t end = i + 1 < onsets.size() ? onsets[i + 1] : length;
    // Equal neighbouring onsets make no region, but the index still advances, so downbeats follow
    // onset indices rather than regions.
    if (onsets[i] >= end) continue;
    const bool down = i % 4 == 0;
    doc.markers.push_back(new_entry(onsets[i], end, down ? "Downbeat" : "Beat",
                                    down ? MarkerPurpose::Downbeat : MarkerPurpose::Beat));
  }
  if (!onsets.empty()) doc.downbeat = onsets.front();
  // With no tempo from the onsets, doc.tempo keeps its old value.
  if (const auto tempo = tempo_from_onsets(onsets, doc.rate)) doc.tempo = *tempo;
  stamp_marks_change(doc);
}

void apply_detect_pitch_regions(SampleDoc& doc) {
  const std::vector<float> mono = mix_to_mono(doc.channels);
  // Frames are 1/50 s long with a floor of 64 samples; for example, 44100 Hz gives 882.
  const uint64_t frame = std::max<uint64_t>(doc.rate / 50, 64);
  const std::vector<float> pitches = frame_pitches(mono, doc.rate, frame);
  keep_tempo_markers(doc);
  if (!pitches.empty()) {
    unsigned counter = 1;
    doc.markers.push_back(new_entry(0, std::nullopt, pitch_name(counter), MarkerPurpose::Basic));
    float reference = pitches[0];
    for (size_t k = 1; k < pitches.size(); ++k) {
      const float p = pitches[k];
      // A move of more than a quarter octave, such as 440 to 530 Hz (log2 about 0.27), starts a
      // marker and becomes the new reference.
      if (reference > 0.0f && p > 0.0f && std::abs(std::log2(p / reference)) > 0.25f) {
        doc.markers.push_back(new_entry(k * frame, std::nullopt, pitch_name(++counter), MarkerPurpose::Basic));
        reference = p;
      } else if (reference <= 0.0f) {
        reference = p;
      }
    }
  }
  stamp_marks_change(doc);
}

void apply_auto_slice(SampleDoc& doc, uint8_t sensitivity) {
  apply_slice_regions(doc, detect_onsets(doc.channels, doc.rate, sensitivity));
}

void apply_slice_regions(SampleDoc& doc, const OnsetList& onsets) {
  keep_tempo_markers(doc);
  const uint64_t length = doc.length();
  for (size_t i = 0; i < onsets.size(); ++i) {
    const uint64_t end = i + 1 < onsets.size() ? onsets[i + 1] : length;
    // Names use the onset index plus 1, so a skipped onset leaves a gap in the numbering.
    if (onsets[i] < end)
      doc.markers.push_back(new_entry(onsets[i], end, "Region #" + std::to_string(i + 1), MarkerPurpose::Basic));
  }
  stamp_marks_change(doc);
}

void apply_detected_bpm(SampleDoc& doc, float bpm) {
  // Stored as given; nothing here rounds or clamps it.
  doc.tempo = bpm;
  stamp_marks_change(doc);
}

}  // namespace korvane
