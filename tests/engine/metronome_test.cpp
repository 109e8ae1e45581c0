/*
 * Checks the renderer's metronome: the click waveform and its tables, the wall-clock origin
 * stamped for the click, click onsets and bar accents in preview, on the recording clock, at the
 * play position, in count-in and past the document's end, and under a tempo map. Most tests set
 * flags on the fixture's shared engine state, render one frame at a time through click_onsets and
 * compare the frames where a click began with an expected list. At the default 120 BPM and 44,100
 * Hz a beat is 22,050 frames. The last tests check the renderer's cached tempo map and the accent
 * helpers directly.
 */
#include "engine/metronome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "render_fixture.h"

namespace korvane {
namespace {

using test::kWallClock;
using test::make_doc;
using test::ramp_channel;
using test::RenderFixture;

struct Onset {
  uint64_t frame;
  bool accent;
  bool operator==(const Onset&) const = default;
};

// Prints an onset as its frame, with an A appended when accented, so gtest failure messages show
// readable lists.
std::ostream& operator<<(std::ostream& os, const Onset& o) { return os << o.frame << (o.accent ? "A" : ""); }

// Renders one frame at a time and notes every frame on which a click starts.
std::vector<Onset> click_onsets(RenderFixture& f, uint64_t frames) {
  std::vector<Onset> out;
  for (uint64_t j = 0; j < frames; ++j) {
    f.render(1, 1);
    // click_frame reads 1 right after the single frame in which a click began; the click's pitch
    // tells an accent from a plain beat.
    if (f.state.click_frame == 1) out.push_back({j, f.state.click_hz == kAccentClickHz});
  }
  return out;
}

TempoMapPtr shared_map(std::vector<TempoEvent> events) {
  // Every map here is built at 120 BPM and 44,100 frames a second, so its beats fall 22,050 frames
  // apart until an event changes them.
  return std::make_shared<const TempoMap>(build_tempo_map(120.0f, 44100, 0.0, 4, events));
}

TEST(Metronome, ClickIsThirtyMillisecondsOfDecayingSine) {
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    // 30 ms of frames: 0.03 × 44,100 = 1,323 and 0.03 × 48,000 = 1,440.
    const uint64_t n = rate == 44100.0 ? 1323 : 1440;
    EXPECT_EQ(click_length_at(rate), n);
    const ClickTables t = make_click_tables(rate);
    ASSERT_EQ(t.accent.size(), n);
    ASSERT_EQ(t.plain.size(), n);
    EXPECT_EQ(t.accent[0], 0.0f);
    // Every 37th sample is checked against the formula: amplitude 0.45, 1,600 Hz for the accent
    // and 1,000 Hz for the plain click, decaying as e^(-140 t).
    for (uint64_t i = 1; i < n; i += 37) {
      const double s = double(i) / rate;
      EXPECT_NEAR(t.accent[i], 0.45 * std::sin(2 * M_PI * 1600 * s) * std::exp(-140 * s), 2e-6) << i;
      EXPECT_NEAR(t.plain[i], 0.45 * std::sin(2 * M_PI * 1000 * s) * std::exp(-140 * s), 2e-6) << i;
      // click_sample must match the table bit for bit, since the renderer computes samples with it
      // when it has no tables.
      EXPECT_EQ(t.plain[i], click_sample(kPlainClickHz, i, rate));
    }
    // It has decayed by e^-4.2 at its end.
    EXPECT_LE(std::abs(t.plain[n - 1]), 0.45 * std::exp(-4.2) + 1e-6);
  }
}

// A clock that moves on by a second each time it is read, as if the audio
// thread were held up between the reads.
double g_slow_clock = kWallClock;
double slow_wall_clock() noexcept { return g_slow_clock += 1.0; }

TEST(Metronome, OriginIsStampedFromTheClockAsTheBufferBegan) {
  RenderFixture f;
  // The global persists between tests, so it is reset before the clock is installed.
  g_slow_clock = kWallClock;
  f.state.wall_clock = slow_wall_clock;
  f.shared->metronome = true;
  f.shared->click_preview = true;
  f.render(2000, 2);
  // The buffer's first reading, whatever the thread did before the click.
  EXPECT_DOUBLE_EQ(f.shared->click_origin_at.load(), kWallClock + 1.0);
}

TEST(Metronome, PreviewSoundsTheClickWaveformAndStampsItsOrigin) {
  RenderFixture f;
  f.shared->metronome = true;
  f.shared->click_preview = true;
  f.shared->output_latency = 0.02;
  f.render(2000, 2);
  // The stamped origin is the fixed wall clock plus the output latency.
  EXPECT_DOUBLE_EQ(f.shared->click_origin_at.load(), kWallClock + 0.02);
  for (uint64_t j = 0; j < 1323; ++j) {
    // Preview begins with an accented click on frame 0, the same on both channels.
    ASSERT_EQ(f.sample(j, 0), f.state.clicks.accent[j]) << j;
    ASSERT_EQ(f.sample(j, 1), f.state.clicks.accent[j]) << j;
  }
  // After the 1,323-frame click there is silence until the next beat at 22,050.
  for (uint64_t j = 1323; j < 2000; ++j) ASSERT_EQ(f.sample(j, 0), 0.0f) << j;
  // Without tables (a state made for another rate) the click is computed
  // as it sounds, to the same values.
  RenderFixture g;
  // Emptying the tables forces each sample to be computed; the output must still equal f's
  // exactly.
  g.state.clicks = {};
  g.shared->metronome = true;
  g.shared->click_preview = true;
  g.render(2000, 2);
  EXPECT_EQ(g.out, f.out);
}

TEST(Metronome, PreviewClicksEveryBeatWithBarAccents) {
  struct Case {
    uint32_t beats_per_bar;
    float varispeed;
    std::vector<Onset> expected;
  } cases[] = {
      {4, 1.0f, {{0, true}, {22050, false}, {44100, false}, {66150, false}, {88200, true}}},
      {3, 1.0f, {{0, true}, {22050, false}, {44100, false}, {66150, true}, {88200, false}}},
      // Varispeed 2 halves the beat: 11,025 frames.
      {4, 2.0f, {{0, true}, {11025, false}, {22050, false}, {33075, false}, {44100, true}, {55125, false},
                 {66150, false}, {77175, false}, {88200, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beats_per_bar);
    RenderFixture f;
    f.shared->metronome = true;
    f.shared->click_preview = true;
    f.shared->beats_per_bar = c.beats_per_bar;
    f.shared->varispeed = c.varispeed;
    // 88,201 frames reach frame 88,200, the fifth beat; with 3 beats a bar the accent falls on
    // beat 3 at 66,150 rather than on beat 4.
    EXPECT_EQ(click_onsets(f, 88201), c.expected);
  }
}

TEST(Metronome, TempoIsClampedIntoItsRange) {
  struct Case {
    float bpm;
    uint64_t second_click;
  } cases[] = {{120, 22050}, {10, 132300}, {2000, 2647}};  // 2,646.0026 frames a beat
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bpm);
    RenderFixture f;
    f.shared->metronome = true;
    f.shared->click_preview = true;
    f.shared->bpm = c.bpm;
    const auto onsets = click_onsets(f, c.second_click + 1);
    // Exactly two onsets in second_click + 1 frames shows that none came early.
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_EQ(onsets[1].frame, c.second_click);
  }
}

TEST(Metronome, RecordingClockStartsOnTheGridOfItsStartTime) {
  struct Case {
    std::string name;
    double start, grid_origin;
    std::vector<Onset> expected;
  } cases[] = {
      {"1.25 s: half a beat to beat 3", 1.25, 0.0, {{11025, false}, {33075, true}}},
      {"on beat 2", 1.0, 0.0, {{0, false}, {22050, false}, {44100, true}}},
      {"on beat 4", 2.0, 0.0, {{0, true}, {22050, false}}},
      {"origin shifts the grid", 1.25, 0.25, {{0, false}, {22050, false}, {44100, true}}},
  };
  // At 120 BPM a start of 1.25 s is beat 2.5, so the next whole beat, 3, is 11,025 frames in and
  // beat 4 opens a bar; a grid origin of 0.25 s moves the same start onto beat 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    f.shared->metronome = true;
    f.shared->record_clock = true;
    f.shared->record_clock_start = c.start;
    f.shared->grid_origin = c.grid_origin;
    // The latency shifts only the stamped origin, not where the clicks fall in the rendered
    // frames.
    f.shared->output_latency = 0.005;
    std::vector<Onset> onsets = click_onsets(f, 44101);
    // Only the expected prefix is compared; later onsets are ignored.
    onsets.resize(std::min(onsets.size(), c.expected.size()));
    EXPECT_EQ(onsets, c.expected);
    EXPECT_DOUBLE_EQ(f.shared->click_origin_at.load(), kWallClock + 0.005);
    // The takes clock holds the recording start that was set.
    EXPECT_DOUBLE_EQ(f.state.takes_clock, c.start);
  }
}

TEST(Metronome, RecordingStartLinesTheClickUpWithItsStampedOrigin) {
  // As the window starts a recording: clock on, a fresh phase asked for,
  // buffers of 256 frames.
  RenderFixture f;
  f.shared->metronome = true;
  f.shared->record_clock = true;
  f.shared->resync_click = true;
  f.shared->record_clock_start = 1.25;
  uint64_t first_click = 0;
  // At most 50 buffers of 256 frames, stopping after the first buffer that holds a non-zero
  // sample.
  for (uint64_t buffer = 0; buffer < 50 && first_click == 0; ++buffer) {
    f.render(256, 1);
    for (uint64_t j = 0; j < 256; ++j) {
      if (f.out[j] != 0.0f) {
        first_click = buffer * 256 + j - 1;  // a click's first sample is 0
        break;
      }
    }
  }
  // The renderer clears the resync request once it has taken it.
  EXPECT_FALSE(f.shared->resync_click.load());
  // The stamped origin is converted to frames after the fixed clock, so the first click should
  // fall half a beat (11,025 frames) after it.
  const double origin_frame = (f.shared->click_origin_at.load() - kWallClock) * f.rate;
  EXPECT_NEAR(double(first_click) - origin_frame, 11025.0, 0.05);

  // A resync while the clock runs restarts the phase at the next buffer.
  f.shared->record_clock_start = 2.0;
  f.shared->resync_click = true;
  f.render(4, 1);
  EXPECT_FALSE(f.shared->resync_click.load());
  // No latency is set here, so the origin is the fixed clock itself.
  EXPECT_DOUBLE_EQ(f.shared->click_origin_at.load(), kWallClock);
  EXPECT_EQ(f.state.next_beat, 5);
  EXPECT_EQ(f.out[1], f.state.clicks.accent[1]) << "beat 4 accented at once";
}

TEST(Metronome, RecordingClockPlaysTheTakesAlong) {
  RenderFixture f;
  // A take of 44,100 frames whose sample i is i × 1e-6; started on the clock at 0.5 s, it plays
  // from take frame 22,050.
  auto take = make_doc({ramp_channel(44100, 1e-6f)});
  publish_play_along_list_to_engine(*f.shared, std::make_shared<const PlayAlongList>(PlayAlongList{take}));
  f.shared->record_clock = true;
  f.shared->record_clock_start = 0.5;
  f.render(4, 1);
  for (float v : f.out) EXPECT_EQ(v, 0.0f) << "not asked to play along";
  f.shared->play_takes_along = true;
  // The four frames rendered while play-along was off did not move the take: sound starts at frame
  // 22,050 and the next buffer picks up at 22,054.
  f.render(4, 1);
  for (uint64_t j = 0; j < 4; ++j) EXPECT_NEAR(f.out[j], (22050 + j) * 1e-6, 1e-8) << j;
  f.render(1, 1);
  EXPECT_NEAR(f.out[0], 22054 * 1e-6, 1e-8);
}

TEST(Metronome, PlayPositionClicksFromTheFirstWholeBeat) {
  struct Case {
    std::string name;
    double position;
    std::vector<Onset> expected;
  } cases[] = {
      {"on beat 1", 22050, {{0, false}, {22050, false}, {44100, false}, {66150, true}}},
      {"0.001 beat late still sounds it", 22050 + 22.05, {{0, false}, {22028, false}}},
      {"0.01 beat late waits", 22050 + 220.5, {{21830, false}, {43880, false}}},
  };
  // 22,050 is beat 1, so beat 4 is accented 66,150 frames on. 22.05 frames late, the beat still
  // sounds at once and the next falls at 22,027.95, starting on frame 22,028. 220.5 frames late,
  // the click waits for beat 2, 21,829.5 frames on, starting on frame 21,830.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    // A silent document long enough that playback does not stop within the rendered frames.
    f.set_doc({std::vector<float>(200000, 0.0f)});
    f.shared->metronome = true;
    f.play_from(c.position);
    std::vector<Onset> onsets = click_onsets(f, 66151);
    onsets.resize(std::min(onsets.size(), c.expected.size()));
    EXPECT_EQ(onsets, c.expected);
  }
}

TEST(Metronome, CountInAccentsTheFirstBeatOfEachBar) {
  RenderFixture f;
  f.set_doc({std::vector<float>(200000, 0.0f)});
  f.shared->metronome = true;
  // Count-in lets the click sound before position 0; -88,200 frames is a bar start, as is beat 0,
  // reached 88,200 frames later.
  f.shared->count_in = true;
  f.play_from(-88200.0);  // beat -4
  const std::vector<Onset> expected = {{0, true}, {22050, false}, {44100, false}, {66150, false}, {88200, true}};
  EXPECT_EQ(click_onsets(f, 88201), expected);
}

TEST(Metronome, ClickCarriesPastTheEndAtTheDocumentRate) {
  struct Case {
    std::string name;
    bool past_end;
    float play_speed;
    std::vector<Onset> expected;
  } cases[] = {
      {"stops with the document", false, 1.0f, {{0, true}, {22050, false}}},
      {"keeps its tempo at unity speed",
       true,
       1.0f,
       {{0, true}, {22050, false}, {44100, false}, {66150, false}, {88200, true}}},
      // Half speed: beat 1 at frame 44,100, the end at 60,000, then one
      // document frame per output frame.
      {"half speed changes pace at the end", true, 0.5f, {{0, true}, {44100, false}, {74100, false}, {96150, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    // 30,000 frames end the document between beat 1 (22,050) and beat 2 (44,100). At half speed
    // the end comes at output frame 60,000, so beat 2 comes 14,100 frames later at 74,100, and
    // beat 3 at 96,150.
    f.set_doc({std::vector<float>(30000, 0.0f)});
    f.shared->metronome = true;
    f.shared->click_past_end = c.past_end;
    f.shared->play_speed = c.play_speed;
    f.play_from(0.0);
    EXPECT_EQ(click_onsets(f, 96151), c.expected);
    // Playback itself stops at the end in every case, even when the click carries on.
    EXPECT_FALSE(f.shared->playing.load());
  }
}

TEST(Metronome, TempoMapLeadsTheClickWithItsOwnBars) {
  // Three beats a bar from 66,150: beat 3 never occurs and 4 and 7 are
  // accented. A ramp from 120 to 60 BPM over one bar ends at 117,600.
  const auto metre = shared_map({{std::nullopt, 3u, 66150, false}});
  const auto ramp = shared_map({{120.0f, std::nullopt, 0, true}, {60.0f, std::nullopt, 88200, false}});
  struct Case {
    std::string name;
    TempoMapPtr map;
    bool record_clock;
    std::vector<Onset> expected;
  } cases[] = {
      {"metre change, play position", metre, false,
       {{0, true}, {22050, false}, {44100, false}, {66150, true}, {88200, false}, {110250, false}, {132300, true},
        {154350, false}}},
      {"metre change, recording clock", metre, true,
       {{0, true}, {22050, false}, {44100, false}, {66150, true}, {88200, false}, {110250, false}, {132300, true},
        {154350, false}}},
      {"ramp, play position", ramp, false,
       {{0, true}, {23194, false}, {49259, false}, {79630, false}, {117600, true}, {161700, false}}},
      {"ramp, recording clock", ramp, true,
       {{0, true}, {23194, false}, {49259, false}, {79630, false}, {117600, true}, {161700, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    publish_tempo_map_to_engine(*f.shared, c.map);
    f.shared->metronome = true;
    f.shared->beats_per_bar = 5;  // the plain grid's metre: not used with a map
    if (c.record_clock) {
      f.shared->record_clock = true;
    } else {
      // The play-position cases need a document to play; the recording clock runs without one.
      f.set_doc({std::vector<float>(200000, 0.0f)});
      f.play_from(0.0);
    }
    // 170,000 frames take in the click 44,100 frames after the ramp's end, where 60 BPM holds.
    EXPECT_EQ(click_onsets(f, 170000), c.expected);
  }
}

TEST(Metronome, SingleSegmentMapClicksOnThePlainGrid) {
  RenderFixture f;
  // A map without events has one segment. Its 120 BPM yields to the plain grid's 60 BPM, 0.5 s
  // origin and two-beat bars, so beats fall at 22,050 (accented) and 66,150.
  publish_tempo_map_to_engine(*f.shared, shared_map({}));
  f.set_doc({std::vector<float>(100000, 0.0f)});
  f.shared->metronome = true;
  f.shared->bpm = 60.0f;
  f.shared->grid_origin = 0.5;
  f.shared->beats_per_bar = 2;
  f.play_from(0.0);
  const std::vector<Onset> expected = {{22050, true}, {66150, false}};
  EXPECT_EQ(click_onsets(f, 70000), expected);
}

TEST(Metronome, StoppedStageCutsTheClickAndCountsAfresh) {
  RenderFixture f;
  f.set_doc({std::vector<float>(100000, 0.0f)});
  f.shared->metronome = true;
  f.play_from(0.0);
  f.render(100, 1);
  // 100 frames into the click that started on frame 0.
  EXPECT_EQ(f.state.click_frame, 100u);
  f.shared->playing = false;
  f.render(100, 1);
  for (float v : f.out) EXPECT_EQ(v, 0.0f);
  // Stopping forgets the beat, so a resume must find its place again.
  EXPECT_FALSE(f.state.beat_known);
  // Resuming half a beat in: silent until beat 1.
  f.play_from(11025.0);
  f.render(11025, 1);
  for (float v : f.out) ASSERT_EQ(v, 0.0f);
  f.render(2, 1);
  // Frame 22,050 is beat 1; its click's first sample is 0, so the second sample is the first
  // non-zero one.
  EXPECT_NE(f.out[1], 0.0f);
}

TEST(Metronome, CachedMapOutlivesABusySlotAndIsFreedByTheWindow) {
  RenderFixture f;
  f.shared->metronome = true;
  f.shared->click_preview = true;
  auto first = shared_map({{std::nullopt, 3u, 66150, false}});
  std::weak_ptr<const TempoMap> watch = first;
  publish_tempo_map_to_engine(*f.shared, std::move(first));
  // The first render takes the published map into the render state.
  f.render(8);
  EXPECT_EQ(f.state.tempo_map.get(), watch.lock().get());

  auto second = shared_map({});
  publish_tempo_map_to_engine(*f.shared, second);
  {
    std::lock_guard hold(f.shared->tempo_map.mutex());
    // While this thread holds the slot's lock, the renderer cannot take the new map and keeps the
    // cached one.
    f.render_on_audio_thread(8);
  }
  EXPECT_EQ(f.state.tempo_map.get(), watch.lock().get()) << "kept while the slot was busy";
  f.render_on_audio_thread(8);
  EXPECT_EQ(f.state.tempo_map, second);
  EXPECT_FALSE(watch.expired()) << "the audio thread dropped a reference, not the last one";
  // collect_retired releases the reference that kept the replaced map, so the first map is freed
  // only then.
  collect_retired(*f.shared);
  EXPECT_TRUE(watch.expired());
}

TEST(Metronome, AccentHelpers) {
  // -4 opens a bar of 4; -3 does not.
  EXPECT_TRUE(plain_accent(-4, 4));
  EXPECT_FALSE(plain_accent(-3, 4));
  EXPECT_TRUE(plain_accent(7, 0)) << "0 beats per bar counts as 1";
  // whole_beat floors, maps NaN to 0 and saturates at INT64_MAX.
  EXPECT_EQ(whole_beat(std::nan("")), 0);
  EXPECT_EQ(whole_beat(-0.5), -1);
  EXPECT_EQ(whole_beat(1e300), INT64_MAX);
  const TempoMap metre = build_tempo_map(120.0f, 44100, 0.0, 4, {{std::nullopt, 3u, 66150, false}});
  // Bars of 4 before the change and of 3 from beat 4, so bars start at -4, 0, 4, 7 and 10.
  for (int64_t beat : {0, 4, 7, 10}) EXPECT_TRUE(map_accent(metre, beat)) << beat;
  for (int64_t beat : {1, 2, 5, 8, -1}) EXPECT_FALSE(map_accent(metre, beat)) << beat;
  EXPECT_TRUE(map_accent(metre, -4));
}

}  // namespace
}  // namespace korvane
