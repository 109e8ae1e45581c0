/*
 * Tests the window's tempo helpers: tempo_rule clamps and rounds a typed tempo, and
 * set_tempo_at_play_position passes the typed value through that rule. A typed tempo either
 * rewrites the tempo marker that governs the play position, as one undoable "Edit tempo" step, or,
 * with no marker, sets the window's own bpm without touching the undo stack. Other tests cover
 * engine_varispeed, preroll_start_position rounding to whole beats, the tempo map built from the
 * window tempo, markers and downbeat, and adopt_linked_tempo copying a linked peer's tempo.
 */
#include "app/window_tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "window_fixture.h"

namespace korvane {
namespace {

// Tempos are clamped to 20..999.999 and rounded to thousandths: 128.12345 gives 128.123 and
// 128.1235 gives 128.124. Zero and negative values give 20, infinity gives 999.999, and NaN gives
// 120.
TEST(TempoRule, TwentyToNineHundredNinetyNineInThousandths) {
  struct Case {
    float in, out;
  } cases[] = {{0, 20},          {5000, 999.999f}, {128.12345f, 128.123f}, {128.1235f, 128.124f},
               {19.9999f, 20},   {120, 120},       {-4, 20},               {std::numeric_limits<float>::infinity(), 999.999f},
               {std::nanf(""), 120}};
  for (const auto& c : cases) EXPECT_EQ(tempo_rule(c.in), c.out) << c.in;
}

using WindowTempo = WindowTest;

// The expected values are the typed tempo divided by the varispeed, then passed through the rule:
// 240 at varispeed 2 stores 120, and 100 at varispeed 0 divides to infinity and is clamped to
// 999.999. No tempo markers exist, so only the window bpm changes and nothing is pushed to the
// undo stack.
TEST_F(WindowTempo, TypedTempoGoesThroughTheRuleAndTheVarispeed) {
  load(1, 44'100);
  struct Case {
    float typed, varispeed, stored;
  } cases[] = {{240, 2, 120}, {0, 1, 20}, {5000, 1, 999.999f}, {128.12345f, 1, 128.123f}, {100, 0, 999.999f}};
  for (const auto& c : cases) {
    app.varispeed = c.varispeed;
    set_tempo_at_play_position(app, c.typed);
    EXPECT_EQ(app.bpm, c.stored) << c.typed;
  }
  EXPECT_TRUE(app.undo_stack.empty());
}

// The window varispeed is used except while recording or during a punch-in session, when the
// engine runs at 1.0. A varispeed of 3.0 reaches the engine as 2.0.
TEST_F(WindowTempo, EngineRunsAtNormalSpeedWhileRecording) {
  app.varispeed = 1.5f;
  EXPECT_EQ(engine_varispeed(app), 1.5f);
  app.recording = true;
  EXPECT_EQ(engine_varispeed(app), 1.0f);
  app.recording = false;
  app.punch_in = PunchInSession{};
  EXPECT_EQ(engine_varispeed(app), 1.0f);
  app.punch_in.reset();
  app.varispeed = 3.0f;
  EXPECT_EQ(engine_varispeed(app), 2.0f);
}

// The two markers at 1000 tie, and the one later in the list governs position 2000. Typing its own
// tempo of 100 changes nothing. 110.00049 is rounded to 110.000 and written into markers[1] only.
// The revision changes, the document is marked modified, and the window bpm stays at 120.
TEST_F(WindowTempo, TheGoverningTempoMarkerTakesTheTempo) {
  SampleDoc& d = load(1, 441'000);
  d.markers.push_back(tempo_marker(1000, 90.0f));
  d.markers.push_back(tempo_marker(1000, 100.0f));  // same position, later in the list: governs
  d.markers.push_back(tempo_marker(300'000, 140.0f));
  app.shared().position = 2000;
  set_tempo_at_play_position(app, 100);  // already that tempo: nothing
  EXPECT_TRUE(app.undo_stack.empty());
  EXPECT_FALSE(app.modified);

  const uint64_t rev = app.doc->revision;
  set_tempo_at_play_position(app, 110.00049f);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Edit tempo");
  EXPECT_EQ(app.doc->markers[1].bpm, 110.0f);
  EXPECT_EQ(app.doc->markers[0].bpm, 90.0f);
  EXPECT_NE(app.doc->revision, rev);
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(app.bpm, 120.0f);
  EXPECT_FLOAT_EQ(tempo_at_play_position(app), 110.0f);
}

// Halfway into a ramp from 100 to 200 the tempo lies strictly between them. A typed tempo there is
// refused and leaves both the marker and the undo stack unchanged.
TEST_F(WindowTempo, NothingInsideARamp) {
  SampleDoc& d = load(1, 441'000);
  d.markers.push_back(tempo_marker(0, 100.0f, true));  // ramps towards the next tempo
  d.markers.push_back(tempo_marker(100'000, 200.0f));
  app.shared().position = 50'000;
  const float before = tempo_at_play_position(app);
  EXPECT_GT(before, 100.0f);
  EXPECT_LT(before, 200.0f);
  set_tempo_at_play_position(app, 150);
  EXPECT_EQ(app.doc->markers[0].bpm, 100.0f);
  EXPECT_TRUE(app.undo_stack.empty());
}

// One bar of 4 beats before beat 5.5 is beat 1.5, which rounds down to beat 1 at sample 22,050. A
// start before sample 0 clamps to 0, and a preroll of 0 returns the punch position unchanged.
TEST_F(WindowTempo, PrerollStartsOnAWholeBeat) {
  load(1, 2'000'000, 0.0f, 44'100);  // 120 BPM: 22,050 samples a beat
  app.preroll_value = 1;
  app.preroll_unit = RollUnit::Bars;
  EXPECT_EQ(preroll_start_position(app, 22'050 * 11 / 2), 22'050u);  // beat 5.5 - 4 -> beat 1
  EXPECT_EQ(preroll_start_position(app, 22'050 * 2), 0u);            // before the start: beat 0
  app.preroll_value = 0;
  EXPECT_EQ(preroll_start_position(app, 12'345), 12'345u);

  // With the downbeat at 1,000 the first whole beat at or after sample 0 is there...
  app.doc->downbeat = 1000;
  app.preroll_value = 1;
  // With the downbeat at 1000, beat 2 minus 4 beats falls before the file. The first grid beat at
  // or after 0 is then sample 1000.
  EXPECT_EQ(preroll_start_position(app, 1000 + 22'050 * 2), 1000u);
  // ...unless it lies after the punch start.
  EXPECT_EQ(preroll_start_position(app, 500), 0u);

  app.preroll_unit = RollUnit::Beats;
  app.preroll_value = 2;
  // Beat 5 plus 7 samples, minus 2 beats, is beat 3 plus 7 samples, which floors to beat 3 at 1000
  // + 66,150.
  EXPECT_EQ(preroll_start_position(app, 1000 + 22'050 * 5 + 7), 1000u + 22'050 * 3);

  load(1, 100'000, 0.0f, 48'000);
  app.preroll_unit = RollUnit::Seconds;
  app.preroll_value = 0.5;
  // Half a second at 48 kHz is 24,000 samples. 10,000 minus that clamps to 0, and 30,000 minus
  // that gives 6,000.
  EXPECT_EQ(preroll_start_position(app, 10'000), 0u);
  EXPECT_EQ(preroll_start_position(app, 30'000), 6'000u);
  app.preroll_unit = RollUnit::Samples;
  app.preroll_value = 100.5;
  EXPECT_EQ(preroll_start_position(app, 1000), 900u);  // 899.5 rounds away from zero
}

// At 60 BPM and 48 kHz a beat is 48,000 samples, and the downbeat puts beat 0 at sample 480. The
// tempo marker at 96,480 sits exactly on beat 2, and from there 120 BPM halves the beat to 24,000
// samples. Beats per bar come from the window.
TEST_F(WindowTempo, MapFollowsTheWindowTempoTheMarkersAndTheDownbeat) {
  SampleDoc& d = load(1, 441'000, 0.0f, 48'000);
  app.bpm = 60;
  app.beats_per_bar = 3;
  d.downbeat = 480;
  d.markers.push_back(tempo_marker(96'480, 120.0f));
  Marker region = region_marker(1000, 5000);
  region.bpm = 30.0f;  // a region carries no tempo
  d.markers.push_back(region);
  const TempoMap map = current_tempo_map(app);
  EXPECT_EQ(map.rate, 48'000.0);
  EXPECT_EQ(samples_per_beat_at(map, 2000), 48'000.0);
  EXPECT_EQ(samples_per_beat_at(map, 100'000), 24'000.0);
  EXPECT_EQ(beat_to_sample(map, 0), 480.0);
  EXPECT_EQ(beats_per_bar_at(map.segments, 0), 3u);
}

// The peer whose pid equals linked_peer_pid supplies the tempo, and only while linked playback is
// on. A difference of 0.0004 is within 5e-4, so neither the bpm nor the status changes. Switching
// to peer 11 adopts 90 and reports it, and 2000 is clamped by the tempo rule to 999.999.
TEST_F(WindowTempo, TheLinkedWindowsTempoWhenItDiffers) {
  std::vector<LinkPeer> peers(2);
  peers[0].pid = 11;
  peers[0].bpm = 90.0f;
  peers[1].pid = 12;
  peers[1].bpm = 120.0004f;
  app.linked_peer_pid = 12;
  adopt_linked_tempo(app, peers);  // linked playback off
  EXPECT_EQ(app.bpm, 120.0f);
  app.linked_playback = true;
  adopt_linked_tempo(app, peers);  // within 5e-4
  EXPECT_EQ(app.bpm, 120.0f);
  EXPECT_EQ(app.status_text, "");
  app.linked_peer_pid = 11;
  adopt_linked_tempo(app, peers);
  EXPECT_EQ(app.bpm, 90.0f);
  EXPECT_EQ(app.status_text, "Tempo set to 90.000 to match the linked window");
  peers[0].bpm = 2000.0f;
  adopt_linked_tempo(app, peers);
  EXPECT_EQ(app.bpm, 999.999f);
}

}  // namespace
}  // namespace korvane
