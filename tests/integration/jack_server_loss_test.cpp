// A real JACK server (the dummy backend) that goes away, stops, or leaves
// this process stopped in the middle of the window's work: what was
// recorded is kept with the time it lost, the window goes on, and its
// streams come back when the server does.
#include "app/dialogs/audio_settings.h"
#include "app/transport.h"
#include "integration/jack_session.h"

namespace korvane {
namespace {

using JackServerLoss = JackRecording;

// The server goes away in the middle of a take and comes back: the window
// lets both clients go at once, keeps what was recorded and says so, and
// records on once the input is back; the time between is silence of its
// length. Afterwards the output plays again, and Refresh and the end of the
// window touch no client the audio library took back.
TEST_F(JackServerLoss, ServerRestartDuringATakeKeepsItsTimeAndRecordsOn) {
  auto tone = std::make_unique<ToneClient>(server->name());
  ASSERT_TRUE(tone->ok());
  open_input_for_plain_take();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tone->feed_our_input());

  const auto started = std::chrono::steady_clock::now();
  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  frames_for(std::chrono::milliseconds(1000));

  const std::string name = server->name();
  const double killed_at = seconds_since(started);
  server.reset();
  frames_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(app->recording);
  EXPECT_NE(app->status_text.find("The audio input was lost while recording"), std::string::npos)
      << app->status_text;
  EXPECT_EQ(app->engine.input_stream, nullptr);
  EXPECT_EQ(app->engine.output_stream, nullptr);

  server = std::make_unique<JackServer>(name, kServerPeriod);
  ASSERT_TRUE(server->wait_ready());
  const double restarted_at = seconds_since(started);
  tone = std::make_unique<ToneClient>(server->name());
  ASSERT_TRUE(tone->ok());
  frames_until([&] { return !app->engine.input_lost; }, std::chrono::seconds(5));
  ASSERT_FALSE(app->engine.input_lost) << app->status_text;
  ASSERT_TRUE(app->recording);
  // Our input came back wired to the program as before.
  EXPECT_EQ(tone->input_connections(), (std::vector<std::string>{"korvane-in:in_1<-korvane-test-tone:out",
                                                                 "korvane-in:in_2<-korvane-test-tone:out"}));
  const double back_at = seconds_since(started);
  frames_for(std::chrono::milliseconds(1000));
  const std::vector<float> take = stop_timed_take(started);
  if (HasFatalFailure()) return;
  const std::string status = app->status_text;
  std::printf("server killed at %.2f s, back at %.2f s, input back at %.2f s\n", killed_at, restarted_at, back_at);
  const double period = static_cast<double>(kServerPeriod) / kRate;
  // One long silence: from where the server went to where the input came
  // back, at its place in the take.
  const std::vector<Stretch> gaps = silent_runs(take, kRate / 4);
  ASSERT_EQ(gaps.size(), 1u) << status;
  const Stretch gap = gaps.front();
  const double gap_start = static_cast<double>(gap.start) / kRate, gap_length = static_cast<double>(gap.length) / kRate;
  EXPECT_NEAR(gap_start, killed_at, 2 * period);
  EXPECT_GE(gap_length, restarted_at - killed_at - period);
  EXPECT_LE(gap_length, back_at - killed_at + period);
  // Stop says how long the input was away: the silence, but for the cycle
  // the server went away in and the first of the input that came back,
  // which runs before its ports are wired again.
  EXPECT_NEAR(reported_loss(status), gap_length, 2 * period) << status;

  // The output comes back on its own and plays; its ports are there.
  frames_until([&] { return app->engine.output_stream != nullptr; }, std::chrono::seconds(5));
  ASSERT_NE(app->engine.output_stream, nullptr) << app->status_text;
  EXPECT_NE(jack_port_by_name(tone->client(), "korvane-out:out_1"), nullptr);
  EXPECT_NE(jack_port_by_name(tone->client(), "korvane-out:out_2"), nullptr);
  ASSERT_TRUE(wire_loopback(server->name()));
  play_pause(*app, 1.0f);
  ASSERT_TRUE(app->shared().playing.load()) << app->status_text;
  take_peak(app->shared().input_peaks[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_GT(take_peak(app->shared().input_peaks[0]), 0.1f) << "the take does not play back through the loopback";

  refresh_audio_devices(*app);
  EXPECT_NE(app->engine.output_stream, nullptr) << app->engine.output_error.value_or("");
}

// The process stops for 5 s in the middle of a take. The server goes on
// without it; the cycles it never saw are found on the server's frame
// clock and kept as silence of their length at their place, and Stop says
// how much was lost.
TEST_F(JackServerLoss, CyclesAStoppedProcessNeverSawAreKeptAsSilence) {
  ToneClient tone(server->name());
  ASSERT_TRUE(tone.ok());
  open_input_for_plain_take();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tone.feed_our_input());

  const auto started = std::chrono::steady_clock::now();
  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  frames_for(std::chrono::milliseconds(1000));
  const auto stop = stop_this_process_for(std::chrono::seconds(5));
  const double stopped_at = std::chrono::duration<double>(stop - started).count();
  if (HasFatalFailure()) return;
  frames_for(std::chrono::milliseconds(1000));
  const std::vector<float> take = stop_timed_take(started);
  if (HasFatalFailure()) return;
  const std::string status = app->status_text;
  const double period = static_cast<double>(kServerPeriod) / kRate;
  const std::vector<Stretch> gaps = silent_runs(take, kRate / 4);
  ASSERT_EQ(gaps.size(), 1u) << status;
  // Where the process stopped: the take begins up to a cycle before Record
  // was pressed, and the stop comes a moment after the test asked for it.
  EXPECT_NEAR(static_cast<double>(gaps[0].start) / kRate, stopped_at, 2 * period);
  // The silence is the jump of the server's frame clock, which is never
  // longer than the stop. On a busy machine the dummy server, held up by a
  // client that does not answer, can fall behind the wall clock during the
  // stop and run its late cycles back to back afterwards: those cycles are
  // audio, so the silence may be short by what the server caught up, while
  // the take as a whole keeps to the monotonic clock (stop_timed_take).
  const double gap_length = static_cast<double>(gaps[0].length) / kRate;
  EXPECT_LE(gap_length, 5.0 + period);
  EXPECT_GE(gap_length, 5.0 - 4 * period);
  EXPECT_NEAR(reported_loss(status), gap_length, 0.01) << status;
}

// The server's process stops (a hung server): its clients' calls do not
// come back. Refresh gives up on it within the wait, the frames go on and
// the window says the audio system is not answering; when the server moves
// again the output comes back on its own.
TEST_F(JackServerLoss, AStoppedServerHoldsNeitherTheFramesNorRefresh) {
  host->open->store(true);
  app->doc = doc_of(std::vector<float>(10 * kRate, 0.5f));
  publish_document_to_engine(app->shared(), app->doc);
  frames_for(std::chrono::milliseconds(300));
  ASSERT_NE(app->engine.output_stream, nullptr);
  ASSERT_NE(app->engine.input_stream, nullptr) << app->status_text;

  server->pause();
  const auto refreshed = std::chrono::steady_clock::now();
  refresh_audio_devices(*app);
  const double refresh_took = seconds_since(refreshed);
  double slowest_frame = 0.0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4); std::chrono::steady_clock::now() < until;) {
    const auto frame = std::chrono::steady_clock::now();
    app_update(*app, shell);
    slowest_frame = std::max(slowest_frame, seconds_since(frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app->status_text, "The audio system is not answering: its server does not respond. Korvane goes on "
                              "without it and tries again.");
  const auto played = std::chrono::steady_clock::now();
  play_pause(*app, 1.0f);
  const double play_took = seconds_since(played);
  std::printf("Refresh took %.2f s, the slowest frame %.2f s, Play %.2f s\n", refresh_took, slowest_frame, play_took);
  EXPECT_LT(refresh_took, 2.0);
  EXPECT_LT(slowest_frame, 2.0);
  EXPECT_LT(play_took, 2.0);
  EXPECT_EQ(app->engine.output_stream, nullptr);
  EXPECT_FALSE(app->shared().playing.load());
  EXPECT_NE(app->status_text.find("The audio output is lost until its server is back: The JACK server"),
            std::string::npos)
      << app->status_text;
  EXPECT_NE(app->status_text.find("is not answering"), std::string::npos) << app->status_text;

  server->resume();
  frames_until([&] { return app->engine.output_stream != nullptr; }, std::chrono::seconds(10));
  ASSERT_NE(app->engine.output_stream, nullptr) << app->status_text;
  EXPECT_EQ(app->status_text, "The audio output is back");
  play_pause(*app, 1.0f);
  EXPECT_TRUE(app->shared().playing.load()) << app->status_text;
}

}  // namespace
}  // namespace korvane
