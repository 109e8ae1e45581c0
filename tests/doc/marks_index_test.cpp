#include "doc/marks_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/marker_list.h"
#include "marker_fixtures.h"

namespace korvane {
namespace {

using test::plain;
using test::region;

Marker tempo(uint64_t pos, float bpm, std::optional<uint32_t> beats = std::nullopt) {
  Marker m = plain(pos, "T");
  m.bpm = bpm;
  m.beats_per_bar = beats;
  return m;
}

SampleDoc doc_of(std::vector<Marker> markers, uint64_t length = 10'000) {
  SampleDoc doc;
  doc.channels.assign(1, std::vector<float>(length));
  doc.markers = std::move(markers);
  stamp_audio_change(doc);
  return doc;
}

// Marks moved one step after another, as the steps of drags move them: the
// index brought along for the moved entries equals one made from scratch,
// ties in position kept in the document's order, the badges at sample 0
// and the label bytes of a marker that reaches or leaves 0 included.
TEST(MarksIndex, MovedEntriesLeaveTheIndexAsIfMadeAgain) {
  SampleDoc doc = doc_of({tempo(0, 120.0f, 4), region(1000, 3000, "Verse"), plain(2000, "a"), plain(2000, "bb"),
                          region(2000, 2500), tempo(5000, 90.0f), plain(8000, "a much longer name"),
                          region(8000, 9000, "Out")});
  MarksIndex index(doc);
  struct Step {
    std::string name;
    std::vector<uint64_t> moved;
    std::vector<std::pair<uint64_t, uint64_t>> pos_end;  // new position, new end (0: none or kept)
  };
  const Step steps[] = {
      {"left past several", {6}, {{1500, 0}}},
      {"onto a tie, earlier in the list", {6}, {{2000, 0}}},
      {"onto a tie, later in the list", {2}, {{2000, 0}}},
      {"right past all", {0}, {{9500, 0}}},
      {"a plain marker to 0", {3}, {{0, 0}}},
      {"back from 0", {3}, {{7000, 0}}},
      {"the tempo marker back to 0", {0}, {{0, 0}}},
      {"a region's end", {1}, {{1000, 6000}}},
      {"a region moved whole", {4}, {{100, 600}}},
      {"a boundary: one end and the next start", {1, 7}, {{1000, 8500}, {8500, 9000}}},
      {"nowhere", {5}, {{5000, 0}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (size_t k = 0; k < s.moved.size(); ++k) {
      Marker& m = doc.markers[s.moved[k]];
      m.pos = s.pos_end[k].first;
      if (s.pos_end[k].second) m.end = s.pos_end[k].second;
    }
    stamp_marks_change(doc);
    ASSERT_TRUE(index.move(doc, s.moved));
    EXPECT_EQ(index, MarksIndex(doc));
  }
  // A region whose end goes before its start is a plain marker then: the
  // index cannot follow and is left as it was.
  const MarksIndex before = index;
  doc.markers[1].end = 500;
  stamp_marks_change(doc);
  const uint64_t moved[] = {1};
  EXPECT_FALSE(index.move(doc, moved));
  EXPECT_EQ(index, before);
}

// The cache brings its index along only from the document and generation it
// was made for; of() makes it again otherwise.
TEST(MarksIndex, TheCacheFollowsOnlyTheStepFromItsOwnDocument) {
  auto doc = std::make_shared<SampleDoc>(doc_of({plain(100), plain(200), plain(300)}));
  MarksIndexCache cache;
  const MarksIndex* kept = &cache.of(doc);
  const uint64_t generation = doc->marks_generation;
  auto copy = std::make_shared<SampleDoc>(*doc);  // as copy on write makes it
  copy->markers[0].pos = 250;
  stamp_marks_change(*copy);
  const uint64_t moved[] = {0};
  cache.moved(doc.get(), generation, copy, moved);
  EXPECT_EQ(&cache.of(copy), kept);
  EXPECT_EQ(cache.of(copy), MarksIndex(*copy));

  // A step announced from another generation leaves the index to of().
  copy->markers[1].pos = 50;
  stamp_marks_change(*copy);
  cache.moved(copy.get(), generation, copy, moved);
  EXPECT_EQ(cache.of(copy), MarksIndex(*copy));
}

// Slices read from the index are those list_slices gives, the document's
// length deciding the last one.
TEST(MarksIndex, SlicesAsListed) {
  struct Case {
    std::string name;
    std::vector<Marker> markers;
    uint64_t length;
  };
  const Case cases[] = {
      {"none", {}, 1000},
      {"a plain marker, audio after it", {plain(500)}, 1000},
      {"a plain marker at the end", {plain(1000)}, 1000},
      {"no audio", {plain(0)}, 0},
      {"markers at one place", {plain(300), plain(300), plain(300)}, 300},
      {"the same with audio after them", {plain(300), plain(300), plain(300)}, 301},
      {"a region of no length and one backwards", {region(200, 200), region(400, 100)}, 400},
      {"regions overlapping, out of order", {region(600, 900), plain(700), region(100, 800), plain(100)}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SampleDoc doc = doc_of(c.markers, c.length);
    const MarksIndex index(doc);
    const std::vector<Slice> listed = list_slices(doc);
    EXPECT_EQ(index.has_slices(doc), !listed.empty());
    for (uint64_t i = 0; i < doc.markers.size(); ++i) {
      std::optional<Slice> expected;
      for (const Slice& s : listed)
        if (s.index == i) expected = s;
      EXPECT_EQ(index.slice_of(doc, i), expected) << i;
    }
  }
}

}  // namespace
}  // namespace korvane
