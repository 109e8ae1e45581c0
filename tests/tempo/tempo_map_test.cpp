/*
 * Tests for the tempo map. build_tempo_map turns a base tempo, a rate, an origin, a beats-per-bar
 * count and a list of events into segments; the other calls (beat and sample conversion, grid
 * lines, snapping, marker checks) read those segments. Each test builds a map from hand-made
 * events and checks values traced by hand. Most maps start from base_map: 120 BPM at 44,100 Hz,
 * which is 22,050 samples per beat.
 */
#include "tempo/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvane {
namespace {

// Infinite and NaN values are used both as event positions and as grid bounds, to check that the
// map stays finite.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Brace order here is bpm, beats per bar, position, ramp flag. tempo_at leaves the metre empty and
// metre_at leaves the tempo empty, so each event changes one thing.
TempoEvent tempo_at(double pos, float bpm, bool ramp = false) { return {bpm, std::nullopt, pos, ramp}; }
TempoEvent metre_at(double pos, uint32_t bpb) { return {std::nullopt, bpb, pos, false}; }

// 120 BPM, 44,100 Hz, 4 beats per bar, origin 0, with the given events.
TempoMap base_map(std::vector<TempoEvent> events = {}) { return build_tempo_map(120.0f, 44100, 0.0, 4, events); }
// A ramp from 120 BPM at 0 to a 60 BPM target at 88,200. Its mean tempo is 90 BPM, which is 29,400
// samples per beat, so the ramp itself covers 3 beats.
TempoMap ramp_map() { return base_map({tempo_at(0, 120.0f, true), tempo_at(88200, 60.0f)}); }

// One row of the grid table. `expected` holds (pos, beat) pairs in the order beat_grid_lines
// returns them.
struct GridCase {
  std::string name;
  TempoMap map;
  double from, to;
  std::vector<GridLine> expected;
};

// Every case asks for one line per beat between `from` and `to`. The rows show that a line falls
// on each bound it meets.
TEST(TempoMap, GridLinesThroughChanges) {
  const std::vector<GridCase> cases = {
      {"constant 120", base_map(), 0, 100000, {{0, 0}, {22050, 1}, {44100, 2}, {66150, 3}, {88200, 4}}},
      // 2.27 beats have passed at 50,000: the cut bar counts whole, so beat 4 starts there.
      {"90 BPM at 50,000", base_map({tempo_at(50000, 90.0f)}), 0, 100000,
       {{0, 0}, {22050, 1}, {44100, 2}, {50000, 4}, {79400, 5}}},
      // A metre change starts bar 1: beat 3 never occurs.
      {"3 beats per bar at 66,150", base_map({metre_at(66150, 3)}), 0, 100000,
       {{0, 0}, {22050, 1}, {44100, 2}, {66150, 4}, {88200, 5}}},
      // The ramp is stretched to one whole bar at its mean tempo of 90 BPM.
      {"ramp 120 to 60", ramp_map(), 0, 170000,
       {{0, 0}, {23193.6, 1}, {49258.1, 2}, {79629.8, 3}, {117600, 4}, {161700, 5}}},
      {"negative range before the origin", base_map(), -50000, -1,
       {{-44100, -2}, {-22050, -1}}},
  };
  // SCOPED_TRACE adds the case name to any failure, so a failing row can be told apart inside the
  // shared loop.
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A step of 1.0 asks for one line per beat. The bounds are in samples and are inclusive.
    std::vector<GridLine> lines = beat_grid_lines(c.map, c.from, c.to, 1.0);
    ASSERT_EQ(lines.size(), c.expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // Ramp positions are not whole numbers. The expected values are rounded to one decimal, so
      // the position tolerance is 0.1 while the beat must match exactly.
      EXPECT_NEAR(lines[i].pos, c.expected[i].pos, 0.1) << "line " << i;
      EXPECT_DOUBLE_EQ(lines[i].beat, c.expected[i].beat) << "line " << i;
    }
  }
}

TEST(TempoMap, ConstantBase) {
  TempoMap map = base_map();
  ASSERT_EQ(map.segments.size(), 1u);
  EXPECT_EQ(map.segments[0].samples_per_beat, 22050.0);
  // A first segment that starts at minus infinity covers positions before the origin. segment_at
  // then always finds a segment.
  EXPECT_EQ(map.segments[0].start, -kInf);
  EXPECT_EQ(beat_to_sample(map, 1.0), 22050.0);
  EXPECT_EQ(sample_to_beat(map, 66150.0), 3.0);
  // The default map is the one a fresh window starts with.
  TempoMap fresh;
  ASSERT_EQ(fresh.segments.size(), 1u);
  EXPECT_EQ(fresh.segments[0].samples_per_beat, map.segments[0].samples_per_beat);
  EXPECT_EQ(fresh.rate, map.rate);
}

TEST(TempoMap, TempoChangeStartsBarAndCutBarMapsToChange) {
  TempoMap map = base_map({tempo_at(50000, 90.0f)});
  ASSERT_EQ(map.segments.size(), 2u);
  const TempoSegment& s = map.segments[1];
  EXPECT_EQ(s.start, 50000.0);
  EXPECT_EQ(s.anchor, 50000.0);
  EXPECT_EQ(s.start_bar, 1.0);
  EXPECT_EQ(s.start_beat, 4.0);
  EXPECT_NEAR(s.samples_per_beat, 29400.0, 1e-9);
  // Beat 3 and beat 4 both map to 50,000. The 2.27 beats before the change count as a whole bar of
  // 4, so every beat from about 2.27 through 4 falls on the change.
  EXPECT_EQ(beat_to_sample(map, 3.0), 50000.0);
  EXPECT_EQ(beat_to_sample(map, 4.0), 50000.0);
  EXPECT_NEAR(beat_to_sample(map, 5.0), 79400.0, 1e-6);
  EXPECT_EQ(beats_per_bar_at(map.segments, 60000.0), 4u);
}

TEST(TempoMap, MetreChange) {
  TempoMap map = base_map({metre_at(66150, 3)});
  ASSERT_EQ(map.segments.size(), 2u);
  EXPECT_EQ(map.segments[1].start_bar, 1.0);
  EXPECT_EQ(map.segments[1].bpm_start, 120.0f);
  EXPECT_EQ(beats_per_bar_at(map.segments, 66149.0), 4u);
  EXPECT_EQ(beats_per_bar_at(map.segments, 66150.0), 3u);
  // An empty segment list still gives 4 beats per bar.
  EXPECT_EQ(beats_per_bar_at({}, 0.0), 4u);
}

TEST(TempoMap, RampEndsOnWholeBarAtMeanTempo) {
  TempoMap map = ramp_map();
  ASSERT_EQ(map.segments.size(), 3u);
  const TempoSegment& ramp = map.segments[1];
  EXPECT_TRUE(ramp.ramps());
  EXPECT_EQ(ramp.start, 0.0);
  // 88,200 samples at 29,400 per beat is 3 beats. That rounds up to one whole bar of 4 beats, so
  // the ramp lasts 4 × 29,400 = 117,600 samples.
  EXPECT_EQ(ramp.ramp_len, 117600.0);
  EXPECT_EQ(ramp.samples_per_beat, 29400.0);
  EXPECT_EQ(ramp.bpm_start, 120.0f);
  EXPECT_EQ(ramp.bpm_end, 60.0f);
  const TempoSegment& after = map.segments[2];
  EXPECT_FALSE(after.ramps());
  EXPECT_EQ(after.start, 117600.0);
  // Once the ramp ends, beat 4 and bar 1 begin at the 60 BPM tempo, which is 44,100 samples per
  // beat.
  EXPECT_NEAR(after.start_beat, 4.0, 1e-12);
  EXPECT_NEAR(after.start_bar, 1.0, 1e-12);
  EXPECT_EQ(after.samples_per_beat, 44100.0);
  // In the middle of the ramp the result is its mean of 29,400. At the ramp's start it is the
  // starting tempo's 22,050, and it is the same before the ramp.
  EXPECT_EQ(samples_per_beat_at(map, 58800.0), 29400.0);
  EXPECT_EQ(samples_per_beat_at(map, 0.0), 22050.0);
  EXPECT_EQ(samples_per_beat_at(map, -5.0), 22050.0);
}

// Positions and beats convert back and forth through ramps and changes.
TEST(TempoMap, BeatsAndSamplesRoundTrip) {
  const std::vector<std::pair<std::string, TempoMap>> maps = {
      {"ramp down", ramp_map()},
      {"ramp up", base_map({tempo_at(10000, 80.0f, true), tempo_at(90000, 200.0f), tempo_at(300000, 140.0f)})},
      {"origin after zero", build_tempo_map(97.0f, 48000, 30000.0, 7, {tempo_at(100000, 133.0f)})},
  };
  for (const auto& [name, map] : maps) {
    SCOPED_TRACE(name);
    int checked = 0;
    // A step of 3,731.5 samples over the range from −40,000 to 400,000 tries about 118 positions
    // in each map, some of them before the origin.
    for (double x = -40000; x < 400000; x += 3731.5) {
      // Positions inside a cut-short bar all map to the change, so only check
      // those that lie on the far side of their segment's start.
      double beat = sample_to_beat(map, x);
      double back = beat_to_sample(map, beat);
      const TempoSegment& s = segment_at(map.segments, x);
      // Positions inside a cut-short bar turn into a beat that belongs to the next segment. Only
      // positions whose beat stays in their own segment can round-trip.
      if (&s != &segment_of_beat(map.segments, beat)) continue;
      // The tolerance grows with the position: one millionth of |x|, and never less than 1e-6
      // samples.
      EXPECT_NEAR(back, x, 1e-6 * std::max(1.0, std::fabs(x))) << "at " << x;
      ++checked;
    }
    // The check requires more than 90 round-trips, so the skip above cannot quietly pass every
    // position.
    EXPECT_GT(checked, 90);
  }
}

TEST(TempoMap, RampEndKeptBetweenNeighbours) {
  // The next event after the target leaves no room for a whole bar: the target
  // stays; a metre change inside the ramp is carried to the ramp's end.
  TempoMap kept = base_map({tempo_at(0, 120.0f, true), metre_at(30000, 3), tempo_at(88200, 60.0f),
                            tempo_at(100000, 90.0f)});
  ASSERT_EQ(kept.segments.size(), 4u);
  // One bar would end the ramp at 117,600, which is past the event at 100,000. The ramp keeps its
  // target of 88,200 instead, and the metre change at 30,000 moves to 88,200.
  EXPECT_EQ(kept.segments[1].ramp_len, 88200.0);
  EXPECT_EQ(kept.segments[2].start, 88200.0);
  EXPECT_EQ(kept.segments[2].beats_per_bar, 3u);
  EXPECT_EQ(kept.segments[3].start, 100000.0);

  // An event inside the ramp forces at least two bars (1.36 would round to 1).
  TempoMap pushed = base_map({tempo_at(0, 120.0f, true), metre_at(150000, 3), tempo_at(160000, 60.0f)});
  ASSERT_EQ(pushed.segments.size(), 3u);
  // 160,000 / 29,400 is 5.44 beats, or 1.36 bars. That alone would give one bar, but the metre
  // event at 150,000 lies past the first bar's end at 117,600. So the ramp takes two bars of 4: 8
  // × 29,400 = 235,200.
  EXPECT_EQ(pushed.segments[1].ramp_len, 235200.0);
  EXPECT_EQ(pushed.segments[2].start, 235200.0);
  EXPECT_NEAR(pushed.segments[2].start_bar, 2.0, 1e-12);
  EXPECT_NEAR(pushed.segments[2].start_beat, 8.0, 1e-12);
  EXPECT_EQ(pushed.segments[2].beats_per_bar, 3u);
}

// The first map expects a single segment even though the target is written as 120.00001. The
// second ramps from 120 back to 120, so the map gets a constant segment and no ramp.
TEST(TempoMap, RampToSameTempo) {
  // Nothing changes at all: no segment.
  EXPECT_EQ(base_map({tempo_at(0, 120.0f, true), tempo_at(88200, 120.00001f)}).segments.size(), 1u);
  // Another base tempo: one constant segment, and the target adds nothing.
  TempoMap map = build_tempo_map(100.0f, 44100, 0.0, 4, {tempo_at(0, 120.0f, true), tempo_at(88200, 120.0f)});
  ASSERT_EQ(map.segments.size(), 2u);
  EXPECT_FALSE(map.segments[1].ramps());
  EXPECT_EQ(map.segments[1].bpm_end, 120.0f);
}

TEST(TempoMap, SnapToBeatGrid) {
  struct Case {
    std::string name;
    TempoMap map;
    double x, step, expected;
  };
  // With the origin at 11,025, sample 0 is half a beat before beat 0.
  const TempoMap late_origin = build_tempo_map(120.0f, 44100, 11025.0, 4, {});
  const TempoMap change = base_map({tempo_at(50000, 90.0f)});
  const std::vector<Case> cases = {
      {"-0.5 beats go away from zero", late_origin, 0, 1, -11025},
      {"to the origin", late_origin, 5000, 1, 11025},
      {"half-beat step", late_origin, 20000, 0.5, 22050},
      {"grid line nearer than change", change, 46000, 1, 44100},
      {"change nearer than grid line", change, 48000, 1, 50000},
      {"tie goes to the grid line", change, 47050, 1, 44100},
      {"start of later segment", change, 52000, 1, 50000},
      {"grid line in later segment", change, 65000, 1, 79400},
      {"inside a ramp", ramp_map(), 20000, 1, 23193.6},
      {"step 0 leaves the position", base_map(), 12345, 0, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(snap_to_beat_grid(c.map, c.x, c.step), c.expected, 0.1);
  }
  EXPECT_EQ(beat_at_sample_zero(late_origin), -0.5);
  EXPECT_EQ(beat_at_sample_zero(base_map()), 0.0);
}

TEST(TempoMap, BaseValuesClamped) {
  struct Case {
    std::string name;
    float tempo;
    uint32_t rate, bpb;
    double spb, map_rate;
    float bpm;
    uint32_t map_bpb;
  };
  // The top tempo, 999.999f as a float, is exactly 999.9990234375. Its samples per beat at 44,100
  // Hz serve as the expected clamp for tempos that are too high.
  const double top_spb = 60.0 / 999.9990234375 * 44100;
  const std::vector<Case> cases = {
      {"10 BPM", 10.0f, 44100, 4, 132300, 44100, 20.0f, 4},
      {"beats per bar 0", 120.0f, 44100, 0, 22050, 44100, 120.0f, 1},
      {"rate 0", 120.0f, 0, 4, 0.5, 1.0, 120.0f, 4},
      {"too fast", 5000.0f, 44100, 4, top_spb, 44100, 999.999f, 4},
      // A non-finite window tempo never reaches the arithmetic.
      {"NaN tempo", std::numeric_limits<float>::quiet_NaN(), 44100, 4, 22050, 44100, 120.0f, 4},
      {"+inf tempo", std::numeric_limits<float>::infinity(), 44100, 4, top_spb, 44100, 999.999f, 4},
      {"-inf tempo", -std::numeric_limits<float>::infinity(), 44100, 4, 132300, 44100, 20.0f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Out-of-range inputs are clamped as follows. The tempo goes to the range 20 to 999.999, NaN
    // becomes 120, a rate of 0 becomes 1 (so 120 BPM gives 0.5 samples per beat), and 0 beats per
    // bar becomes 1.
    TempoMap map = build_tempo_map(c.tempo, c.rate, 0.0, c.bpb, {});
    EXPECT_EQ(map.rate, c.map_rate);
    EXPECT_DOUBLE_EQ(map.segments[0].samples_per_beat, c.spb);
    EXPECT_EQ(map.segments[0].bpm_start, c.bpm);
    EXPECT_EQ(map.segments[0].beats_per_bar, c.map_bpb);
    // The range from 0 to 10 beats, bounds included, must give exactly 11 finite lines.
    std::vector<GridLine> lines = beat_grid_lines(map, 0, 10 * c.spb, 1);
    EXPECT_EQ(lines.size(), 11u);
    for (const GridLine& line : lines) EXPECT_TRUE(std::isfinite(line.pos));
  }
  EXPECT_EQ(kMaxBpm, 999.9990234375f);
  // Event tempos are clamped the same way.
  EXPECT_EQ(base_map({tempo_at(1000, 5.0f)}).segments[1].bpm_start, 20.0f);
  EXPECT_EQ(base_map({tempo_at(1000, 2000.0f)}).segments[1].bpm_start, 999.999f);
}

TEST(TempoMap, InvalidEventsHaveNoEffect) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<std::string, TempoEvent>> cases = {
      {"negative pos", tempo_at(-1, 90.0f)},     {"infinite pos", tempo_at(kInf, 90.0f)},
      {"-inf pos", tempo_at(-kInf, 90.0f)},      {"NaN pos", tempo_at(kNaN, 90.0f)},
      {"NaN bpm", tempo_at(1000, nan)},          {"inf bpm", tempo_at(1000, inf)},
      {"-inf bpm", tempo_at(1000, -inf)},        {"NaN bpm with metre", {nan, 3u, 1000, false}},
      {"NaN ramp target", tempo_at(5000, nan)},
  };
  for (const auto& [name, event] : cases) {
    SCOPED_TRACE(name);
    // Each bad event alone must leave the single base segment at 22,050 samples per beat. The
    // event is dropped, not clamped.
    TempoMap map = base_map({event});
    ASSERT_EQ(map.segments.size(), 1u);
    EXPECT_EQ(map.segments[0].samples_per_beat, 22050.0);
  }
  // A ramp whose only target is invalid ramps nowhere.
  TempoMap map = base_map({tempo_at(0, 90.0f, true), tempo_at(5000, nan)});
  ASSERT_EQ(map.segments.size(), 2u);
  EXPECT_FALSE(map.segments[1].ramps());
  // -0.0 counts as 0.
  TempoMap zero = base_map({tempo_at(-0.0, 90.0f)});
  // An event at −0.0 counts as valid at 0. The segment's start must come out as a positive zero.
  ASSERT_EQ(zero.segments.size(), 2u);
  EXPECT_EQ(zero.segments[1].start, 0.0);
  EXPECT_FALSE(std::signbit(zero.segments[1].start));
}

TEST(TempoMap, EventsAtEqualPositionsMerge) {
  // Later values win; order of the input does not matter otherwise.
  TempoMap map = base_map({metre_at(90000, 5), tempo_at(50000, 90.0f), metre_at(50000, 3), tempo_at(50000, 100.0f)});
  // Three events share position 50,000, and the later values win: tempo 100 and metre 3. The metre
  // event at 90,000 is listed first but still makes the third segment.
  ASSERT_EQ(map.segments.size(), 3u);
  EXPECT_EQ(map.segments[1].start, 50000.0);
  EXPECT_EQ(map.segments[1].bpm_start, 100.0f);
  EXPECT_EQ(map.segments[1].beats_per_bar, 3u);
  EXPECT_EQ(map.segments[2].start, 90000.0);
  EXPECT_EQ(map.segments[2].beats_per_bar, 5u);
  // The ramp flag of either merged event makes a ramp.
  TempoMap ramp = base_map({tempo_at(0, 120.0f, true), tempo_at(0, 120.0f), tempo_at(88200, 60.0f)});
  // Either of the two events at 0 could carry the ramp flag. Here the flagged one comes first, and
  // the merged segment still ramps.
  ASSERT_EQ(ramp.segments.size(), 3u);
  EXPECT_TRUE(ramp.segments[1].ramps());
}

TEST(TempoMap, GridLineBoundsAndSteps) {
  TempoMap map = base_map();
  for (double step : {0.0, -1.0, kNaN, kInf}) {
    SCOPED_TRACE(step);
    // A step that is zero, negative, NaN or infinite gives no lines.
    EXPECT_TRUE(beat_grid_lines(map, 0, 100000, step).empty());
  }
  // Bounds past the 64-bit range saturate; the line count stays bounded.
  std::vector<GridLine> far = beat_grid_lines(map, 1e300, kInf, 1.0);
  // Starting at 1e300 and going to infinity, both bounds saturate at the largest 64-bit beat. The
  // result is one line whose beat is 2^63 − 1 as a double.
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].beat, 9223372036854775807.0);
  // NaN bounds count as beat 0.
  std::vector<GridLine> nan = beat_grid_lines(map, kNaN, kNaN, 1.0);
  // NaN bounds are read as beat 0, so the one line falls on sample 0.
  ASSERT_EQ(nan.size(), 1u);
  EXPECT_EQ(nan[0].pos, 0.0);
}

TEST(TempoMap, AnyMarkerOffGrid) {
  TempoMap map = base_map();
  // The markers carry only pos and end, with no tempo or metre. They are checked against the grid,
  // not turned into events.
  auto marker = [](uint64_t pos, std::optional<uint64_t> end = std::nullopt) {
    Marker m;
    m.pos = pos;
    m.end = end;
    return m;
  };
  struct Case {
    std::string name;
    std::vector<Marker> markers;
    std::optional<uint64_t> selected;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"all on grid", {marker(0), marker(22050), marker(44100, 88200)}, std::nullopt, false},
      {"pos off grid", {marker(0), marker(22051)}, std::nullopt, true},
      {"region end off grid", {marker(22050, 44000)}, std::nullopt, true},
      {"selected on grid, other off", {marker(100), marker(22050)}, 1, false},
      {"selected off grid", {marker(0), marker(100)}, 1, true},
      {"selection out of range", {marker(100)}, 3, false},
      // Snapped beyond the length counts as the length.
      {"limited to length", {marker(100000)}, std::nullopt, false},
      {"no markers", {}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each position is snapped to whole beats, with the length 100,000 as the bound. A marker is
    // off the grid when snapping moves it. 100,000 would snap to beat 5 at 110,250, which is past
    // the length, so it snaps to 100,000 and stays put. When a selection index is in range, only
    // that marker is checked; when it is out of range, the result is false.
    EXPECT_EQ(any_marker_off_grid(c.markers, c.selected, map, 1.0, 100000), c.expected);
  }
  // 12,000 is beat 0.54, which snaps to beat 1 at 22,050.
  EXPECT_EQ(snap_sample_to_grid(map, 12000, 1.0, 100000), 22050u);
  // With the origin at 11,025, sample 0 snaps to beat −1 at −11,025. The result comes back as 0.
  EXPECT_EQ(snap_sample_to_grid(build_tempo_map(120.0f, 44100, 11025.0, 4, {}), 0, 1.0, 100000), 0u);
}

TEST(TempoMap, EventsOfDocument) {
  SampleDoc doc = new_sample_doc();
  Marker plain;
  plain.pos = 10;
  Marker tempo;
  tempo.pos = 500;
  tempo.bpm = 90.0f;
  tempo.ramp = true;
  Marker region = tempo;
  region.pos = 100;
  region.end = 200;
  Marker degenerate = tempo;
  degenerate.pos = 300;
  degenerate.end = 300;
  degenerate.ramp = false;
  Marker metre;
  metre.pos = 50;
  metre.beats_per_bar = 3;
  doc.markers = {plain, tempo, region, degenerate, metre};

  // A marker becomes an event when it has a tempo or a metre and is not a region of nonzero
  // length. The plain marker and the 100–200 region give none, while the region that starts and
  // ends at 300 gives one.
  std::vector<TempoEvent> events = tempo_events_of(doc);
  // The events keep the order of the document's markers (500, 300, 50) and are not sorted by
  // position.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].pos, 500.0);
  EXPECT_EQ(events[0].bpm, 90.0f);
  EXPECT_FALSE(events[0].beats_per_bar);
  EXPECT_TRUE(events[0].ramp);
  EXPECT_EQ(events[1].pos, 300.0);
  EXPECT_FALSE(events[1].ramp);
  EXPECT_EQ(events[2].pos, 50.0);
  EXPECT_FALSE(events[2].bpm);
  EXPECT_EQ(events[2].beats_per_bar, 3u);
}

}  // namespace
}  // namespace korvane
