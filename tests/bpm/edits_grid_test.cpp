/*
 * Tests snapping markers to a beat grid and slicing a document into grid-length regions. Each
 * document has two silent channels and is stamped before editing, so revision changes can be
 * checked, and the map runs at 120 BPM and 44.1 kHz, giving 22,050 samples a beat. Snapping moves
 * each start, and each end where one exists, to the nearest grid step in units of beats, keeping
 * the result within the document length. Slicing keeps tempo markers, replaces every other marker
 * with numbered regions one step long starting at the map origin, and sorts all markers by
 * position.
 */
#include "bpm/edits_grid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace korvane {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kBeat = 22050;  // at 120 BPM

Marker entry(uint64_t pos, std::optional<uint64_t> end = std::nullopt) {
  Marker m;
  m.pos = pos;
  m.end = end;
  return m;
}

SampleDoc doc_of(uint64_t length, std::vector<Marker> markers) {
  SampleDoc doc = new_sample_doc();
  doc.channels = {std::vector<float>(length), std::vector<float>(length)};
  doc.markers = std::move(markers);
  stamp_audio_change(doc);
  return doc;
}

// The origin is where the grid's beat 0 falls, in samples.
TempoMap map_120(double origin = 0.0) { return build_tempo_map(120.0f, kRate, origin, 4, {}); }

// Markers without an end are listed with end 0.
std::vector<std::pair<uint64_t, uint64_t>> spans(const SampleDoc& doc) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  for (const Marker& m : doc.markers) out.emplace_back(m.pos, m.end.value_or(0));
  return out;
}

// 12000 is past half a beat (11,025), so it snaps to 22,050. The region 100-120 snaps to 0-0 and
// its end is pushed one step to 22,050. In 30000-20000 the start moves to 22,050 and the end
// before it stays. 33,000 is below 33,075, so that end goes to 22,050. 99,000 is 10,800 past beat
// 4 (88,200), but 99,500 would snap to 110,250 and is cut to the length 100,000. 99,990 is 11,790
// past beat 4, so it would snap to 110,250, past the end, and is left as it was.
TEST(SnapToGrid, EveryEntry) {
  SampleDoc doc = doc_of(100000, {entry(12000), entry(100, 120), entry(30000, 20000), entry(10000, 33000),
                                  entry(99000, 99500), entry(99990, 99999)});
  const uint64_t before = doc.revision;
  apply_snap_to_grid(doc, std::nullopt, map_120(), 1.0, doc.length());
  EXPECT_EQ(spans(doc), (std::vector<std::pair<uint64_t, uint64_t>>{
                            {kBeat, 0},              // plain marker to the nearest beat
                            {0, kBeat},              // both ends on 0: one step long
                            {kBeat, 20000},          // degenerate region: its end stays
                            {0, kBeat},              // both ends snapped
                            {4 * kBeat, 100000},     // end limited to the length
                            {99990, 99999},          // would start at the end: left alone
                        }));
  EXPECT_FALSE(doc.markers[0].end);
  EXPECT_GT(doc.revision, before);
}

// Only index 1 is snapped; index 0 keeps 12000 even though it lies off the grid.
TEST(SnapToGrid, OnlyTheSelectedEntry) {
  SampleDoc doc = doc_of(100000, {entry(12000), entry(30000)});
  apply_snap_to_grid(doc, 1, map_120(), 1.0, doc.length());
  EXPECT_EQ(doc.markers[0].pos, 12000u);
  EXPECT_EQ(doc.markers[1].pos, kBeat);
}

// Four beats are 88,200 samples, so 8 seconds (352,800 samples) give exactly four regions. The two
// plain markers are dropped and the regions are named in order from #1.
TEST(GridSlice, BarsOfEightSeconds) {
  SampleDoc doc = doc_of(8 * kRate, {entry(100), entry(200, 300)});
  apply_grid_slice(doc, map_120(), 4.0);
  EXPECT_EQ(spans(doc), (std::vector<std::pair<uint64_t, uint64_t>>{
                            {0, 88200}, {88200, 176400}, {176400, 264600}, {264600, 352800}}));
  std::vector<std::string> names;
  for (const Marker& m : doc.markers) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Region #1", "Region #2", "Region #3", "Region #4"}));
}

// With the origin at 11,025, no region is made before it, and the last region ends at the length
// rather than a full step later.
TEST(GridSlice, StartsAtTheDownbeat) {
  SampleDoc doc = doc_of(100000, {});
  apply_grid_slice(doc, map_120(11025.0), 1.0);
  ASSERT_FALSE(doc.markers.empty());
  EXPECT_EQ(doc.markers.front().pos, 11025u);
  EXPECT_EQ(doc.markers.front().end, 11025u + kBeat);
  EXPECT_EQ(doc.markers.front().name, "Region #1");
  EXPECT_EQ(doc.markers.back().end, 100000u);
}

// The tempo marker at 50,000 survives the slice and is placed between the regions starting at
// 44,100 and 66,150.
TEST(GridSlice, KeepsTempoMarkersAndSortsThemIn) {
  Marker tempo = entry(50000);
  tempo.bpm = 120.0f;
  SampleDoc doc = doc_of(4 * kBeat, {tempo, entry(10)});
  apply_grid_slice(doc, map_120(), 1.0);
  EXPECT_EQ(spans(doc), (std::vector<std::pair<uint64_t, uint64_t>>{
                            {0, kBeat}, {kBeat, 2 * kBeat}, {2 * kBeat, 3 * kBeat}, {50000, 0}, {3 * kBeat, 4 * kBeat}}));
}

// A step of zero, a negative step or NaN leaves the markers unchanged and does not bump the
// revision.
TEST(GridSlice, StepNotAboveZeroChangesNothing) {
  for (double step : {0.0, -1.0, std::nan("")}) {
    SampleDoc doc = doc_of(100000, {entry(100)});
    const uint64_t before = doc.revision;
    apply_grid_slice(doc, map_120(), step);
    EXPECT_EQ(doc.markers.size(), 1u);
    EXPECT_EQ(doc.revision, before);
  }
}

}  // namespace
}  // namespace korvane
