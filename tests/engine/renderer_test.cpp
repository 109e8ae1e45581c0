/*
 * Checks the renderer through RenderFixture, which holds the shared engine state and the
 * renderer's own state. Each test publishes a document, and in some cases play-along takes or
 * queued monitor input, then sets transport fields on the shared state and starts playback with
 * play_from. It then renders some frames and compares the interleaved output and the shared
 * position with values worked out by hand. Most expectations follow from linear interpolation at a
 * fractional read position that advances by a fixed step per output frame.
 */
#include "engine/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "render_fixture.h"

namespace korvane {
namespace {

using test::make_doc;
using test::ramp_channel;
using test::RenderFixture;

constexpr float kStep = 0.001f;  // ramp_channel's step: sample value = position / 1000

// The read step per output frame is the product of three factors. For "everything at once" it is
// 0.5 × 22050/48000 × 1.37 ≈ 0.31467, so 200 frames move the position from 10 to about 72.93.
TEST(Renderer, ReadsLinearlyAtPlaySpeedTimesRateRatioTimesVarispeed) {
  struct Case {
    std::string name;
    float play_speed, varispeed;
    uint32_t doc_rate;
    double out_rate;
  } cases[] = {
      {"unity", 1.0f, 1.0f, 44100, 44100},
      {"half speed lands halfway every other frame", 0.5f, 1.0f, 44100, 44100},
      {"varispeed", 1.0f, 1.37f, 44100, 44100},
      {"document 48k into 44.1k output", 1.0f, 1.0f, 48000, 44100},
      {"everything at once", 0.5f, 1.37f, 22050, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's argument is the output rate; the document rate is passed separately to set_doc
    // so the two can differ.
    RenderFixture f(c.out_rate);
    f.set_doc({ramp_channel(5000)}, c.doc_rate);
    f.shared->play_speed = c.play_speed;
    f.shared->varispeed = c.varispeed;
    f.play_from(10.0);
    // Computed in double so the expectation does not pick up float rounding, e.g. 48000/44100 ≈
    // 1.0884 frames per output frame for the rate-conversion case.
    const double ratio = double(c.play_speed) * (double(c.doc_rate) / c.out_rate) * double(c.varispeed);
    f.render(200);
    // Every seventh frame is sampled; the 2e-5 tolerance covers float rounding in the interpolated
    // samples.
    for (uint64_t i = 0; i < 200; i += 7) {
      const double pos = 10.0 + ratio * double(i);
      EXPECT_NEAR(f.sample(i, 0), pos * kStep, 2e-5) << "frame " << i;
      // A one-channel document is copied to both outputs, so the two sides must match exactly.
      EXPECT_EQ(f.sample(i, 0), f.sample(i, 1)) << "mono document on both sides";
    }
    // The shared position advances by exactly ratio per frame, so it is held to a far tighter
    // tolerance than the samples.
    EXPECT_NEAR(f.shared->position.load(), 10.0 + ratio * 200, 1e-9);
    EXPECT_TRUE(f.shared->playing.load());
  }
}

// At half speed every other frame lands midway between two samples and reads their mean.
TEST(Renderer, HalfSpeedInterpolatesBetweenSamples) {
  RenderFixture f;
  f.set_doc({{0.0f, 0.4f, -0.2f, 0.6f}});
  f.shared->play_speed = 0.5f;
  f.play_from(0.0);
  // The second argument is the output channel count; with one channel, out[i] is frame i.
  f.render(6, 1);
  // Positions 0, 0.5, 1, 1.5, 2 and 2.5 give 0, the mean of 0 and 0.4, 0.4, the mean of 0.4 and
  // -0.2, -0.2, and the mean of -0.2 and 0.6.
  const float expected[] = {0.0f, 0.2f, 0.4f, 0.1f, -0.2f, 0.2f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(f.out[i], expected[i]) << i;
}

// The gain climbs by one step of 1/(0.25 × output rate) per frame, so full level takes 11025
// frames at 44100 and 12000 at 48000. The document stays at 44100 in both cases.
TEST(Renderer, TapeRampTakesAQuarterSecondAtAnyRate) {
  struct Case {
    double rate;
    uint64_t frames_to_full;
  } cases[] = {{44100, 11025}, {48000, 12000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    RenderFixture f(c.rate);
    f.set_doc({std::vector<float>(100000, 0.5f)}, 44100);
    f.shared->tape_ramp = true;
    f.render(1);  // stopped: the gain rests at 0
    EXPECT_EQ(f.state.tape_gain, 0.0);
    f.play_from(0.0);
    // One frame short of full, so the gain must still be below 1 here.
    f.render(c.frames_to_full - 1, 1);
    EXPECT_LT(f.state.tape_gain, 1.0);
    EXPECT_NEAR(f.out[0], 0.5 / (0.25 * c.rate), 1e-7) << "first frame at one step of level";
    f.render(1, 1);
    EXPECT_DOUBLE_EQ(f.state.tape_gain, 1.0);
    EXPECT_FLOAT_EQ(f.out[0], 0.5f);
    // Speed climbs with the level: the distance covered is the sum of the gains.
    const double n = double(c.frames_to_full);
    // Gains k/n for k = 1..n sum to (n + 1)/2, scaled by the rate ratio. At 48000 this is
    // 44100/48000 × 12001/2 ≈ 5513 document frames.
    EXPECT_NEAR(f.shared->position.load(), 44100.0 / c.rate * (n + 1) / 2, 0.5);
  }
}

// Without the tape ramp, the first frame plays at full level. A stop request takes effect in the
// next render, leaving silence and the position where it was.
TEST(Renderer, WithoutTapeRampPlaybackStartsAndStopsAtOnce) {
  RenderFixture f;
  f.set_doc({std::vector<float>(1000, 0.5f)});
  f.play_from(0.0);
  f.render(4, 1);
  EXPECT_FLOAT_EQ(f.out[0], 0.5f);
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 4.0);
  // The stop is only requested here; the renderer then clears both stopping and playing.
  f.shared->stopping = true;
  f.render(4, 1);
  EXPECT_FALSE(f.shared->playing.load());
  EXPECT_FALSE(f.shared->stopping.load());
  EXPECT_EQ(f.out[0], 0.0f);
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 4.0);
}

// From full gain the ramp down lasts 11025 frames at the default 44100, so after 11024 frames
// playback is still audible and within ten more frames it ends. The loop also checks that a stop
// with return_after_stop jumps to stop_return_position and clears the flag.
TEST(Renderer, StopRampEndsWhereItRunsOutOrJumpsBack) {
  for (bool return_after : {false, true}) {
    SCOPED_TRACE(return_after);
    RenderFixture f;
    f.set_doc({std::vector<float>(100000, 0.5f)});
    f.shared->tape_ramp = true;
    // Set directly so the test starts at full speed instead of ramping up first.
    f.state.tape_gain = 1.0;
    f.play_from(1000.0);
    f.shared->stop_return_position = 123.0;
    f.shared->return_after_stop = return_after;
    f.shared->stopping = true;
    f.render(11024, 1);
    EXPECT_TRUE(f.shared->playing.load()) << "still ramping down";
    EXPECT_GT(f.out[11023], 0.0f);
    f.render(10, 1);
    EXPECT_FALSE(f.shared->playing.load());
    EXPECT_FALSE(f.shared->stopping.load());
    EXPECT_FALSE(f.shared->return_after_stop.load());
    EXPECT_EQ(f.out[0], 0.0f);
    // Coming down covers half the distance of full speed.
    const double expected = return_after ? 123.0 : 1000.0 + 11024.0 / 2;
    // Falling gain averages one half, so without the return the position ends near 1000 + 5512.
    EXPECT_NEAR(f.shared->position.load(), expected, 1.0);
  }
}

// From 490 at 0.7 per frame, frame 15 would read 500.5, which reaches play_end. Playback stops
// there and the position lands in [500, 500.7).
TEST(Renderer, PlayEndWithoutLoopStopsAtThatFrame) {
  RenderFixture f;
  f.set_doc({std::vector<float>(1000, 0.5f)});
  f.shared->play_end = 500;
  f.shared->play_speed = 0.7f;
  f.play_from(490.0);
  f.render(32, 1);
  EXPECT_FALSE(f.shared->playing.load());
  EXPECT_GE(f.shared->position.load(), 500.0);
  EXPECT_LT(f.shared->position.load(), 500.7);
  EXPECT_FLOAT_EQ(f.out[14], 0.5f);  // 490 + 14 * 0.7 = 499.8
  EXPECT_EQ(f.out[15], 0.0f) << "the rest of the buffer keeps its zeros";
}

// Any overshoot past play_end is kept after the wrap: 199.7 + 1 = 200.7 becomes 100 + 0.7.
TEST(Renderer, LoopWrapCarriesTheOvershoot) {
  RenderFixture f;
  f.set_doc({ramp_channel(1000)});
  f.shared->loop_on = true;
  f.shared->loop_start = 100;
  f.shared->play_end = 200;
  f.play_from(199.7);
  f.render(3, 1);
  EXPECT_NEAR(f.out[0], 0.1997f, 1e-6);
  EXPECT_NEAR(f.out[1], 0.1007f, 1e-6) << "200.7 continues 0.7 after the loop start";
  EXPECT_NEAR(f.out[2], 0.1017f, 1e-6);
  EXPECT_TRUE(f.shared->playing.load());
  // Three frames from 199.7 with one wrap: 100.7 + 2 = 102.7.
  EXPECT_NEAR(f.shared->position.load(), 102.7, 1e-9);
}

// The pending loop is applied only when the current loop wraps. Forty frames from 150 reach 190
// with no wrap, so the old range of 100 to 200 must still be in place.
TEST(Renderer, PendingLoopIsTakenOnlyAtTheWrap) {
  RenderFixture f;
  f.set_doc({ramp_channel(1000)});
  f.shared->loop_on = true;
  f.shared->loop_start = 100;
  f.shared->play_end = 200;
  f.shared->next_loop_start = 300;
  f.shared->next_loop_end = 5000;  // beyond the document: clamped
  f.shared->next_loop_pending = true;
  f.play_from(150.0);
  f.render(40, 1);
  EXPECT_TRUE(f.shared->next_loop_pending.load()) << "no wrap yet";
  EXPECT_EQ(f.shared->loop_start.load(), 100u);
  f.render(20, 1);  // frame 10 reaches 200 and wraps
  EXPECT_NEAR(f.out[9], 0.199f, 1e-6);
  // Frame 10 reaches exactly 200 and continues at the pending start 300, not at the old 100.
  EXPECT_NEAR(f.out[10], 0.300f, 1e-6);
  EXPECT_FALSE(f.shared->next_loop_pending.load());
  // next_loop_taken tells the other side that the pending range is now in force.
  EXPECT_TRUE(f.shared->next_loop_taken.load());
  EXPECT_EQ(f.shared->loop_start.load(), 300u);
  // The pending end of 5000 was clamped to the document's 1000 frames.
  EXPECT_EQ(f.shared->play_end.load(), 1000u);
  // The new range loops from its own end.
  f.shared->position = 999.5;
  f.render(2, 1);
  // 999.5 + 2 = 1001.5 overshoots the new end by 1.5, so it continues at 300 + 1.5.
  EXPECT_NEAR(f.shared->position.load(), 301.5, 1e-9);
}

// With count-in the play position may start negative. Output stays silent until position 0, then
// the document starts along with the metronome click.
TEST(Renderer, CountInIsSilentAndAdvancesToTheDocument) {
  RenderFixture f;
  f.set_doc({std::vector<float>(1000, 0.25f)});
  f.shared->count_in = true;
  f.shared->bpm = 120.0f;
  f.play_from(-100.0);
  f.render(150, 1);
  // Frames 0 to 99 cover positions -100 to -1, all before the document.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(f.out[i], 0.0f) << i;
  // Beat 0 at position 0: the document and a click starting with sin 0.
  EXPECT_FLOAT_EQ(f.out[100], 0.25f);
  EXPECT_NE(f.out[101], 0.25f) << "click sounding";
  // 150 frames from -100 at one frame per frame end at 50.
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 50.0);
}

// Inside the silenced range [4, 8) the document is muted but the take still plays: 0.125 there,
// and 0.5 + 0.125 elsewhere. The position advances through the range as usual.
TEST(Renderer, SilencedRangeMovesThePositionAndStillMixesTakes) {
  RenderFixture f;
  f.set_doc({std::vector<float>(1000, 0.5f)});
  auto take = make_doc({std::vector<float>(1000, 0.125f)});
  publish_play_along_list_to_engine(*f.shared, std::make_shared<const PlayAlongList>(PlayAlongList{take}));
  f.shared->silenced_range[0] = 4;
  f.shared->silenced_range[1] = 8;
  f.play_from(0.0);
  f.render(10, 1);
  for (int i = 0; i < 10; ++i) {
    const bool silent = i >= 4 && i < 8;
    EXPECT_FLOAT_EQ(f.out[i], silent ? 0.125f : 0.625f) << i;
  }
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 10.0);
}

// Meters record magnitudes before the output is limited to full scale, so the -2.0 on the right
// reads as 2.0.
TEST(Renderer, PeaksAreTakenBeforeTheClamp) {
  struct Case {
    std::string name;
    ChannelBuffers channels;
    uint64_t out_channels;
    float left, right;
  } cases[] = {
      {"stereo", {{1.5f, 0.2f}, {-2.0f, 0.1f}}, 2, 1.5f, 2.0f},
      {"one-channel device: right is left", {{0.3f, -1.25f}, {0.9f, 0.0f}}, 1, 1.25f, 1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    f.set_doc(c.channels);
    f.play_from(0.0);
    f.render(2, c.out_channels);
    // Every value sent out is within full scale even though the meters saw more.
    for (float v : f.out) EXPECT_LE(std::abs(v), 1.0f);
    EXPECT_EQ(take_peak(f.shared->output_peaks[0]), c.left);
    EXPECT_EQ(take_peak(f.shared->output_peaks[1]), c.right);
  }
}

// Whatever a document, a take or the input holds, what leaves for the
// output is a number within full scale: NaN as silence. (An infinity turns
// into NaN where it is interpolated, so it leaves as silence or full scale.)
TEST(Renderer, NonFiniteSamplesLeaveAsNumbersWithinFullScale) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  enum class Source { Document, PlayAlongTake, Monitor };
  const struct {
    const char* name;
    Source source;
    float left, right;
    bool silent;
  } cases[] = {
      {"document NaN", Source::Document, nan, -nan, true},
      {"document infinities", Source::Document, inf, -inf, false},
      {"play-along NaN", Source::PlayAlongTake, nan, nan, true},
      {"play-along infinities", Source::PlayAlongTake, -inf, inf, false},
      {"monitored NaN", Source::Monitor, nan, nan, true},
      {"monitored infinities", Source::Monitor, -inf, inf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    // Both channels are filled with the odd value, and only the chosen source gets them. The
    // document is otherwise silence, so nothing else can turn the output nonzero.
    const ChannelBuffers odd{std::vector<float>(64, c.left), std::vector<float>(64, c.right)};
    if (c.source == Source::Document) f.set_doc(odd);
    else f.set_doc({std::vector<float>(64, 0.0f)});
    if (c.source == Source::PlayAlongTake)
      publish_play_along_list_to_engine(*f.shared, std::make_shared<const PlayAlongList>(PlayAlongList{make_doc(odd)}));
    if (c.source == Source::Monitor) {
      f.shared->monitoring = true;
      // A prefill of 2 with 64 frames queued starts the monitor in the first buffer.
      f.shared->monitor_prefill = 2;
      const std::vector<StereoFrame> frames(64, StereoFrame{c.left, c.right});
      f.shared->monitor_frames.with([&](MonitorQueue& q) { q.push_back(frames.data(), frames.size()); });
    }
    f.play_from(0.0);
    f.render(16, 2);
    for (float v : f.out) {
      // NaN must come out as exact zeros. Infinities may come out as 0 or as exactly full scale,
      // but never anything between.
      ASSERT_TRUE(v == 0.0f || (!c.silent && std::abs(v) == 1.0f)) << v;
    }
  }
}

// Reading from 2.5, channel 0 gives the mean of 0.2 and 0.4 (0.3), then at 3.5 the mean of 0.4 and
// 0.6 (0.5). A single channel is copied to every output, and a third channel has no output to
// reach when there are two.
TEST(Renderer, ChannelsMapAndEachIsReadWithinItsOwnLength) {
  struct Case {
    std::string name;
    ChannelBuffers channels;
    uint64_t out_channels;
    std::vector<float> expected;  // interleaved, two frames from position 2.5
  } cases[] = {
      {"one channel on every output", {{0, 0, 0.2f, 0.4f, 0.6f}}, 3, {0.3f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f}},
      {"three channels on two outputs",
       {{0, 0, 0.2f, 0.4f, 0.6f}, {0, 0, -0.2f, -0.4f, -0.6f}, {1, 1, 1, 1, 1}},
       2,
       {0.3f, -0.3f, 0.5f, -0.5f}},
      // Channel 1 holds three samples: reads past them are silence, also as
      // the right-hand neighbour of the interpolation.
      {"short channel reads silence", {{0, 0, 0.2f, 0.4f, 0.6f}, {0, 0, 0.8f}}, 2, {0.3f, 0.4f, 0.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFixture f;
    f.set_doc(c.channels);
    f.play_from(2.5);
    f.render(2, c.out_channels);
    ASSERT_EQ(f.out.size(), c.expected.size());
    for (size_t i = 0; i < f.out.size(); ++i) EXPECT_NEAR(f.out[i], c.expected[i], 1e-6) << i;
  }
}

// Takes are read at the document's position converted to seconds, so each take's own rate sets its
// index. Position 98 at 44100 is index 49 in a 22050 Hz take.
TEST(Renderer, PlayAlongTakesFollowThePositionInSeconds) {
  RenderFixture f;
  f.set_doc({std::vector<float>(44100, 0.0f)});
  // Take A at 22,050 Hz (reads at half the index), take B at 44,100 Hz but
  // only 100 samples long.
  auto a = make_doc({ramp_channel(22050)}, 22050);
  auto b = make_doc({std::vector<float>(100, 0.5f), std::vector<float>(100, -0.5f)});
  publish_play_along_list_to_engine(*f.shared, std::make_shared<const PlayAlongList>(PlayAlongList{a, b}));
  f.play_from(98.0);
  f.render(4, 2);
  // frame 0 at 98: A at 49 (0.049), B 0.5 / -0.5
  EXPECT_NEAR(f.sample(0, 0), 0.049f + 0.5f, 1e-6);
  EXPECT_NEAR(f.sample(0, 1), 0.049f - 0.5f, 1e-6);
  // Position 99 reads A at index 49.5 (0.0495) and B's last sample, index 99, with no fraction.
  EXPECT_NEAR(f.sample(1, 0), 0.0495f + 0.5f, 1e-6);
  // frames 2 and 3 lie past B's end: A alone.
  EXPECT_NEAR(f.sample(2, 0), 0.050f, 1e-6);
  EXPECT_NEAR(f.sample(3, 1), 0.0505f, 1e-6);
}

// Calls the mixer directly on one stereo frame preset to 0.5, at a take rate of 10 so that time
// 0.05 is index 0.5. The second take has no channels and adds nothing.
TEST(Renderer, MixPlayAlongTakesEdges) {
  auto take = make_doc({{0.1f, 0.2f, 0.3f}, {0.9f}}, 10);
  const PlayAlongList takes{take, make_doc({}, 10)};
  struct Case {
    std::string name;
    double time;
    float gain;
    std::vector<float> expected;  // one stereo frame over a base of 0.5
  } cases[] = {
      {"before the start", -0.01, 1.0f, {0.5f, 0.5f}},
      {"between samples, short channel", 0.05, 1.0f, {0.65f, 0.95f}},
      {"last sample holds", 0.25, 2.0f, {1.0f, 0.5f}},
      {"past the end", 0.3, 1.0f, {0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> buf(2, 0.5f);
    mix_play_along_takes(buf.data(), 2, 2, 0, takes, c.time, c.gain);
    EXPECT_NEAR(buf[0], c.expected[0], 1e-6);
    EXPECT_NEAR(buf[1], c.expected[1], 1e-6);
  }
}

// Monitor frames with left = index, right = -index.
void queue_input(RenderFixture& f, int from, int count) {
  std::vector<StereoFrame> frames;
  // Values are scaled by 1/1000, so queued frame i plays as i/1000 on the left and -i/1000 on the
  // right, e.g. frame 3 is 0.003.
  for (int i = from; i < from + count; ++i) frames.push_back({float(i) / 1000, -float(i) / 1000});
  f.shared->monitor_frames.with([&](MonitorQueue& q) { q.push_back(frames.data(), frames.size()); });
}

// Frames still waiting in the monitor queue; the tests use this to see how many the renderer
// consumed.
uint64_t queued(RenderFixture& f) {
  return f.shared->monitor_frames.with([](MonitorQueue& q) { return q.size(); });
}

// At equal rates one queued frame is used per output frame. Seven of eight frames is short of the
// prefill, so the monitor stays off and consumes nothing.
TEST(Renderer, MonitorWaitsForThePrefillAndStopsWhenDry) {
  RenderFixture f;
  f.shared->monitoring = true;
  f.shared->monitor_prefill = 8;
  queue_input(f, 0, 7);
  f.render(4);
  EXPECT_FALSE(f.state.monitor_running);
  EXPECT_EQ(f.out[0], 0.0f);
  EXPECT_EQ(queued(f), 7u);
  queue_input(f, 7, 1);
  f.render(4);
  EXPECT_TRUE(f.state.monitor_running);
  EXPECT_FLOAT_EQ(f.sample(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(f.sample(3, 0), 0.003f);
  EXPECT_FLOAT_EQ(f.sample(3, 1), -0.003f);
  // Four frames remain; the output runs dry when fewer than two are left.
  f.render(8);
  EXPECT_FALSE(f.state.monitor_running);
  EXPECT_FLOAT_EQ(f.sample(2, 0), 0.006f);
  EXPECT_EQ(f.sample(3, 0), 0.0f);
  EXPECT_EQ(queued(f), 1u);
  queue_input(f, 100, 6);  // 7 queued: still short of the prefill
  f.render(2);
  EXPECT_EQ(f.sample(0, 0), 0.0f);
  queue_input(f, 106, 1);
  // The one left over plus 6 plus 1 makes 8 again, so the monitor restarts.
  f.render(1);
  EXPECT_TRUE(f.state.monitor_running);
}

// One render consumes frame 0, leaving frames 1 to 399. Adding 400 and 401 makes 401 frames, over
// the cap of 400, so only the newest 100, frames 302 to 401, are kept.
TEST(Renderer, MonitorBacklogIsCutToThePrefill) {
  RenderFixture f;
  f.shared->monitoring = true;
  f.shared->monitor_prefill = 100;
  f.shared->input_rate = 48000;  // cap = max(384, 400) = 400
  queue_input(f, 0, 400);
  f.render(1);
  EXPECT_EQ(queued(f), 399u) << "at the cap nothing is dropped";
  queue_input(f, 400, 2);  // 401 > 400: the newest 100 stay
  f.state.monitor_phase = 0.5;
  f.render(1);
  EXPECT_FLOAT_EQ(f.sample(0, 0), 0.302f) << "oldest kept frame, phase reset";
  // The phase restarts at 0 on the cut, then one output frame at 48000/44100 consumes one input
  // frame and leaves about 0.088.
  EXPECT_NEAR(f.state.monitor_phase, 48000.0 / 44100 - 1, 1e-12);
}

// At 48000 in and 44100 out, 100 output frames span 108.84 input frames, so 108 are consumed and
// the fraction stays in the phase.
TEST(Renderer, MonitorResamplesAndMixesToMono) {
  RenderFixture f;
  f.shared->monitoring = true;
  f.shared->input_rate = 48000;
  f.shared->monitor_prefill = 160;  // cap: max(384, 640) frames
  queue_input(f, 0, 600);
  f.render(100, 1);
  // About 1.088 input frames per output frame; a one-channel device gets the
  // mean of left and right, which is 0 here, so use the queue's travel.
  EXPECT_EQ(queued(f), 600u - 108u);
  EXPECT_NEAR(f.state.monitor_phase, 100 * 48000.0 / 44100 - 108, 1e-9);
  for (float v : f.out) EXPECT_EQ(v, 0.0f);
  const double phase = f.state.monitor_phase;
  f.render(1, 2);
  // The next stereo frame interpolates at 108 + phase, and the ramp turns that straight into a
  // value.
  EXPECT_NEAR(f.sample(0, 0), (108 + phase) / 1000, 1e-6);
  EXPECT_NEAR(f.sample(0, 1), -(108 + phase) / 1000, 1e-6);
}

// While another thread holds the document lock, the audio-thread render does not advance the
// document: the position stays 5 and only the monitor's frame 10 is heard.
TEST(Renderer, BusyDocumentLockCostsOneBufferButNotTheMonitor) {
  RenderFixture f;
  f.set_doc({std::vector<float>(1000, 0.5f)});
  f.shared->monitoring = true;
  f.shared->monitor_prefill = 2;
  queue_input(f, 10, 100);
  f.play_from(5.0);
  {
    std::lock_guard hold(f.shared->doc.mutex());
    f.render_on_audio_thread(4);
  }
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 5.0);
  EXPECT_FLOAT_EQ(f.sample(0, 0), 0.010f) << "monitor only";
  f.render(4);
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 9.0);
  // This buffer reads the document again from 5, and the monitor continues at frame 14 after the
  // four already used: 0.5 + 0.014.
  EXPECT_FLOAT_EQ(f.sample(0, 0), 0.514f);
}

// The new document is heard from the very next frame, and the position carries on from 10 to 11
// without restarting.
TEST(Renderer, PublishingWhilePlayingKeepsThePosition) {
  RenderFixture f;
  f.set_doc({std::vector<float>(1000, 0.5f)});
  f.play_from(0.0);
  f.render(10, 1);
  f.set_doc({std::vector<float>(1000, -0.25f)});
  f.render(1, 1);
  EXPECT_FLOAT_EQ(f.out[0], -0.25f);
  EXPECT_DOUBLE_EQ(f.shared->position.load(), 11.0);
}

// The two cases are a document with no channels, and one whose first channel is empty beside a
// one-sample second. In both, playback stays on but the position never moves and the output is
// silence.
TEST(Renderer, EmptyDocumentPlaysNothingAndKeepsThePosition) {
  for (ChannelBuffers channels : {ChannelBuffers{}, ChannelBuffers{{}, {0.5f}}}) {
    RenderFixture f;
    f.set_doc(channels);
    f.play_from(3.0);
    f.render(8);
    EXPECT_DOUBLE_EQ(f.shared->position.load(), 3.0);
    EXPECT_TRUE(f.shared->playing.load());
    for (float v : f.out) EXPECT_EQ(v, 0.0f);
  }
}

// After the buffer, the engine's shared state is the only owner left, so publishing the next
// document frees this one.
TEST(Renderer, LetsGoOfTheDocumentAtTheEndOfTheBuffer) {
  RenderFixture f;
  auto doc = make_doc({std::vector<float>(100, 0.5f)});
  std::weak_ptr<SampleDoc> watch = doc;
  publish_document_to_engine(*f.shared, std::move(doc));
  f.play_from(0.0);
  f.render_on_audio_thread(4);
  EXPECT_EQ(watch.use_count(), 1) << "the renderer let go of its own reference";
  publish_document_to_engine(*f.shared, make_doc({}));
  EXPECT_TRUE(watch.expired()) << "freed at the window's publish, with nothing holding it";
}

// The second fixture argument limits how many frames one internal piece may cover. Rendering 30000
// frames in pieces of 64 must match one piece of 30000 exactly, through varispeed, metronome
// clicks and loop wraps.
TEST(Renderer, LongBuffersAreRenderedInPiecesOfTheListRoom) {
  auto setup = [](RenderFixture& f) {
    // A step of 0.00004 keeps the 20000-frame ramp under 0.8, within full scale.
    f.set_doc({ramp_channel(20000, 0.00004f)});
    f.shared->metronome = true;
    f.shared->varispeed = 1.37f;
    f.shared->loop_on = true;
    f.shared->loop_start = 1000;
    f.shared->play_end = 15000;
    f.play_from(0.0);
  };
  RenderFixture whole(44100, 30000);
  RenderFixture pieces(44100, 64);
  setup(whole);
  setup(pieces);
  whole.render(30000);
  pieces.render(30000);
  EXPECT_EQ(whole.out, pieces.out);
  EXPECT_EQ(whole.shared->position.load(), pieces.shared->position.load());
}

}  // namespace
}  // namespace korvane
