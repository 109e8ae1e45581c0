#pragma once
// Edits that analyse the audio and rewrite the markers from the result, or
// store a detected tempo. The slicing edits keep the tempo markers (so the
// tempo map survives) and drop every other entry before adding their own.
// Each is handed a document already made unique and renews its revision.
#include <cstdint>

#include "bpm/onset_detect.h"
#include "doc/sample_doc.h"

namespace korvane {

// Removes every region and every entry without tempo data, keeping order.
void keep_tempo_markers(SampleDoc& doc);

// Onsets at sensitivity 1 become Downbeat/Beat regions (a downbeat every
// fourth); sets the downbeat and, from 4 onsets on, the tempo.
void apply_detect_beats(SampleDoc& doc);
// Plain markers "Pitch 01", ... where the pitch of 20 ms frames moves by more
// than a quarter of an octave.
void apply_detect_pitch_regions(SampleDoc& doc);
// Onsets at the given sensitivity (0 to 2) become "Region #n" regions.
void apply_auto_slice(SampleDoc& doc, uint8_t sensitivity);
void apply_detected_bpm(SampleDoc& doc, float bpm);

// The steps after detection of the beat and slice edits, for given onsets.
void apply_beat_regions(SampleDoc& doc, const OnsetList& onsets);
void apply_slice_regions(SampleDoc& doc, const OnsetList& onsets);

}  // namespace korvane
