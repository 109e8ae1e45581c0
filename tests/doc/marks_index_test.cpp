#include "doc/marks_index.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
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

// Marks by column, found with a search per column, equal a visit of every
// mark: the count of each column, its first by position (ties in the
// document's order) and the latest end of its regions; the marks outside
// the span and the regions running into it from the left are left to
// count_between and latest_end_before.
TEST(MarksIndex, ByColumnEqualsAVisitOfEveryMark) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint64_t> pos(0, 20'000), len(1, 3'000), kind(0, 2);
  std::vector<Marker> marks;
  for (int n = 0; n < 3'000; ++n) {
    const uint64_t p = pos(rng);
    marks.push_back(kind(rng) == 0 ? region(p, p + len(rng), "r") : plain(p, "m"));
  }
  marks.push_back(plain(5'000, "tie"));  // ties with whatever else lies at 5,000
  marks.push_back(region(5'000, 5'001, "tie"));
  const SampleDoc doc = doc_of(marks, 30'000);
  const MarksIndex index(doc);
  struct View {
    double left, span;
    uint64_t columns;
  } views[] = {{5'000, 10'000, 100}, {0, 30'000, 1'000}, {12'345, 40, 400}, {19'990, 100, 10}};
  for (const View& v : views) {
    SCOPED_TRACE(v.left);
    const double per_column = v.span / static_cast<double>(v.columns);
    std::map<uint64_t, MarksIndex::ColumnMarks> expected;
    size_t inside = 0;
    uint64_t end_before = 0;
    for (uint32_t i = 0; i < doc.markers.size(); ++i) {
      const Marker& m = doc.markers[i];
      const auto p = static_cast<double>(m.pos);
      if (p < v.left) {
        if (m.is_region()) end_before = std::max(end_before, *m.end);
        continue;
      }
      if (p >= v.left + v.span) continue;
      ++inside;
      const auto column = static_cast<uint64_t>((p - v.left) / per_column);
      auto [at, fresh] = expected.try_emplace(column, MarksIndex::ColumnMarks{i, 0, 0});
      const Marker& first = doc.markers[at->second.first];
      if (m.pos < first.pos) at->second.first = i;
      ++at->second.count;
      if (m.is_region()) at->second.latest_end = std::max(at->second.latest_end, *m.end);
      (void)fresh;
    }
    std::map<uint64_t, MarksIndex::ColumnMarks> got;
    index.by_column(v.left, v.span, v.columns, [&](uint64_t column, const MarksIndex::ColumnMarks& at) {
      EXPECT_TRUE(got.emplace(column, at).second) << column;
    });
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [column, at] : expected) {
      ASSERT_TRUE(got.count(column)) << column;
      EXPECT_EQ(got[column].first, at.first) << column;
      EXPECT_EQ(got[column].count, at.count) << column;
      EXPECT_EQ(got[column].latest_end, at.latest_end) << column;
    }
    EXPECT_EQ(index.latest_end_before(v.left), end_before);
    EXPECT_EQ(index.count_between(v.left, v.left + v.span - 0.5), inside);
  }
  MarksIndex empty(doc_of({}));
  empty.by_column(0, 100, 10, [](uint64_t, const MarksIndex::ColumnMarks&) { ADD_FAILURE(); });
  EXPECT_EQ(empty.count_between(0, 100), 0u);
  EXPECT_EQ(empty.latest_end_before(100), 0u);
}

}  // namespace
}  // namespace korvane
