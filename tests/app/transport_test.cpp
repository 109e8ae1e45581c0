#include "app/transport.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane
