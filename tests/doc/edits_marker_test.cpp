/*
 * Tests the marker edits on a SampleDoc: snapping markers to zero crossings, splitting regions,
 * turning plain markers into regions, naming slices by their sound, assigning trigger notes, and
 * the small single-marker edits. The file-local helpers build a stereo document from one mono
 * buffer and read back marker positions or names in list order. Most tests record doc.revision
 * first, then check whether the edit renewed it or left it alone.
 */
#include "doc/edits_marker.h"

#include <gtest/gtest.h>

#include "doc/marker_fixtures.h"

#include <cmath>
#include <numbers>

namespace korvane {
namespace {

using test::plain;
using test::region;

// A plain marker with a bpm set. The marker-to-region conversion leaves markers like this without
// an end.
Marker tempo_marker(uint64_t pos, float bpm) {
  Marker m = plain(pos);
  m.bpm = bpm;
  return m;
}

// Both channels get the same mono data. stamp_audio_change runs after the channels and markers are
// set, so the revision a test records as its starting point belongs to the finished document.
SampleDoc doc_of(std::vector<float> mono, std::vector<Marker> markers = {}, uint32_t rate = 44100) {
  SampleDoc doc = new_sample_doc();
  doc.rate = rate;
  doc.channels = {mono, mono};
  doc.markers = std::move(markers);
  stamp_audio_change(doc);
  return doc;
}

// Reads marker positions in list order, not sorted, so each expectation follows the order the
// markers were given in.
std::vector<uint64_t> positions(const SampleDoc& doc) {
  std::vector<uint64_t> out;
  for (const Marker& m : doc.markers) out.push_back(m.pos);
  return out;
}

std::vector<std::string> names(const SampleDoc& doc) {
  std::vector<std::string> out;
  for (const Marker& m : doc.markers) out.push_back(m.name);
  return out;
}

// The sign flips between samples 1 and 2 and between 3 and 4. The markers at 0 and 2 go to 1, and
// the ones at 3 and 4 go to 3. The marker at 10 is past the end and also goes to 3. The region
// moves both ends: 0 goes to 1 and 4 goes to 3. A plain marker still has no end afterwards.
TEST(ZeroCrossCheck, MovesToTheLeftSampleOfTheNearestChange) {
  SampleDoc doc = doc_of({0.5f, 0.2f, -0.1f, -0.3f, 0.4f},
                         {plain(0), plain(2), plain(3), plain(4), plain(10), region(0, 4)});
  const uint64_t before = doc.revision;
  apply_zero_cross_check(doc);
  EXPECT_EQ(positions(doc), (std::vector<uint64_t>{1, 1, 3, 3, 3, 1}));
  EXPECT_EQ(doc.markers[5].end, 3u);
  EXPECT_FALSE(doc.markers[0].end);
  EXPECT_GT(doc.revision, before);
}

TEST(ZeroCrossCheck, EdgesOfTheAudio) {
  struct Case {
    std::vector<float> x;
    uint64_t pos;
    uint64_t moved;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 3, 3},         // on the last sample, no change anywhere
      {{1, 1, -1}, 2, 1},           // on the last sample, change just before
      {{1, 1, -1}, 99, 1},          // beyond the end
      {{1, 1, 1, 1}, 99, 3},        // beyond the end, nothing found: last sample
      {{1, -1, 1, 1, 1}, 0, 0},     // at 0: the pair (0, 1)
      {{1, 1, -1, 1, 1}, 0, 1},     // at 0: only rightwards
      {{1, -1, -1, 1}, 1, 0},        // equal distance: the earlier side first
  };
  // The streamed position identifies which case failed.
  for (const Case& c : cases) EXPECT_EQ(nearest_zero_cross(c.x, c.pos), c.moved) << c.pos;
}

// The search only reaches a left sample 2047 away. A change one sample further is ignored, and the
// position comes back unchanged.
TEST(ZeroCrossCheck, LooksAt2048SamplesEachSide) {
  std::vector<float> x(10000, 1.0f);
  x[5000 + 2048] = -1.0f;  // change between 7047 and 7048: 2047 away from 5000
  EXPECT_EQ(nearest_zero_cross(x, 5000), 5000u + 2047);
  std::fill(x.begin(), x.end(), 1.0f);
  x[5000 + 2049] = -1.0f;  // change between 7048 and 7049: 2048 away
  EXPECT_EQ(nearest_zero_cross(x, 5000), 5000u);
}

// With one sample there is no pair to compare, so even positions past the end stay put. The
// revision is still renewed.
TEST(ZeroCrossCheck, OneSampleMovesNothingButRenewsTheRevision) {
  SampleDoc doc = doc_of({0.5f}, {plain(0), plain(7), region(3, 9)});
  const uint64_t before = doc.revision;
  apply_zero_cross_check(doc);
  EXPECT_EQ(positions(doc), (std::vector<uint64_t>{0, 7, 3}));
  EXPECT_EQ(doc.markers[2].end, 9u);
  EXPECT_GT(doc.revision, before);
}

// A region from 1000 to 2000 is cut at its middle, 1500. The first part keeps index 0, and the
// second part is appended after it.
TEST(SplitRegion, AtTheMiddleOrAGivenPoint) {
  SampleDoc doc = doc_of(std::vector<float>(3000), {region(1000, 2000)});
  ASSERT_TRUE(apply_split_region(doc, 0, std::nullopt));
  EXPECT_EQ(doc.markers[0].end, 1500u);
  EXPECT_EQ(doc.markers[1].pos, 1500u);
  EXPECT_EQ(doc.markers[1].end, 2000u);

  // A one-sample region has no interior point. The midpoint and an explicit 1000 both fall on its
  // start, so both calls are refused. Nothing is added and the revision is kept.
  SampleDoc tiny = doc_of(std::vector<float>(3000), {region(1000, 1001)});
  const uint64_t before = tiny.revision;
  EXPECT_FALSE(apply_split_region(tiny, 0, std::nullopt));
  EXPECT_FALSE(apply_split_region(tiny, 0, 1000));
  EXPECT_EQ(tiny.markers.size(), 1u);
  EXPECT_EQ(tiny.revision, before);
}

// A plain marker is split up to the next marker at 500. The new piece is appended after that
// marker, at index 2. It keeps the Beat purpose but not the trigger note.
TEST(SplitRegion, PlainMarkerBecomesARegionAndPurposeCarriesOver) {
  Marker beat = plain(100);
  beat.purpose = MarkerPurpose::Beat;
  beat.trigger_note = 60;
  SampleDoc doc = doc_of(std::vector<float>(1000), {beat, plain(500)});
  ASSERT_TRUE(apply_split_region(doc, 0, 300));
  EXPECT_EQ(doc.markers[0].end, 300u);
  const Marker& piece = doc.markers[2];
  EXPECT_EQ(piece.pos, 300u);
  EXPECT_EQ(piece.end, 500u);
  EXPECT_EQ(piece.purpose, MarkerPurpose::Beat);
  EXPECT_FALSE(piece.trigger_note);
}

// Only a trailing "#N" with no space after the hash counts as a number. That number goes up by
// one, as in "A #1 #2" becoming "A #1 #3". Any other name gets " 2" appended, and an empty name
// stays empty.
TEST(SplitRegion, Names) {
  struct Case {
    std::string name;
    std::string piece;
  };
  for (const Case& c : {Case{"Verse", "Verse 2"}, Case{"", ""}, Case{"Kick # 3", "Kick # 3 2"}, Case{"A #1 #2", "A #1 #3"}}) {
    SampleDoc doc = doc_of(std::vector<float>(100), {region(0, 50, c.name)});
    ASSERT_TRUE(apply_split_region(doc, 0, std::nullopt));
    EXPECT_EQ(doc.markers[0].name, c.name);
    EXPECT_EQ(doc.markers[1].name, c.piece) << c.name;
  }
}

// Splitting "Region #3" makes a new "Region #4". The existing #4 and #5 move up to #5 and #6,
// wherever they sit in the list, while "Region #1" and "Kick 1" stay as they are.
TEST(SplitRegion, RenumbersTheLaterPiecesOfTheRun) {
  SampleDoc doc = doc_of(std::vector<float>(1000), {region(0, 100, "Region #1"), region(300, 400, "Region #4"),
                                                     region(100, 300, "Region #3"), region(400, 500, "Kick 1"),
                                                     region(500, 600, "Region #5")});
  ASSERT_TRUE(apply_split_region(doc, 2, std::nullopt));
  EXPECT_EQ(names(doc), (std::vector<std::string>{"Region #1", "Region #5", "Region #3", "Kick 1", "Region #6",
                                                  "Region #4"}));
  EXPECT_EQ(doc.markers[5].pos, 200u);
}

// Each plain marker ends where the next one starts. The last one runs to the end of the audio only
// when that end is near. With 44100 samples it is dropped, leaving one entry; with 30000 it
// becomes the region from 200 to 30000.
TEST(ConvertMarkersToRegions, LastMarkerKeptOnlyWhenTheAudioEndsSoonAfter) {
  struct Case {
    uint64_t length;
    std::vector<uint64_t> ends;  // of the entries left
  };
  for (const Case& c : {Case{44100, {200}}, Case{30000, {200, 30000}}}) {
    SampleDoc doc = doc_of(std::vector<float>(c.length), {plain(100), plain(200)});
    apply_convert_markers_to_regions(doc);
    std::vector<uint64_t> ends;
    for (const Marker& m : doc.markers) ends.push_back(m.end.value_or(0));
    EXPECT_EQ(ends, c.ends) << c.length;
    EXPECT_EQ(doc.markers[0].pos, 100u);
  }
}

// The tempo marker at 150 is skipped when looking for the next start. The plain marker at 200 ends
// at the region's start, and the region keeps its own end.
TEST(ConvertMarkersToRegions, TempoMarkersTakeNoPart) {
  SampleDoc doc = doc_of(std::vector<float>(1000), {plain(100), tempo_marker(150, 90.0f), plain(200), region(300, 400)});
  apply_convert_markers_to_regions(doc);
  ASSERT_EQ(doc.markers.size(), 4u);
  EXPECT_EQ(doc.markers[0].end, 200u);  // not at the tempo marker
  EXPECT_FALSE(doc.markers[1].end);
  EXPECT_EQ(doc.markers[2].end, 300u);  // up to the region, which is not last
  EXPECT_EQ(doc.markers[3].end, 400u);
}

// Both inputs have no two plain markers to pair, so the list and the revision stay the same.
TEST(ConvertMarkersToRegions, SingleMarkerOrOnlyRegionsChangeNothing) {
  for (auto markers : {std::vector<Marker>{plain(100)}, std::vector<Marker>{region(0, 10), region(10, 20)}}) {
    SampleDoc doc = doc_of(std::vector<float>(1000), markers);
    const uint64_t before = doc.revision;
    apply_convert_markers_to_regions(doc);
    EXPECT_EQ(doc.markers.size(), markers.size());
    EXPECT_EQ(doc.revision, before);
  }
}

// Each marker starts a slice that runs to the next marker, or to the audio end for the last one.
// Names are numbered per kind in slice order. At 44100 Hz, 8820 samples is 0.2 s, 4410 is 0.1 s
// and 22050 is 0.5 s.
TEST(AutoRenameAll, NamesByTheSound) {
  const uint32_t rate = 44100;
  auto tone = [&](double hz, uint64_t n) {
    std::vector<float> x(n);
    // Sampling at i + 0.5 keeps the first sample off zero, so every tone starts with sound.
    for (uint64_t i = 0; i < n; ++i) x[i] = 0.5f * std::sin(2 * std::numbers::pi * hz * (i + 0.5) / rate);
    return x;
  };
  std::vector<float> x;
  std::vector<Marker> markers;
  // The marker is placed at the buffer's current length before the part is appended, so it lands
  // on the part's first sample.
  auto add = [&](std::vector<float> part) {
    markers.push_back(plain(x.size()));
    x.insert(x.end(), part.begin(), part.end());
  };
  add(tone(60, 8820));                          // Kick 1
  add(std::vector<float>(8820, 0.0f));          // silence: Kick 2
  add(tone(1000, 8820));                        // Snare 1
  add(tone(8000, 4410));                        // short and bright: Hat 1
  add(tone(8000, 22050));                       // long and bright: Cymbal 1
  add(tone(1000, 20));                          // Hit 1
  SampleDoc doc = doc_of(x, markers, rate);
  apply_auto_rename_all(doc);
  EXPECT_EQ(names(doc), (std::vector<std::string>{"Kick 1", "Kick 2", "Snare 1", "Hat 1", "Cymbal 1", "Hit 1"}));
}

// Twenty-sample slices are named Hit even though they hold a steady level.
TEST(AutoRenameAll, ShortSlicesAreHits) {
  SampleDoc doc = doc_of(std::vector<float>(60, 0.3f), {plain(0), plain(20), plain(40)});
  apply_auto_rename_all(doc);
  EXPECT_EQ(names(doc), (std::vector<std::string>{"Hit 1", "Hit 2", "Hit 3"}));
}

TEST(AssignTriggerNotes, Modes) {
  struct Case {
    TriggerNoteMode mode;
    std::vector<int> notes;  // -1: none
  };
  const Case cases[] = {{TriggerNoteMode::Chromatic, {60, 61, 62, 63}},
                        {TriggerNoteMode::WhiteKeys, {60, 62, 64, 65}},
                        {TriggerNoteMode::BlackKeys, {61, 63, 66, 68}},
                        {TriggerNoteMode::Clear, {-1, -1, -1, -1}}};
  for (const Case& c : cases) {
    // Slice order, not list order; the entry without a slice keeps its note.
    Marker orphan = plain(5000);
    orphan.trigger_note = 40;
    SampleDoc doc = doc_of(std::vector<float>(400), {plain(300), plain(0), plain(200), plain(100), orphan});
    // Every sliced marker starts with note 1, so Clear visibly removes it and each mode visibly
    // overwrites it.
    for (size_t i = 0; i < 4; ++i) doc.markers[i].trigger_note = 1;
    const uint64_t before = doc.revision;
    apply_assign_trigger_notes(doc, c.mode);
    std::vector<int> got;
    // Indices 1, 3, 2, 0 read the markers by position: 0, 100, 200, 300. The orphan at 5000 lies
    // past the 400-sample audio.
    for (size_t i : {1, 3, 2, 0}) got.push_back(doc.markers[i].trigger_note ? *doc.markers[i].trigger_note : -1);
    EXPECT_EQ(got, c.notes) << int(c.mode);
    EXPECT_EQ(doc.markers[4].trigger_note, 40);
    EXPECT_GT(doc.revision, before);
  }
}

// Eighty markers at positions 0 to 79 run every mode past the top note, which then repeats at 127.
TEST(AssignTriggerNotes, NeverPast127) {
  std::vector<Marker> markers;
  for (uint64_t i = 0; i < 80; ++i) markers.push_back(plain(i));
  for (TriggerNoteMode mode : {TriggerNoteMode::Chromatic, TriggerNoteMode::WhiteKeys, TriggerNoteMode::BlackKeys}) {
    SampleDoc doc = doc_of(std::vector<float>(100), markers);
    apply_assign_trigger_notes(doc, mode);
    EXPECT_EQ(doc.markers.back().trigger_note, 127) << int(mode);
    for (const Marker& m : doc.markers) EXPECT_LE(*m.trigger_note, 127);
  }
  SampleDoc doc = doc_of(std::vector<float>(100), markers);
  apply_assign_trigger_notes(doc, TriggerNoteMode::BlackKeys);
  // Black keys from 61 come five per octave. The 28th is 126; the 29th would be 128 and is held at
  // 127.
  EXPECT_EQ(doc.markers[27].trigger_note, 126);  // the 28th black key from 61 is the last
  EXPECT_EQ(doc.markers[28].trigger_note, 127);
}

TEST(MarkerEdits, RevisionRenewedOrKept) {
  struct Case {
    const char* what;
    void (*edit)(SampleDoc&);
    bool renewed;
  };
  // Only the kept-revision group edits name, purpose or end of existing markers or appends a
  // clone. The reversed loop 9 to 5 still renews the revision.
  const Case cases[] = {
      {"rename", [](SampleDoc& d) { apply_rename_marker(d, 0, "New"); }, false},
      {"purpose", [](SampleDoc& d) { apply_set_purpose(d, 0, MarkerPurpose::CdTrack); }, false},
      {"turn into marker", [](SampleDoc& d) { apply_turn_into_marker(d, 1); }, false},
      {"clone", [](SampleDoc& d) { apply_clone_as_region(d, 0, 50); }, false},
      {"delete", [](SampleDoc& d) { apply_delete_marker(d, 0); }, true},
      {"add marker", [](SampleDoc& d) { apply_add_marker(d, 5); }, true},
      {"add region", [](SampleDoc& d) { apply_add_region(d, 5, 9); }, true},
      {"add loop", [](SampleDoc& d) { apply_add_loop(d, 9, 5); }, true},
      {"downbeat", [](SampleDoc& d) { apply_set_first_downbeat(d, 7); }, true},
      {"freeze", [](SampleDoc& d) { apply_set_frozen(d, true); }, true},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_of(std::vector<float>(100), {plain(10, "A"), region(20, 30, "B")});
    const uint64_t before = doc.revision;
    c.edit(doc);
    EXPECT_EQ(doc.revision != before, c.renewed) << c.what;
  }
}

TEST(MarkerEdits, Effects) {
  SampleDoc doc = doc_of(std::vector<float>(100), {plain(10, "A"), region(20, 30, "B")});
  doc.markers[0].bpm = 100.0f;
  // The clone is appended at index 2 and copies the name and bpm. It ends at the given 50, and the
  // source marker stays plain.
  apply_clone_as_region(doc, 0, 50);
  EXPECT_EQ(doc.markers[2].pos, 10u);
  EXPECT_EQ(doc.markers[2].end, 50u);
  EXPECT_EQ(doc.markers[2].name, "A");
  EXPECT_EQ(doc.markers[2].bpm, 100.0f);
  EXPECT_FALSE(doc.markers[0].end);

  apply_turn_into_marker(doc, 1);
  EXPECT_FALSE(doc.markers[1].end);
  // Deleting index 0 shifts the list, so the clone "A" now follows "B".
  apply_delete_marker(doc, 0);
  EXPECT_EQ(names(doc), (std::vector<std::string>{"B", "A"}));

  apply_add_region(doc, 40, 60);
  EXPECT_EQ(doc.markers.back().pos, 40u);
  EXPECT_EQ(doc.markers.back().end, 60u);
  EXPECT_EQ(doc.markers.back().purpose, MarkerPurpose::Basic);

  // Three calls leave two loops in doc.loops, so one of them adds nothing. The return values are
  // compared as they are.
  EXPECT_EQ(apply_add_loop(doc, 50, 10), 0u);
  EXPECT_EQ(apply_add_loop(doc, 5, 8), 0u);
  EXPECT_EQ(apply_add_loop(doc, 10, 50), 1u);
  EXPECT_EQ(doc.loops.size(), 2u);

  apply_set_first_downbeat(doc, 33);
  EXPECT_EQ(doc.downbeat, 33u);
  apply_set_frozen(doc, true);
  EXPECT_TRUE(doc.frozen);
}

}  // namespace
}  // namespace korvane
