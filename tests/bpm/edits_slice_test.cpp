/*
 * Tests the edits that rebuild a document's markers from detected beats, pitch changes, slice
 * onsets or a detected tempo. Documents start with tempo 99 and the four mixed markers, so each
 * test can check which markers survive and whether the tempo was replaced. Only the two tempo
 * markers survive, in front and in order, and the new regions follow them. Beat regions mark every
 * fourth onset as a downbeat, set the downbeat to the first onset, and take the tempo from the
 * middle onset interval. Pitch detection works on frames of 882 samples and adds unnamed-end
 * markers named "Pitch NN".
 */
#include "bpm/edits_slice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace korvane {
namespace {

constexpr uint32_t kRate = 44100;

Marker entry(uint64_t pos, std::optional<uint64_t> end = std::nullopt, std::optional<float> bpm = std::nullopt) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.bpm = bpm;
  return m;
}

// A plain marker at 5 without tempo, a region carrying a tempo, a tempo
// marker at 50,000 and a degenerate region with a metre: only the last two
// are tempo markers.
std::vector<Marker> mixed_markers() {
  // A region whose end equals its start, with a metre, counts as a tempo marker.
  Marker metre = entry(60000, 60000);
  metre.beats_per_bar = 3;
  return {entry(5), entry(10, 20, 90.0f), entry(50000, std::nullopt, 100.0f), metre};
}

// The tempo 99 is a value no edit computes, so a test can tell whether an edit changed the tempo.
SampleDoc doc_of(std::vector<float> mono, std::vector<Marker> markers = mixed_markers()) {
  SampleDoc doc = new_sample_doc();
  doc.channels = {mono, mono};
  doc.markers = std::move(markers);
  doc.tempo = 99.0f;
  stamp_audio_change(doc);
  return doc;
}

// Both tempo markers must lead the list, the 50,000 tempo marker first and the metre marker
// second.
void expect_tempo_markers_kept(const SampleDoc& doc) {
  ASSERT_GE(doc.markers.size(), 2u);
  EXPECT_EQ(doc.markers[0].pos, 50000u);
  EXPECT_EQ(doc.markers[0].bpm, 100.0f);
  EXPECT_EQ(doc.markers[1].pos, 60000u);
  EXPECT_EQ(doc.markers[1].beats_per_bar, 3u);
}

// A marker flattened for comparison; a missing end reads as 0.
struct Region {
  uint64_t start, end;
  std::string name;
  MarkerPurpose purpose;
  bool operator==(const Region&) const = default;
};

std::vector<Region> regions_after(const SampleDoc& doc, size_t from) {
  std::vector<Region> out;
  for (size_t i = from; i < doc.markers.size(); ++i) {
    const Marker& m = doc.markers[i];
    out.push_back({m.pos, m.end.value_or(0), m.name, m.purpose});
  }
  return out;
}

// Silence yields no beats, so only the tempo markers remain, no downbeat is set and the tempo
// stays 99. The revision still rises.
TEST(DetectBeats, SilenceKeepsOnlyTheTempoMarkers) {
  SampleDoc doc = doc_of(std::vector<float>(kRate, 0.0f));
  const uint64_t before = doc.revision;
  apply_detect_beats(doc);
  expect_tempo_markers_kept(doc);
  EXPECT_EQ(doc.markers.size(), 2u);
  EXPECT_FALSE(doc.downbeat);
  EXPECT_EQ(doc.tempo, 99.0f);
  EXPECT_GT(doc.revision, before);
}

// Each region runs to the next onset and the last one runs to the length 100,000. Onsets 0 and 4
// are the downbeats. The 22,050-sample spacing gives 44,100 × 60 / 22,050 = 120 BPM.
TEST(DetectBeats, RegionsFromOnsets) {
  SampleDoc doc = doc_of(std::vector<float>(100000));
  apply_beat_regions(doc, {0, 22050, 44100, 66150, 88200});
  expect_tempo_markers_kept(doc);
  const auto D = MarkerPurpose::Downbeat, B = MarkerPurpose::Beat;
  EXPECT_EQ(regions_after(doc, 2), (std::vector<Region>{{0, 22050, "Downbeat", D},
                                                        {22050, 44100, "Beat", B},
                                                        {44100, 66150, "Beat", B},
                                                        {66150, 88200, "Beat", B},
                                                        {88200, 100000, "Downbeat", D}}));
  EXPECT_EQ(doc.downbeat, 0u);
  EXPECT_EQ(doc.tempo, 120.0f);
}

// 0.8 s apart would be 75 BPM but 150 is expected, and 0.3 s apart would be 200 BPM but 100 is
// expected, so the interval tempo is doubled or halved. Four onsets are enough to set the tempo,
// but with three the tempo stays at 99.
TEST(DetectBeats, TempoFromTheMiddleInterval) {
  struct Case {
    double interval_seconds;
    size_t onsets;
    float tempo;
  };
  for (Case c : {Case{0.8, 6, 150.0f}, Case{0.3, 6, 100.0f}, Case{0.5, 4, 120.0f}, Case{0.5, 3, 99.0f}}) {
    OnsetList onsets;
    for (size_t i = 0; i < c.onsets; ++i) onsets.push_back(std::llround(i * c.interval_seconds * kRate));
    SampleDoc doc = doc_of(std::vector<float>(10 * kRate));
    apply_beat_regions(doc, onsets);
    EXPECT_EQ(doc.tempo, c.tempo) << c.interval_seconds << " x" << c.onsets;
  }
}

// Eight bursts start at multiples of 22,000 samples, and the blocks are 220 samples long. Nine
// markers are expected, with the second at 21,780, one block before its burst. The fifth marker is
// a downbeat, the last region ends at the signal length, and the tempo is 44,100 × 60 / 22,000.
TEST(DetectBeats, FromAudio) {
  // Bursts every 100 blocks of 220 samples: each onset lands one block before
  // its burst.
  std::vector<float> x(9 * 22000, 0.0f);
  for (int k = 1; k < 9; ++k)
    for (int i = 0; i < 200; ++i) x[k * 22000 + i] = 0.8f * std::sin(i * 0.3f);
  SampleDoc doc = doc_of(x, {});
  apply_detect_beats(doc);
  ASSERT_EQ(doc.markers.size(), 9u);
  EXPECT_EQ(doc.markers[1].pos, 22000u - 220);
  EXPECT_EQ(doc.markers[4].name, "Downbeat");
  EXPECT_EQ(doc.markers[8].end, x.size());
  EXPECT_EQ(doc.downbeat, 0u);
  EXPECT_FLOAT_EQ(doc.tempo, 44100.0f * 60.0f / 22000.0f);
}

// Three silent 882-sample frames add only the first pitch marker, at 0 and with no end.
TEST(DetectPitchRegions, SilenceGivesOnlyTheFirstMarker) {
  SampleDoc doc = doc_of(std::vector<float>(882 * 3, 0.0f));
  apply_detect_pitch_regions(doc);
  expect_tempo_markers_kept(doc);
  ASSERT_EQ(doc.markers.size(), 3u);
  EXPECT_EQ(doc.markers[2].pos, 0u);
  EXPECT_EQ(doc.markers[2].name, "Pitch 01");
  EXPECT_FALSE(doc.markers[2].end);
}

// 881 samples is less than one 882-sample frame, so no marker is added, but the revision still
// rises.
TEST(DetectPitchRegions, LessThanAFrameAddsNothing) {
  SampleDoc doc = doc_of(std::vector<float>(881, 0.5f));
  const uint64_t before = doc.revision;
  apply_detect_pitch_regions(doc);
  EXPECT_EQ(doc.markers.size(), 2u);
  EXPECT_GT(doc.revision, before);
}

// The move from 100 to 200 Hz marks frame 10. The 210 Hz frames stay too close to 200 to count as
// a move. Frames 25 to 38 are silent, and the tone that resumes at frame 39 marks the third pitch.
TEST(DetectPitchRegions, MarksWherePitchMoves) {
  // 100 Hz for 10 frames, 200 Hz for 10, 210 Hz (under a quarter octave
  // from 200) for 5, then silence, then 100 Hz: 14 frames of silence pass
  // without moving the reference.
  const uint64_t f = 882;
  std::vector<float> x;
  double phase = 0.0;
  auto tone = [&](double hz, uint64_t frames) {
    for (uint64_t i = 0; i < frames * f; ++i) {
      x.push_back(static_cast<float>(0.5 * std::sin(phase + 0.1)));
      phase += 2 * std::numbers::pi * hz / kRate;
    }
  };
  tone(100, 10);
  tone(200, 10);
  tone(210, 5);
  x.resize(x.size() + 14 * f, 0.0f);
  tone(100, 6);
  SampleDoc doc = doc_of(x, {});
  apply_detect_pitch_regions(doc);
  std::vector<std::pair<uint64_t, std::string>> got;
  for (const Marker& m : doc.markers) got.emplace_back(m.pos, m.name);
  EXPECT_EQ(got, (std::vector<std::pair<uint64_t, std::string>>{{0, "Pitch 01"}, {10 * f, "Pitch 02"}, {39 * f, "Pitch 03"}}));
}

// Regions are named by onset order, the last runs to the length 12,000, and the purpose is Basic.
TEST(AutoSlice, RegionsNumberedByOnset) {
  SampleDoc doc = doc_of(std::vector<float>(12000));
  apply_slice_regions(doc, {0, 5000, 9000});
  expect_tempo_markers_kept(doc);
  const auto N = MarkerPurpose::Basic;
  EXPECT_EQ(regions_after(doc, 2), (std::vector<Region>{{0, 5000, "Region #1", N},
                                                        {5000, 9000, "Region #2", N},
                                                        {9000, 12000, "Region #3", N}}));
}

TEST(AutoSlice, OnsetAtTheEndMakesNoRegionButKeepsItsNumber) {
  SampleDoc doc = doc_of(std::vector<float>(12000), {});
  doc.channels = {};  // L = 0: no onset is below the end
  apply_slice_regions(doc, {0, 5000});
  EXPECT_EQ(doc.markers.size(), 1u);
  EXPECT_EQ(doc.markers[0].name, "Region #1");
}

// The bursts start at 13,200 and 17,600, 4,400 samples apart. Settings 0 and 1 give two markers,
// and only setting 2 gives three.
TEST(AutoSlice, EachSensitivityFromAudio) {
  // Two bursts 20 blocks apart: only the most sensitive setting splits them.
  std::vector<float> x(44100, 0.0f);
  for (uint64_t at : {60 * 220, 80 * 220})
    for (int i = 0; i < 88; ++i) x[at + i] = 0.8f * std::sin(i * 0.14f);
  for (uint8_t s : {0, 1, 2}) {
    SampleDoc doc = doc_of(x, {});
    apply_auto_slice(doc, s);
    EXPECT_EQ(doc.markers.size(), s == 2 ? 3u : 2u) << int(s);
  }
}

// Storing a detected tempo sets the tempo and bumps the revision, but leaves all four markers in
// place.
TEST(DetectedBpm, StoresTheTempo) {
  SampleDoc doc = doc_of({});
  const uint64_t before = doc.revision;
  apply_detected_bpm(doc, 123.5f);
  EXPECT_EQ(doc.tempo, 123.5f);
  EXPECT_GT(doc.revision, before);
  EXPECT_EQ(doc.markers.size(), 4u);
}

}  // namespace
}  // namespace korvane
