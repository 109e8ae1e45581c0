#include "app/record/punch_in_control.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <numeric>

#include "app/app_update.h"
#include "app/commands/undo_redo.h"
#include "app/duties/link_duties.h"
#include "app/transport.h"
#include "command_fixture.h"
#include "link/link_endpoint.h"
#include "link/link_sender.h"
#include "recorder_fixture.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kRate = 44100;

std::vector<float> ramp(size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

struct PunchInTest : RecorderTest {
  PunchInTest() { input(1, kRate); }

  // A mono sample of 0.2 with [start, end) selected and no pre-roll.
  SampleDoc& select(uint64_t length, uint64_t start, uint64_t end) {
    SampleDoc& doc = load(1, length, 0.2f, kRate);
    app.selection = SampleRange{start, end};
    app.preroll_value = 0.0;
    app.postroll_value = 0.0;
    return doc;
  }
  // Playback has started, heard at the moment the first input was captured.
  void playback_heard() {
    EngineShared& e = app.shared();
    e.play_start_count = e.play_start_count.load() + 1;
    e.play_heard_at = 1000.0;
    e.capture_at = 1000.0;
  }
  // A punch-in over the selection (from sample 10,000) of a fresh history
  // that has spliced its first 4,410 frames of counting values where they
  // were heard.
  void punch_in_spliced_first_frames() {
    app.undo_stack.clear();
    start_punch_in(app);
    feed(ramp(4410));
    advance_punch_in(app);
    playback_heard();
    advance_punch_in(app);
    ASSERT_EQ(app.punch_in->spliced_to, 14410u);
  }
};

TEST_F(PunchInTest, AppendGivesAnOpenEndWithinTenMillisecondsOfTheEnd) {
  const uint64_t length = 10 * kRate;
  struct Case {
    uint64_t before_end;
    bool open;
  };
  for (const Case c : {Case{441, true}, Case{485, false}}) {
    select(length, 1000, length - c.before_end);
    app.rec_append = true;
    start_punch_in(app);
    ASSERT_TRUE(app.punch_in);
    EXPECT_EQ(app.punch_in->open_end, c.open) << c.before_end;
    EXPECT_EQ(app.status_text, c.open ? "Punch in: recording starts at the selection and carries on past the end "
                                        "(Append). Press Stop to finish"
                                      : "Punch in: playing the pre-roll, recording starts at the selection");
    finish_punch_in(app, false);
  }
}

TEST_F(PunchInTest, CountInStartsOneBarBeforeTheStart) {
  load(1, 3 * kRate, 0.2f, kRate);
  start_punch_in(app);
  ASSERT_TRUE(app.punch_in);
  const EngineShared& e = app.shared();
  EXPECT_EQ(app.punch_in->play_from, -88'200.0);
  EXPECT_EQ(e.position.load(), -88'200.0);
  EXPECT_TRUE(e.count_in);
  EXPECT_TRUE(app.punch_in->open_end);
  EXPECT_EQ(e.silenced_range[0].load(), 0u);
  EXPECT_EQ(e.silenced_range[1].load(), 3u * kRate);
  EXPECT_EQ(app.status_text, "Counting in, then recording over the sample from the start. Press Stop to finish");
  finish_punch_in(app, false);
  EXPECT_FALSE(e.count_in);
}

TEST_F(PunchInTest, SplicesInPlaceAsOneUndoStep) {
  select(44100, 10000, 20000);
  start_punch_in(app);
  feed(ramp(4410));
  advance_punch_in(app);
  EXPECT_TRUE(app.shared().playing);
  EXPECT_EQ(app.punch_in->phase, PunchInSession::Playing);
  playback_heard();
  advance_punch_in(app);
  EXPECT_EQ(app.punch_in->spliced_to, 14410u);
  feed(ramp(8000, 4410));
  advance_punch_in(app);
  EXPECT_EQ(app.punch_in->spliced_to, 20000u);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Punch in");

  // Equal rates copy frame for frame; the edges fade over 4 ms (176).
  const auto& ch = app.doc->channels[0];
  EXPECT_EQ(ch[9999], 0.2f);
  EXPECT_FLOAT_EQ(ch[10000], 0.2f);
  EXPECT_FLOAT_EQ(ch[10088], 0.5f * 0.2f + 0.5f * 88.0f);
  for (uint64_t k : {10176u, 14409u, 14410u, 19823u}) EXPECT_EQ(ch[k], static_cast<float>(k - 10000)) << k;
  EXPECT_EQ(ch[20000], 0.2f);

  app.shared().playing = false;  // playback reached the post-roll's end
  advance_punch_in(app);
  EXPECT_EQ(app.punch_in->phase, PunchInSession::Closing);
  advance_punch_in(app);
  EXPECT_FALSE(app.punch_in);
  EXPECT_EQ(app.status_text, "Punched in 0.23 s (undo with Ctrl+Z); it reached the end of the selection");
  EXPECT_EQ(app.shared().position.load(), 10000.0);
  // The input stays open for the meter and the next take, capturing nothing.
  EXPECT_TRUE(app.engine.input_stream);
  EXPECT_FALSE(app.engine.capture);
  EXPECT_FALSE(app.shared().capturing);

  ASSERT_TRUE(undo(app));
  EXPECT_TRUE(std::all_of(app.doc->channels[0].begin(), app.doc->channels[0].end(), [](float x) { return x == 0.2f; }));
}

// Input lost during a punch-in is silence of its length in the splice, so
// what follows is written where it was heard; the loss is reported.
TEST_F(PunchInTest, LostInputIsSilenceOfItsLengthInTheSplice) {
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "the host lost it" : "the channel dropped it");
    select(44100, 10000, 20000);
    punch_in_spliced_first_frames();
    if (host)
      host_lost(1000);
    else
      channel_dropped(1000);
    feed(ramp(4000, 5410));
    advance_punch_in(app);
    EXPECT_EQ(app.status_text, fmt::format("0.02 s of input was lost while recording ({}); the rest of the "
                                           "recording is kept",
                                           host ? "the audio system did not deliver it" : "the window fell behind"));
    // Up to where the last frame was heard (19,410, less the clocks' rounding).
    EXPECT_GE(app.punch_in->spliced_to, 19409u);
    const auto& ch = app.doc->channels[0];
    EXPECT_EQ(ch[14409], 4409.0f);
    EXPECT_TRUE(std::all_of(ch.begin() + 14410, ch.begin() + 15410, [](float x) { return x == 0.0f; }));
    for (uint64_t k : {15410u, 18000u, 19408u}) EXPECT_EQ(ch[k], static_cast<float>(k - 10000)) << k;
    finish_punch_in(app, true);
    EXPECT_EQ(app.status_text, "Punched in 0.21 s (undo with Ctrl+Z); 0.02 s of input was lost and kept as silence");
  }
}

// An output whose server went away under it.
struct DeadOutput : AudioStream {
  AudioResult<AudioOk> play() override { return AudioOk{}; }
  bool failed() const override { return true; }
};

// Every way a punch-in ends takes what the window had not polled yet: the
// blocks waiting in the channel, a loss between them and a loss after the
// last (each silence of its length) are spliced where they were heard, and
// the status counts the loss.
TEST_F(PunchInTest, EveryEndingKeepsTheBlocksStillWaitingAndTheLostTail) {
  enum class End { Stop, Play, Record, Close, LinkStop, LinkPlay, LostOutput };
  test::TempDir registry;
  app.link = LinkEndpoint::start(5000, registry.path(), {});
  ASSERT_TRUE(app.link);
  FakeCommandGui gui;
  const std::string punched = "Punched in 0.21 s (undo with Ctrl+Z); 0.02 s of input was lost and kept as silence";
  for (const End end : {End::Stop, End::Play, End::Record, End::Close, End::LinkStop, End::LinkPlay,
                        End::LostOutput}) {
    SCOPED_TRACE(static_cast<int>(end));
    select(44100, 10000, 30000);
    app.dialog.reset();
    punch_in_spliced_first_frames();
    // Captured, not yet polled: 2,000 frames, 500 lost, 2,000, 300 lost.
    feed(ramp(2000, 4410));
    host_lost(500);
    feed(ramp(2000, 6910));
    host_lost(300);

    CommandQueue queue;
    switch (end) {
      case End::Stop: queue.push_back(CommandKind::Stop); break;
      case End::Play: queue.push_back(CommandKind::Play); break;
      case End::Record: queue.push_back(CommandKind::Record); break;
      case End::Close: queue.push_back(CommandKind::CloseWindow); break;
      case End::LinkStop:
      case End::LinkPlay:
        ASSERT_TRUE(deliver_link_command(end == End::LinkStop ? LinkCommand::stop() : LinkCommand::play(5001),
                                         app.link->port()));
        link_duties(app, clock->now());
        break;
      case End::LostOutput:
        ASSERT_FALSE(app.engine.output_stream);
        app.engine.output_stream = std::make_unique<DeadOutput>();
        lost_streams_step(app, clock->now());
        break;
    }
    dispatch_queue(app, queue, gui);
    ASSERT_FALSE(app.punch_in);
    EXPECT_EQ(app.shared().capturing.load(), end == End::Record);

    // A recording started over it holds the punched sample in its undo step.
    const SampleDoc& doc = end == End::Record ? *app.undo_stack.back().doc : *app.doc;
    ASSERT_EQ(app.undo_stack.size(), end == End::Record ? 2u : 1u);
    EXPECT_EQ(app.undo_stack.front().label, "Punch in");
    const auto& ch = doc.channels[0];
    auto heard = [](uint64_t k) { return static_cast<float>(k - 10000); };
    for (uint64_t k : {10176u, 14409u, 14410u, 16409u, 16910u, 18909u}) EXPECT_EQ(ch[k], heard(k)) << k;
    EXPECT_TRUE(std::all_of(ch.begin() + 16410, ch.begin() + 16910, [](float x) { return x == 0.0f; }));
    // Up to where the last frame was heard (19,210, less the clocks' rounding).
    EXPECT_TRUE(std::all_of(ch.begin() + 18910, ch.begin() + 19209, [](float x) { return x == 0.0f; }));
    EXPECT_EQ(ch[19210], 0.2f);
    if (end == End::LostOutput)
      EXPECT_EQ(app.status_text, "The audio output was lost: its server went away. Playback stopped; the output "
                                 "comes back when the server does. " +
                                     punched);
    else
      EXPECT_EQ(app.status_text, punched);

    // Nothing of the punch is left for what captures next.
    EXPECT_FALSE(app.engine.block_receiver.try_recv());
    EXPECT_EQ(app.engine.block_receiver.channel->take_lost_tail(), 0u);
    if (end == End::Record) cancel_recording(app);
  }
}

// The splice is placed by the clocks from where playback started: every
// action that would move the play position during a punch-in is refused or
// moves only the view, so the performer hears the place the take goes to.
TEST_F(PunchInTest, NothingMovesThePlayPositionAndTheTakeLandsWhereItWasHeard) {
  enum class Move { NextRegion, PreviousRegion, ToStart, LinkRewind };
  test::TempDir registry;
  app.link = LinkEndpoint::start(5000, registry.path(), {});
  ASSERT_TRUE(app.link);
  FakeCommandGui gui;
  for (const Move move : {Move::NextRegion, Move::PreviousRegion, Move::ToStart, Move::LinkRewind}) {
    SCOPED_TRACE(static_cast<int>(move));
    select(44100, 10000, 30000).markers = {region_marker(2000, 8000), region_marker(20000, 25000),
                                           region_marker(35000, 40000)};
    punch_in_spliced_first_frames();
    app.shared().position = 14410.0;  // playing on
    app.view_start = 5000.0;
    app.status_text.clear();

    CommandQueue queue;
    if (move == Move::LinkRewind) {
      ASSERT_TRUE(deliver_link_command(LinkCommand::rewind(), app.link->port()));
      link_duties(app, clock->now());
      EXPECT_EQ(app.view_start, 0.0);  // only the view goes back
      EXPECT_FALSE(app.link_return_pos);
    } else {
      queue.push_back(move == Move::NextRegion       ? CommandKind::GoToNextRegion
                      : move == Move::PreviousRegion ? CommandKind::GoToPreviousRegion
                                                     : CommandKind::ToStart);
      dispatch_queue(app, queue, gui);
      EXPECT_EQ(app.status_text, "Stop recording first");
      EXPECT_EQ(app.selection, (SampleRange{10000, 30000}));
    }
    ASSERT_TRUE(app.punch_in);
    EXPECT_EQ(app.shared().position.load(), 14410.0);
    EXPECT_EQ(app.punch_in->play_from, 10000.0);

    feed(ramp(4000, 4410));
    advance_punch_in(app);
    EXPECT_EQ(app.punch_in->spliced_to, 18410u);
    for (uint64_t k : {14410u, 16000u, 18409u}) EXPECT_EQ(app.doc->channels[0][k], static_cast<float>(k - 10000)) << k;
    finish_punch_in(app, true);
  }
}

// Each splice tells the caches of the samples (the waveform's summaries,
// the mono mix a Spectrum view holds) the stretch it wrote, so that they
// are brought up to date there instead of being made again; a hint not yet
// taken grows to cover both. No mark moves.
TEST_F(PunchInTest, SplicesTellTheCachesTheStretchTheyWrote) {
  select(44100, 10000, 20000);
  app.mono_mix_cache.samples = std::make_shared<std::vector<float>>();  // a Spectrum view shows it
  const uint64_t before = app.doc->audio_generation;
  const uint64_t marks = app.doc->marks_generation;
  start_punch_in(app);
  feed(ramp(4410));
  advance_punch_in(app);
  playback_heard();
  struct Step {
    uint64_t spliced, first, end;
  };
  for (const Step st : {Step{14410, 10000, 14410}, Step{20000, 10000, 20000}}) {
    if (st.spliced == 20000) feed(ramp(8000, 4410));
    const uint64_t from = app.doc->audio_generation;
    advance_punch_in(app);
    ASSERT_EQ(app.punch_in->spliced_to, st.spliced);
    EXPECT_NE(app.doc->audio_generation, from);
    EXPECT_EQ(app.doc->marks_generation, marks);
    for (const auto& change : {app.peak_cache.change, app.mono_mix_cache.change}) {
      ASSERT_TRUE(change);
      EXPECT_EQ(change->from, before);
      EXPECT_EQ(change->to, app.doc->audio_generation);
      EXPECT_EQ(change->first_changed, st.first);
      EXPECT_EQ(change->end_changed, st.end);
    }
  }
  finish_punch_in(app, false);
}

TEST_F(PunchInTest, StopDuringThePreRollChangesNothing) {
  select(44100, 10000, 20000);
  app.preroll_value = 1.0;
  app.preroll_unit = RollUnit::Seconds;
  start_punch_in(app);
  EXPECT_EQ(app.punch_in->play_from, 0.0);
  feed(ramp(441));
  advance_punch_in(app);
  playback_heard();
  advance_punch_in(app);
  stop_transport(app);
  EXPECT_FALSE(app.punch_in);
  EXPECT_EQ(app.status_text, "Punch in stopped before the selection, nothing was changed");
  EXPECT_TRUE(app.undo_stack.empty());
}

TEST_F(PunchInTest, EndingWhileMonitoringKeepsTheInputButStopsCapture) {
  select(44100, 10000, 20000);
  app.monitoring = true;
  start_punch_in(app);
  finish_punch_in(app, true);
  EXPECT_TRUE(app.engine.input_stream);
  EXPECT_FALSE(app.engine.capture);
  EXPECT_FALSE(app.shared().capturing);
}

TEST_F(PunchInTest, GivesUpWithoutInputOrPlayback) {
  select(44100, 10000, 20000);
  start_punch_in(app);
  clock->advance(3100ms);
  advance_punch_in(app);
  EXPECT_FALSE(app.punch_in);
  EXPECT_EQ(app.status_text, "Punch in could not start: no audio is arriving from the input");

  start_punch_in(app);
  feed(ramp(100));
  advance_punch_in(app);
  clock->advance(3100ms);
  advance_punch_in(app);
  EXPECT_FALSE(app.punch_in);
  EXPECT_EQ(app.status_text, "Punch in could not start playback");
  EXPECT_FALSE(app.shared().playing);
}

TEST_F(PunchInTest, HalfSpeedStretchesThePunchedPart) {
  select(44100, 10000, 20000);
  app.next_record_stretch = 2.0;
  start_punch_in(app);
  feed(ramp(12000));
  advance_punch_in(app);
  playback_heard();
  finish_punch_in(app, true);
  EXPECT_EQ(app.doc->length(), 44100u + 10000u);
  EXPECT_EQ(app.doc->channels[0].back(), 0.2f);
  EXPECT_EQ(app.status_text, "Punched in 0.23 s (undo with Ctrl+Z); it reached the end of the selection");
}

TEST_F(PunchInTest, CancelUndoesWhatWasWritten) {
  select(44100, 10000, 20000);
  start_punch_in(app);
  feed(ramp(12000));
  advance_punch_in(app);
  playback_heard();
  advance_punch_in(app);
  cancel_recording(app);
  EXPECT_FALSE(app.punch_in);
  EXPECT_EQ(app.status_text, "Punch in cancelled, nothing was kept");
  EXPECT_EQ(app.doc->channels[0][15000], 0.2f);
}

}  // namespace
}  // namespace korvane
