#include "app/transport.h"

#include <gtest/gtest.h>

#include <future>

#include "app/record/punch_in_control.h"
#include "command_fixture.h"
#include "recorder_fixture.h"
#include "window_fixture.h"

namespace korvane {
namespace {

// The engine block alone: no streams, the flags are what the output would read.
using Transport = WindowTest;

TEST_F(Transport, PlayPauseResume) {
  load(1, 1000, 0.5f);
  EngineShared& e = app.shared();
  e.position = 999;  // at the last sample: starts again from 0
  play_pause(app, 1.0f);
  EXPECT_TRUE(e.playing);
  EXPECT_EQ(e.position.load(), 0.0);
  EXPECT_EQ(e.play_speed.load(), 1.0f);
  EXPECT_EQ(e.play_end.load(), 0u);
  play_pause(app, 1.0f);  // pause: the ramp ends where it is
  EXPECT_TRUE(e.stopping);
  EXPECT_FALSE(e.return_after_stop);
  play_pause(app, 1.0f);  // play during the ramp resumes
  EXPECT_FALSE(e.stopping);
  EXPECT_TRUE(e.playing);
}

TEST_F(Transport, HalfSpeedFromTheSelectionACursorPlaysOn) {
  load(1, 1000, 0.5f);
  EngineShared& e = app.shared();
  app.selection = SampleRange{200, 400};
  play_pause(app, 0.5f);
  EXPECT_EQ(e.play_speed.load(), 0.5f);
  EXPECT_EQ(app.status_text, "Playing at half speed");
  EXPECT_EQ(e.position.load(), 200.0);
  EXPECT_EQ(e.loop_start.load(), 200u);
  EXPECT_EQ(e.play_end.load(), 400u);
  e.playing = false;
  e.position = 700;
  app.selection = SampleRange{300, 300};
  play_pause(app, 1.0f);
  EXPECT_EQ(e.position.load(), 700.0);
}

TEST_F(Transport, LoopedPlayTakesTheCurrentLoop) {
  SampleDoc& d = load(1, 1000, 0.5f);
  d.loops = {{100, 200}, {300, 500}};
  app.loop_on = true;
  app.current_loop = 7;  // past the list: the last loop
  play_pause(app, 1.0f);
  EngineShared& e = app.shared();
  EXPECT_TRUE(e.loop_on);
  EXPECT_EQ(app.current_loop, 1u);
  EXPECT_EQ(e.loop_start.load(), 300u);
  EXPECT_EQ(e.play_end.load(), 500u);

  // While looping without a selection, choosing a loop queues it.
  select_loop(app, 0);
  EXPECT_EQ(app.status_text, "Loop 1 next");
  EXPECT_EQ(app.pending_loop, 0u);
  EXPECT_TRUE(e.next_loop_pending);
  EXPECT_EQ(e.next_loop_end.load(), 200u);
  EXPECT_EQ(app.current_loop, 1u);
  step_loop(app, +1);  // counts from the queued loop
  EXPECT_EQ(app.status_text, "Loop 2 next");
  step_loop(app, +1);
  EXPECT_EQ(app.status_text, "No next loop");
  e.playing = false;
  app.pending_loop.reset();  // the next play would have taken it up
  select_loop(app, 0);
  EXPECT_EQ(app.status_text, "Loop 1 selected");
  step_loop(app, -1);
  EXPECT_EQ(app.status_text, "No previous loop");
  select_loop(app, 5);
  EXPECT_EQ(app.status_text, "There is no loop 6");
}

TEST_F(Transport, StopReturnsToTheSelectionThenToZero) {
  load(1, 1000, 0.5f);
  EngineShared& e = app.shared();
  app.selection = SampleRange{250, 400};
  play_pause(app, 1.0f);
  stop_transport(app);
  EXPECT_TRUE(e.stopping);
  EXPECT_TRUE(e.return_after_stop);
  EXPECT_EQ(e.stop_return_position.load(), 250.0);
  stop_transport(app);  // again during the ramp: back to 0, selection gone
  EXPECT_EQ(e.stop_return_position.load(), 0.0);
  EXPECT_FALSE(app.selection);

  // Stopped: to the selection start, then (within a sample of it) to 0.
  e.playing = false;
  e.stopping = false;
  app.selection = SampleRange{250, 400};
  e.position = 600;
  stop_transport(app);
  EXPECT_EQ(e.position.load(), 250.0);
  e.position = 250.5;
  stop_transport(app);
  EXPECT_EQ(e.position.load(), 0.0);
  EXPECT_FALSE(app.selection);
  stop_transport(app);
  EXPECT_EQ(e.position.load(), 0.0);
}

TEST_F(Transport, WithoutAudioPlayPreviewsTheMetronome) {
  load(1, 0);
  play_pause(app, 1.0f);
  EXPECT_EQ(app.status_text, "Turn on the metronome to preview its tempo");
  app.metronome = true;
  play_pause(app, 1.0f);
  EXPECT_TRUE(app.shared().click_preview);
  stop_transport(app);
  EXPECT_FALSE(app.shared().click_preview);
  app.engine.output_off = true;
  play_pause(app, 1.0f);
  EXPECT_EQ(app.status_text,
            "The audio output is set to None, so there is nothing to play through. Choose an output in Record options.");
}

TEST_F(Transport, PlayPausesMonitoringUnlessKept) {
  load(1, 100, 0.5f);
  app.monitoring = true;
  play_pause(app, 1.0f);
  EXPECT_FALSE(app.monitoring);
  EXPECT_TRUE(app.monitoring_paused);
}

// A recording whose input's server goes away: the frame lets the stream go,
// the take and its status say so, and once the input answers again the
// recording goes on with the time between kept as silence at its place.
using LostInput = RecorderTest;

TEST_F(LostInput, ARecordingKeepsItsTakeAndGoesOnWhenTheInputIsBack) {
  input(1, 48000);
  start_recording(app);
  ASSERT_TRUE(app.recording) << error_text();
  const uint64_t second = 1000000000;
  // 0.1 s from 1 s on the audio clock.
  in_stream()->run_input_from(std::vector<float>(4800, 0.5f), InputTiming{second, second, 0});
  in_stream()->fail();
  lost_streams_step(app, clock->now());
  EXPECT_TRUE(app.recording);
  EXPECT_EQ(app.engine.input_stream, nullptr);
  EXPECT_EQ(app.status_text, "The audio input was lost while recording: its server went away. What was recorded is "
                             "kept; the recording goes on when the input is back.");

  clock->advance(kInputRetryEvery / 2);
  lost_streams_step(app, clock->now());
  EXPECT_EQ(app.engine.input_stream, nullptr) << "tried again now and then, not every frame";
  clock->set(Moment(std::chrono::milliseconds(1500)));
  lost_streams_step(app, clock->now());
  ASSERT_NE(in_stream(), nullptr);
  EXPECT_EQ(app.doc->length(), 4800u) << "the lost stream's blocks are in before the new one sends";
  // When it came back, and how long after the last frame the lost one
  // delivered (at 1 s).
  EXPECT_EQ(app.status_text.rfind("The audio input is back at ", 0), 0u) << app.status_text;
  EXPECT_NE(app.status_text.find(", after 0.50 s without it, kept as silence: the recording goes on."),
            std::string::npos)
      << app.status_text;
  // Its first buffer of 0.1 s reaches us 0.6 s after the last one did.
  in_stream()->run_input_from(std::vector<float>(4800, 0.25f), InputTiming{second + second / 2 + second / 10, 0, 0});
  stop_recording(app);
  ASSERT_EQ(app.doc->length(), 4800u + 24000u + 4800u);
  EXPECT_EQ(ch(0)[4799], 0.5f);
  EXPECT_EQ(ch(0)[4800], 0.0f);
  EXPECT_EQ(ch(0)[4800 + 23999], 0.0f);
  EXPECT_EQ(ch(0)[4800 + 24000], 0.25f);
  EXPECT_EQ(app.status_text, "Recorded 0.70 s; 0.50 s of input was lost and kept as silence");
}

// An input that stops calling back without a word (no error from its
// host): noticed during the take once no buffer came for several periods,
// let go and built again as a lost one is; the take keeps the time between
// its last frame and the new stream's first as silence. A host whose
// streams go on after a stall (JACK) keeps its stream.
TEST_F(LostInput, AnInputThatStopsDeliveringIsNoticedAndComesBack) {
  input(1, 48000);
  const uint64_t ms = 1'000'000;
  for (const bool returns_by_itself : {false, true}) {
    SCOPED_TRACE(returns_by_itself ? "a host whose streams go on" : "the system host");
    // Past the stream's first seconds, in which it is waited for longer.
    const uint64_t base = audio_clock_now_ns() + 3100 * ms;
    // The meter's input, open before: the take begins with its first frame.
    ASSERT_FALSE(open_input_stream(app.engine, std::nullopt, false));
    start_recording(app);
    ASSERT_TRUE(app.recording) << error_text();
    in_stream()->returns_after_stall_ = returns_by_itself;
    for (uint64_t k = 1; k <= 10; ++k)
      in_stream()->run_input_from(std::vector<float>(480, 0.5f), InputTiming{base + 10 * ms * k, 0, 0});
    auto at = [&](uint64_t since_base_ms) {
      clock->set(Moment(std::chrono::nanoseconds(base + since_base_ms * ms)));
      lost_streams_step(app, clock->now());
    };
    at(250);
    ASSERT_NE(app.engine.input_stream, nullptr) << "a short wait is no stall";
    at(600);
    if (returns_by_itself) {
      EXPECT_NE(app.engine.input_stream, nullptr);
      EXPECT_FALSE(app.engine.input_lost);
      stop_recording(app);
      continue;
    }
    EXPECT_EQ(app.engine.input_stream, nullptr);
    EXPECT_TRUE(app.engine.input_lost);
    EXPECT_TRUE(app.recording);
    EXPECT_EQ(app.status_text.rfind("The audio input stopped delivering while recording", 0), 0u) << app.status_text;
    // The stalled stream is let go off the window's thread; the new one
    // waits until it is gone.
    wait_until_lost_input_closed();
    at(1000);
    ASSERT_NE(in_stream(), nullptr) << app.status_text;
    EXPECT_NE(app.status_text.find(", after 0.90 s without it, kept as silence"), std::string::npos)
        << app.status_text;
    // Its first buffer (10 ms) reaches us at 1.1 s: silence from 0.1 s.
    in_stream()->run_input_from(std::vector<float>(480, 0.25f), InputTiming{base + 1100 * ms, 0, 0});
    at(1100);
    stop_recording(app);
    ASSERT_EQ(app.doc->length(), 4800u + 47520u + 480u);
    EXPECT_EQ(ch(0)[4799], 0.5f);
    EXPECT_EQ(ch(0)[4800], 0.0f);
    EXPECT_EQ(ch(0)[4800 + 47520], 0.25f);
    EXPECT_EQ(app.status_text, "Recorded 1.10 s; 0.99 s of input was lost and kept as silence");
  }
}

// A stalled stream whose server holds it (stopped, its reads never
// return): letting it go never holds the window, which says at once that
// the input stopped; no new stream is opened while the old one is held, and
// once it is gone the input comes back.
TEST_F(LostInput, AStalledStreamHeldByItsServerNeverHoldsTheWindow) {
  input(1, 48000);
  const uint64_t ms = 1'000'000;
  const uint64_t base = audio_clock_now_ns() + 3100 * ms;
  ASSERT_FALSE(open_input_stream(app.engine, std::nullopt, false));
  start_recording(app);
  ASSERT_TRUE(app.recording) << error_text();
  std::promise<void> server_moves;
  in_stream()->close_held = server_moves.get_future().share();
  for (uint64_t k = 1; k <= 10; ++k)
    in_stream()->run_input_from(std::vector<float>(480, 0.5f), InputTiming{base + 10 * ms * k, 0, 0});
  auto at = [&](uint64_t since_base_ms) {
    clock->set(Moment(std::chrono::nanoseconds(base + since_base_ms * ms)));
    lost_streams_step(app, clock->now());
  };
  at(600);  // returns although the stream cannot be let go yet
  EXPECT_TRUE(app.engine.input_lost);
  EXPECT_EQ(app.status_text.rfind("The audio input stopped delivering while recording", 0), 0u) << app.status_text;
  for (uint64_t t = 1000; t <= 3000; t += 500) {
    at(t);
    EXPECT_EQ(app.engine.input_stream, nullptr) << "a new stream while the old one is held, at " << t;
  }
  EXPECT_FALSE(lost_input_closed(app.engine));
  server_moves.set_value();
  wait_until_lost_input_closed();
  at(3100);
  EXPECT_NE(app.engine.input_stream, nullptr) << app.status_text;
  EXPECT_FALSE(app.engine.input_lost);
  stop_recording(app);
}

// Stop on an input that hands on half a second at once: the recording goes
// on, the window not held, until the burst that brings the frames up to the
// key has come, and the take ends at the key. When none comes within the
// stream's latency, the time from its last frame to the key is silence.
TEST_F(LostInput, StopWaitsForTheFramesBeforeItsKey) {
  input(1, 48000);
  const uint64_t ms = 1'000'000;
  const uint64_t base = audio_clock_now_ns() + 3100 * ms;
  for (const bool burst_comes : {true, false}) {
    SCOPED_TRACE(burst_comes ? "the burst comes" : "no burst comes");
    ASSERT_FALSE(open_input_stream(app.engine, std::nullopt, false));
    // The bursts bring the half second before they come.
    auto burst = [&](uint64_t at_ms) {
      for (int i = 0; i < 50; ++i)
        in_stream()->run_input_from(std::vector<float>(480, 0.5f), InputTiming{base + at_ms * ms, 0, 0});
    };
    auto at = [&](uint64_t since_base_ms) { clock->set(Moment(std::chrono::nanoseconds(base + since_base_ms * ms))); };
    burst(500);
    burst(1000);
    start_recording(app);
    ASSERT_TRUE(app.recording) << error_text();
    app.shared().capture_from_ns = base + 1100 * ms;
    burst(1500);
    burst(2000);
    at(2200);
    toggle_recording(app);
    EXPECT_TRUE(app.recording) << "Stop waits for the frames before its key";
    stop_recording_when_due(app);
    EXPECT_TRUE(app.recording);
    if (burst_comes) {
      burst(2500);
    } else {
      at(2200 + 900);
    }
    stop_recording_when_due(app);
    ASSERT_FALSE(app.recording);
    EXPECT_EQ(app.doc->length(), 52800u) << "from key to key";
    EXPECT_EQ(app.status_text,
              burst_comes ? "Recorded 1.10 s" : "Recorded 1.10 s; 0.20 s of input was lost and kept as silence");
    if (!burst_comes) {
      EXPECT_EQ(app.doc->channels[0][43199], 0.5f);
      EXPECT_EQ(app.doc->channels[0][43200], 0.0f);
    }
    close_input_stream(app.engine);
  }
}

// Stop while the input's server is away, and the give-up after a minute
// without it: the time since its last buffer reached us ends the take as
// silence, and the status says so.
TEST_F(LostInput, StopWhileTheInputIsAwayKeepsTheTimeSinceAsSilence) {
  input(1, 48000);
  const uint64_t second = 1000000000;
  struct Case {
    const char* what;
    bool give_up;
    std::chrono::milliseconds away;
    const char* status;
  };
  const Case cases[] = {
      {"Stop 1.5 s after the loss", false, std::chrono::milliseconds(1500),
       "Recorded 1.60 s; 1.50 s of input was lost and kept as silence"},
      {"the give-up", true, kInputReturnWait + std::chrono::seconds(1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock->set(Moment(std::chrono::seconds(1)));
    start_recording(app);
    ASSERT_TRUE(app.recording) << error_text();
    // 0.1 s that reached us at 1 s.
    in_stream()->run_input_from(std::vector<float>(4800, 0.5f), InputTiming{second, second, 0});
    in_stream()->fail();
    lost_streams_step(app, clock->now());
    ASSERT_EQ(app.engine.input_stream, nullptr);
    if (c.give_up) {
      host->set_no_default(StreamDirection::Input);
      for (auto t = std::chrono::milliseconds(0); t <= c.away && app.recording; t += std::chrono::milliseconds(500)) {
        clock->advance(std::chrono::milliseconds(500));
        lost_streams_step(app, clock->now());
      }
      EXPECT_FALSE(app.recording);
      host->set_default(StreamDirection::Input, std::nullopt);
    } else {
      clock->advance(c.away);
      stop_recording(app);
    }
    const uint64_t away = (moment_ns(clock->now()) - second) / 1000000 * 48;
    EXPECT_EQ(app.doc->length(), 4800u + away);
    EXPECT_EQ(ch(0)[4799], 0.5f);
    EXPECT_EQ(ch(0).back(), 0.0f);
    if (c.status) {
      EXPECT_EQ(app.status_text, c.status);
    }
    EXPECT_NE(app.status_text.find(" s of input was lost and kept as silence"), std::string::npos) << app.status_text;
  }
}

// A punch-in whose input's server goes away ends there, keeping what it
// captured; an input lost while only the meter listened is not waited for.
TEST_F(LostInput, APunchInEndsAndAnIdleInputIsSimplyLetGo) {
  input(1, 44100);
  load(1, 44100, 0.2f);
  app.selection = SampleRange{10000, 20000};
  app.preroll_value = 0.0;
  app.postroll_value = 0.0;
  start_punch_in(app);
  ASSERT_TRUE(app.punch_in) << app.status_text << error_text();
  in_stream()->fail();
  lost_streams_step(app, clock->now());
  EXPECT_FALSE(app.punch_in);
  EXPECT_FALSE(app.engine.input_lost) << "nothing waits for the input";
  // What the punch-in's own ending says follows the loss.
  EXPECT_EQ(app.status_text.rfind(
                "The audio input was lost: its server went away. The punch-in ended; what it captured is kept. ", 0),
            0u)
      << app.status_text;

  ASSERT_FALSE(open_input_stream(app.engine, std::nullopt, false));
  const std::string before = app.status_text;
  in_stream()->fail();
  lost_streams_step(app, clock->now());
  EXPECT_EQ(app.engine.input_stream, nullptr);
  EXPECT_FALSE(app.engine.input_lost);
  EXPECT_EQ(app.status_text, before) << "the idle input comes back on its own";
}

// An input that does not come back: the recording stops after the wait,
// keeping what it has, and says why.
TEST_F(LostInput, ARecordingStopsWhenTheInputStaysAway) {
  input(1, 48000);
  start_recording(app);
  ASSERT_TRUE(app.recording) << error_text();
  feed_level(4800, 0.5f);
  in_stream()->fail();
  host->set_no_default(StreamDirection::Input);
  lost_streams_step(app, clock->now());
  for (int s = 0; s < 59; ++s) {
    clock->advance(std::chrono::seconds(1));
    lost_streams_step(app, clock->now());
  }
  EXPECT_TRUE(app.recording) << "still waiting";
  clock->advance(std::chrono::seconds(2));
  lost_streams_step(app, clock->now());
  EXPECT_FALSE(app.recording);
  EXPECT_FALSE(app.engine.input_lost);
  EXPECT_EQ(app.doc->length(), 4800u);
  EXPECT_EQ(app.status_text, "Recorded 0.10 s. The audio input did not come back (No audio input device found), so "
                             "the recording stopped; what was recorded is kept.");
  // The idle input is tried as usual afterwards.
  host->set_default(StreamDirection::Input, "Mic");
  clock->advance(std::chrono::seconds(4));
  lost_streams_step(app, clock->now());
  EXPECT_EQ(app.engine.input_stream, nullptr) << "the frame's idle step opens it, not this one";
}

// No output device at all (a computer without a sound card): Play, Space
// again, Stop and Record are refused with the reason, and nothing waits for
// an output callback that cannot come. A device plugged in later is taken.
using NoOutputDevice = RecorderTest;

TEST_F(NoOutputDevice, TransportIsRefusedAndStaysStopped) {
  input(1, 48000);  // an input alone
  open_output_stream(app.engine);
  ASSERT_EQ(app.engine.output_error, "No audio output device found");
  load(1, 1000, 0.5f);
  EngineShared& e = app.shared();
  for (int press = 0; press < 2; ++press) {  // Space twice
    play_pause(app, 1.0f);
    EXPECT_EQ(app.status_text, "No audio output device found");
    EXPECT_FALSE(e.playing);
    EXPECT_FALSE(e.stopping);
  }
  // Alt+Space refused leaves Loop as it was.
  FakeCommandGui gui;
  dispatch_command(app, Command(CommandKind::PlayLooped), gui);
  EXPECT_EQ(app.status_text, "No audio output device found");
  EXPECT_FALSE(app.loop_on);
  start_recording(app);
  EXPECT_FALSE(app.recording);
  EXPECT_EQ(app.status_text, "No audio output device found");
  EXPECT_EQ(app.doc->length(), 1000u);
  EXPECT_FALSE(app.modified);

  // Flags set before the output went missing stop at once, without a ramp.
  e.playing = true;
  app.selection = SampleRange{100, 200};
  stop_transport(app);
  EXPECT_FALSE(e.playing);
  EXPECT_FALSE(e.stopping);
  EXPECT_EQ(e.position.load(), 100.0);

  host->add_device({.name = "Speakers", .output = test_config(2, 48000, SampleFormat::F32)});
  host->set_default(StreamDirection::Output, "Speakers");
  play_pause(app, 1.0f);
  EXPECT_TRUE(e.playing);
  EXPECT_NE(app.engine.output_stream, nullptr);
}

}  // namespace
}  // namespace korvane
