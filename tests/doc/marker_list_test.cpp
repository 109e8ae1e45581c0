/*
 * Tests the marker-list helpers on blank documents made by doc_of_length: naming new markers,
 * turning markers and regions into slices, deciding where a slice can be split, keeping loops
 * ordered, reading a trailing number from a name, filtering slices by a selection, and measuring
 * peaks across channels. Most tests run a table of cases in a loop and tag each failure with the
 * case's description, so a new case needs only one more table row.
 */
#include "doc/marker_list.h"

#include <gtest/gtest.h>

#include "doc/marker_fixtures.h"

#include <cmath>

namespace korvane {
namespace {

using test::plain;
using test::region;

// The length comes only from the two zero-filled channels; the markers are stored exactly as
// given, unsorted and unchecked.
SampleDoc doc_of_length(uint64_t length, std::vector<Marker> markers = {}) {
  SampleDoc doc = new_sample_doc();
  doc.channels.assign(2, std::vector<float>(length, 0.0f));
  doc.markers = std::move(markers);
  return doc;
}

// The number tried is the count of entries that are not regions, plus one, raised until no entry
// of any kind has that exact name. For example, two plain markers give "Marker 3", which is taken,
// so the result is "Marker 4". A region with end at or before its position counts as a marker.
// Names are compared exactly, so case and trailing spaces matter.
TEST(AddMarkerAt, NamesByCountSkippingTakenNames) {
  struct Case {
    const char* what;
    std::vector<Marker> markers;
    const char* expected;
  } cases[] = {
      {"empty list", {}, "Marker 1"},
      {"count 2 gives 3, taken, so 4", {plain(0, "Marker 1"), plain(5, "Marker 3")}, "Marker 4"},
      {"regions are not counted but their names are taken", {region(0, 10, "Marker 1")}, "Marker 2"},
      {"degenerate region counts as a marker", {region(7, 7, "a"), region(9, 3, "b")}, "Marker 3"},
      {"several taken in a row", {plain(0, "Marker 2"), region(1, 5, "Marker 3"), region(1, 5, "Marker 4")},
       "Marker 5"},
      {"near-miss names do not block", {plain(0, "marker 2"), plain(0, "Marker 3 ")}, "Marker 3"},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_of_length(100, c.markers);
    add_marker_at(doc, 42);
    ASSERT_EQ(doc.markers.size(), c.markers.size() + 1) << c.what;
    EXPECT_EQ(doc.markers.back().name, c.expected) << c.what;
  }
}

// The position is kept even though it lies past the 10-sample audio. Each call must leave a new
// nonzero revision.
TEST(AddMarkerAt, AppendsPlainBasicMarkerUnclampedAndStamps) {
  SampleDoc doc = doc_of_length(10);
  add_marker_at(doc, 5000);
  const Marker& m = doc.markers.back();
  EXPECT_EQ(m.pos, 5000u);  // not clamped to the length
  EXPECT_FALSE(m.end);
  EXPECT_TRUE(m.info.empty());
  EXPECT_EQ(m.purpose, MarkerPurpose::Basic);
  EXPECT_FALSE(m.trigger_note || m.bpm || m.beats_per_bar || m.ramp);
  uint64_t first = doc.revision;
  EXPECT_NE(first, 0u);
  add_marker_at(doc, 1);
  EXPECT_NE(doc.revision, first);
}

// Each expected Slice is {marker index, start, end}. A plain marker runs to the next entry's
// position in position order, region starts included, or else to the length. A region runs to its
// own end. For example, markers at 100 and 500 with region 200..300 give 100..200, then 200..300,
// then 500..1000, leaving 300..500 uncovered. Empty slices are dropped, so of two markers at 300
// only the later one appears.
TEST(ListSlices, Cases) {
  struct Case {
    const char* what;
    uint64_t length;
    std::vector<Marker> markers;
    std::vector<Slice> expected;
  } cases[] = {
      {"two plain markers", 1000, {plain(100), plain(500)}, {{0, 100, 500}, {1, 500, 1000}}},
      {"region between runs to its end, gap uncovered",
       1000,
       {plain(100), plain(500), region(200, 300)},
       {{0, 100, 200}, {2, 200, 300}, {1, 500, 1000}}},
      {"marker at the end yields nothing", 1000, {plain(1000)}, {}},
      {"marker beyond the end yields nothing", 1000, {plain(2000)}, {}},
      {"degenerate region yields nothing", 1000, {region(50, 50), region(60, 40)}, {}},
      {"equal positions keep list order; first is empty",
       1000,
       {plain(300), plain(300)},
       {{1, 300, 1000}}},
      {"region end may lie past the audio", 100, {region(50, 500)}, {{0, 50, 500}}},
      {"plain marker runs to a degenerate region's position",
       100,
       {region(40, 40), plain(10)},
       {{1, 10, 40}}},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_of_length(c.length, c.markers);
    EXPECT_EQ(list_slices(doc), c.expected) << c.what;
  }
}

// With no channels the length is 0, yet the slices are still bounded by the next entry's position
// or the region's end, so all three appear.
TEST(ListSlices, NoChannels) {
  SampleDoc doc = doc_of_length(0, {plain(0), plain(10), region(20, 30)});
  doc.channels.clear();
  EXPECT_EQ(list_slices(doc), (std::vector<Slice>{{0, 0, 10}, {1, 10, 20}, {2, 20, 30}}));
}

// The position defaults to the middle of the entry's slice and must lie strictly inside it. For
// region 100..101 the middle is 100, which is the start, so the result is false. An index past the
// list, or a degenerate region with no slice, also gives false.
TEST(CanSplitRegion, Cases) {
  SampleDoc doc = doc_of_length(1000, {region(100, 101), region(200, 300), plain(600), region(900, 900)});
  struct Case {
    uint64_t index;
    std::optional<uint64_t> pos;
    bool expected;
  } cases[] = {
      {0, std::nullopt, false},  // middle is 100, not inside
      {1, std::nullopt, true},   {1, 200, false}, {1, 201, true}, {1, 299, true}, {1, 300, false},
      {2, 800, true},            // plain marker: slice runs to the next entry (900)
      {2, 900, false},           {3, std::nullopt, false},  // degenerate: no slice
      {4, std::nullopt, false},  // no such entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(can_split_region(doc, c.index, c.pos), c.expected)
        << c.index << " at " << (c.pos ? std::to_string(*c.pos) : "middle");
}

// The two ends are put in order first. A loop equal to an existing one is not added again, and its
// index is returned. Otherwise the loop is inserted ordered by start and then by end. The revision
// stays as it was.
TEST(InsertLoop, Cases) {
  struct Case {
    const char* what;
    std::vector<LoopSpan> before;
    uint64_t a, b;
    uint64_t index;
    std::vector<LoopSpan> after;
  } cases[] = {
      {"existing loop in reverse order", {{10, 50}}, 50, 10, 0, {{10, 50}}},
      {"appended to an empty list", {}, 7, 3, 0, {{3, 7}}},
      {"sorted by start", {{10, 50}, {60, 70}}, 20, 30, 1, {{10, 50}, {20, 30}, {60, 70}}},
      {"sorted by end for equal starts", {{10, 50}, {10, 90}}, 10, 60, 1, {{10, 50}, {10, 60}, {10, 90}}},
      {"empty loop", {{10, 50}}, 5, 5, 0, {{5, 5}, {10, 50}}},
  };
  for (const Case& c : cases) {
    SampleDoc doc = doc_of_length(10);
    doc.loops = c.before;
    uint64_t revision = doc.revision;
    EXPECT_EQ(insert_loop(doc, c.a, c.b), c.index) << c.what;
    EXPECT_EQ(doc.loops, c.after) << c.what;
    EXPECT_EQ(doc.revision, revision) << c.what;  // the calling edit stamps
  }
}

// Only the last " #" splits the name. The digits that follow may carry one leading '+' and must
// fill the rest of the name and fit in 64 bits. "#5" fails because no space comes before the '#'.
TEST(SplitNumberedName, Cases) {
  using Result = std::optional<std::pair<std::string, uint64_t>>;
  struct Case {
    const char* name;
    Result expected;
  } cases[] = {
      {"Region #12", std::make_pair("Region", 12)},
      {"A #1 #2", std::make_pair("A #1", 2)},
      {"Kick # 3", std::nullopt},
      {"Loop #", std::nullopt},
      {"#5", std::nullopt},
      {"Snare #+7", std::make_pair("Snare", 7)},
      {"Snare #+", std::nullopt},
      {"Snare #-7", std::nullopt},
      {"Snare #7a", std::nullopt},
      {"Snare #7 ", std::nullopt},
      {" #0", std::make_pair("", 0)},
      {"Big #18446744073709551615", std::make_pair("Big", UINT64_MAX)},
      {"Too big #18446744073709551616", std::nullopt},
      {"Way too big #99999999999999999999999", std::nullopt},
      {"A #1 #x", std::nullopt},  // only the last " #" counts
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(split_numbered_name(c.name), c.expected) << c.name;
}

// With the flag off, every slice's span is returned. With it on, a slice is kept only if it starts
// at or after the selection's start and ends at or before its end: 101..299 keeps only 150..250.
TEST(SliceSpansInSelection, KeepsOnlyWhollyInsideSlices) {
  std::vector<Slice> slices = {{0, 0, 100}, {1, 100, 200}, {2, 150, 250}, {3, 200, 300}};
  EXPECT_EQ(slice_spans_in_selection(slices, false, 0, 0),
            (std::vector<Span>{{0, 100}, {100, 200}, {150, 250}, {200, 300}}));
  EXPECT_EQ(slice_spans_in_selection(slices, true, 100, 250), (std::vector<Span>{{100, 200}, {150, 250}}));
  EXPECT_EQ(slice_spans_in_selection(slices, true, 101, 299), (std::vector<Span>{{150, 250}}));
  EXPECT_EQ(slice_spans_in_selection(slices, true, 151, 299), (std::vector<Span>{}));
}

// Each result is the largest absolute sample in the span over all channels, each channel read only
// up to its own length, with NaN skipped. For example, span 1..2 reads -0.9 and gives 0.9. Spans
// that are empty, reversed or past every channel give 0.
TEST(PeaksOfRanges, ClampsEachChannelAndSkipsNan) {
  SampleDoc doc = new_sample_doc();
  doc.channels = {{0.1f, -0.9f, 0.2f, 0.3f, std::nanf(""), 0.4f}, {0.5f, 0.0f, -0.25f}};
  std::vector<Span> spans = {{0, 1}, {1, 2}, {2, 4}, {3, 6}, {4, 5}, {5, 100}, {6, 10}, {3, 3}, {2, 1}};
  // {2, 4} reads channel 1 only at 2; {3, 6} never reads past channel 1's end.
  std::vector<float> expected = {0.5f, 0.9f, 0.3f, 0.4f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(peaks_of_ranges(spans, doc), expected);
  doc.channels.clear();
  EXPECT_EQ(peaks_of_ranges({{0, 10}}, doc), std::vector<float>{0.0f});
}

}  // namespace
}  // namespace korvane
