// Recording and punch-in through a real JACK server (the dummy backend):
// our output wired to our input, so that what the window plays comes back
// in what it records, and where it lands shows how well the take is lined
// up with what was heard.
#include "app/dialogs/audio_settings.h"
#include "app/record/punch_in_control.h"
#include "app/transport.h"
#include "app/commands/undo_redo.h"
#include "integration/jack_session.h"
#include "takes/take_overview.h"

namespace korvane {
namespace {

TEST_F(JackRecording, TakePlayedAlongComesBackWhereItWasHeard) {
  std::vector<float> take(2 * kRate, 0.0f);
  for (uint64_t at : {kRate / 2, kRate, 3 * kRate / 2}) take[at] = 1.0f;
  std::vector<float> recorded;
  take_without_xruns([&] {
    Take kept;
    kept.doc = doc_of(take);
    kept.overview = take_overview(kept.doc->channels);
    kept.number = 1;
    app->takes.push_back(std::move(kept));
    app->current_take = app->take_counter = 2;
    app->play_along = {1};
    app->rec_mode = RecStartMode::Now;
    app->metronome = false;

    toggle_recording(*app);
    ASSERT_TRUE(app->recording) << app->status_text;
    wire_then_listen();
    frames_for(std::chrono::milliseconds(2500));
    toggle_recording(*app);
    ASSERT_FALSE(app->recording);
    recorded = app->doc->channels.at(0);
  });
  if (HasFatalFailure()) return;

  const std::vector<uint64_t> at = onsets(recorded, 0.5f, kRate / 4);
  ASSERT_EQ(at.size(), 3u) << "recorded " << recorded.size() << " frames" << xrun_note();
  EXPECT_EQ(at[1] - at[0], kRate / 2) << xrun_note();
  EXPECT_EQ(at[2] - at[1], kRate / 2) << xrun_note();
  const int64_t offset = static_cast<int64_t>(at[0]) - static_cast<int64_t>(kRate / 2);
  std::printf("play-along take recorded back %lld samples (%.2f ms) from where it was heard\n",
              static_cast<long long>(offset), 1000.0 * static_cast<double>(offset) / kRate);
  RecordProperty("offset_samples", std::to_string(offset));
  EXPECT_LT(std::abs(offset), kMostOff) << xrun_note();
}

TEST_F(JackRecording, PunchInLandsTheClicksInPlaceAndUndoRestores) {
  // Old audio in the punch range only; the clicks at 100 BPM fall at 1.2 s
  // and 1.8 s inside it.
  std::vector<float> old(5 * kRate / 2, 0.0f);
  for (uint64_t i = kRate; i < 2 * kRate; ++i) old[i] = 0.3f;
  std::vector<float> now, undone;
  std::string undo_label, status;
  bool finished = false;
  take_without_xruns([&] {
    app->doc = doc_of(old);
    publish_document_to_engine(app->shared(), app->doc);
    app->bpm = 100.0f;
    app->metronome = true;
    app->preroll_unit = app->postroll_unit = RollUnit::Seconds;
    app->preroll_value = 0.5;
    app->postroll_same = false;
    app->postroll_value = 0.2;
    app->selection = SampleRange{kRate, 2 * kRate};
    frames_for(std::chrono::milliseconds(50));

    start_punch_in(*app);
    ASSERT_TRUE(app->punch_in) << app->status_text;
    wire_then_listen();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (app->punch_in && std::chrono::steady_clock::now() < until) frames_for(std::chrono::milliseconds(20));
    finished = !app->punch_in;
    status = app->status_text;
    undo_label = app->undo_stack.empty() ? "" : app->undo_stack.back().label;
    now = app->doc->channels.at(0);
    undo(*app);
    undone = app->doc->channels.at(0);
  });
  if (HasFatalFailure()) return;

  ASSERT_TRUE(finished) << "the punch-in did not finish" << xrun_note();
  EXPECT_EQ(undo_label, "Punch in") << status << xrun_note();
  ASSERT_EQ(now.size(), old.size());
  for (uint64_t i : {0u, kRate / 2, kRate - 1, 2 * kRate, 2 * kRate + 100}) EXPECT_EQ(now[i], old[i]) << i;
  // Past the crossfade at the range's start, only the clicks remain.
  const std::vector<uint64_t> at = onsets(now, 0.05f, kRate / 4, kRate + kRate / 100);
  std::vector<uint64_t> in_range;
  for (uint64_t a : at)
    if (a < 2 * kRate) in_range.push_back(a);
  ASSERT_EQ(in_range.size(), 2u) << xrun_note();
  EXPECT_EQ(in_range[1] - in_range[0], 36u * kRate / 60u) << xrun_note();
  const int64_t offset = static_cast<int64_t>(in_range[0]) - static_cast<int64_t>(6 * kRate / 5);
  std::printf("punched-in click %lld samples from its beat\n", static_cast<long long>(offset));
  EXPECT_LT(std::abs(offset), kMostOff) << xrun_note();

  EXPECT_EQ(undone, old);
}

// The usual way to record under JACK: another program wired into our input
// by the user, the capture ports taken off. Recording neither rewires our
// ports nor makes a new client, before, during or after the take, and the
// take holds the program's tone.
TEST_F(JackRecording, RecordingKeepsTheConnectionsTheUserMade) {
  ToneClient tone(server->name());
  ASSERT_TRUE(tone.ok());
  open_input_for_plain_take();
  if (HasFatalFailure()) return;
  const int registrations = tone.input_registrations();
  ASSERT_TRUE(tone.feed_our_input());
  const std::vector<std::string> wired = {"korvane-in:in_1<-korvane-test-tone:out",
                                          "korvane-in:in_2<-korvane-test-tone:out"};
  ASSERT_EQ(tone.input_connections(), wired);

  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  frames_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(tone.input_connections(), wired) << "during the take";
  frames_for(std::chrono::milliseconds(1000));
  toggle_recording(*app);
  ASSERT_FALSE(app->recording);
  frames_for(std::chrono::milliseconds(300));
  EXPECT_EQ(tone.input_connections(), wired) << "after the take";
  EXPECT_EQ(tone.input_registrations(), registrations) << "the input client was made again";

  const std::vector<float>& take = app->doc->channels.at(0);
  EXPECT_GE(take.size(), 19u * kRate / 10) << app->status_text;
  float peak = 0.0f;
  double power = 0.0;
  for (float x : take) {
    peak = std::max(peak, std::fabs(x));
    power += static_cast<double>(x) * x;
  }
  EXPECT_NEAR(peak, 0.5f, 0.02f);
  // A tone throughout: the power of a half-scale sine, no silent stretch.
  EXPECT_NEAR(power / static_cast<double>(std::max<size_t>(take.size(), 1)), 0.125, 0.01);

  // A second take on the same client.
  toggle_recording(*app);
  frames_for(std::chrono::milliseconds(500));
  toggle_recording(*app);
  EXPECT_EQ(tone.input_connections(), wired);
  EXPECT_EQ(tone.input_registrations(), registrations);
  EXPECT_GE(app->doc->channels.at(0).size(), 4u * kRate / 10);
}

// Refresh and another output choice build our clients again; their ports
// keep the connections the user made, so the next take still records the
// program wired in rather than the server's capture ports.
TEST_F(JackRecording, RefreshAndAnotherOutputKeepTheConnectionsTheUserMade) {
  ToneClient tone(server->name());
  ASSERT_TRUE(tone.ok());
  open_input_for_plain_take();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tone.feed_our_input());
  const std::vector<std::string> wired = {"korvane-in:in_1<-korvane-test-tone:out",
                                          "korvane-in:in_2<-korvane-test-tone:out"};
  ASSERT_EQ(tone.input_connections(), wired);
  const int registrations = tone.input_registrations();

  refresh_audio_devices(*app);
  frames_for(std::chrono::milliseconds(300));
  EXPECT_GT(tone.input_registrations(), registrations) << "Refresh did not build the input again";
  EXPECT_EQ(tone.input_connections(), wired) << "after Refresh";
  choose_output(*app, OutputDeviceChoice::no_output());
  frames_for(std::chrono::milliseconds(100));
  choose_output(*app, OutputDeviceChoice::device(server->name()));
  frames_for(std::chrono::milliseconds(300));
  ASSERT_NE(app->engine.output_stream, nullptr) << app->engine.output_error.value_or("");
  EXPECT_EQ(tone.input_connections(), wired) << "after another output";

  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  frames_for(std::chrono::milliseconds(1000));
  toggle_recording(*app);
  EXPECT_EQ(tone.input_connections(), wired) << "after the take";
  const std::vector<float>& take = app->doc->channels.at(0);
  ASSERT_GE(take.size(), kRate / 2);
  float peak = 0.0f;
  for (float x : take) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f, 0.02f) << "the take does not hold the program's tone";
}

// The server dies during playback: the window says so and the transport
// stops; once a server of that name runs again, Play is heard again.
TEST_F(JackRecording, LostServerStopsPlaybackAndPlayBringsItBack) {
  host->open->store(true);
  app->doc = doc_of(std::vector<float>(20 * kRate, 0.5f));
  publish_document_to_engine(app->shared(), app->doc);
  frames_for(std::chrono::milliseconds(300));
  ASSERT_NE(app->engine.input_stream, nullptr) << app->status_text;
  ASSERT_TRUE(wire_loopback(server->name()));
  // What our input hears of our output (the window's meter step, which
  // takes the peaks too, does not run meanwhile).
  auto heard = [&] {
    take_peak(app->shared().input_peaks[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return take_peak(app->shared().input_peaks[0]);
  };
  play_pause(*app, 1.0f);
  ASSERT_TRUE(app->shared().playing.load());
  EXPECT_GT(heard(), 0.4f);

  // The test's own clients of the server stay: they go the way the
  // window's do (jack_server.h).
  const std::string name = server->name();
  const auto killed = std::chrono::steady_clock::now();
  server.reset();
  const auto stopped = std::chrono::steady_clock::now();
  frames_until([&] { return !app->shared().playing.load(); }, std::chrono::seconds(5));
  EXPECT_FALSE(app->shared().playing.load());
  EXPECT_NE(app->status_text.find("The audio output was lost"), std::string::npos) << app->status_text;
  EXPECT_EQ(app->engine.output_stream, nullptr);
  std::printf("server stopped in %.0f ms; the window saw it %.0f ms later\n",
              std::chrono::duration<double, std::milli>(stopped - killed).count(),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count());

  // Play while it is away: refused, saying why; the window goes on.
  play_pause(*app, 1.0f);
  EXPECT_FALSE(app->shared().playing.load());
  EXPECT_NE(app->status_text.find("lost until its server is back"), std::string::npos) << app->status_text;

  server = std::make_unique<JackServer>(name, kServerPeriod);
  ASSERT_TRUE(server->wait_ready());
  play_pause(*app, 1.0f);
  EXPECT_TRUE(app->shared().playing.load()) << app->status_text;
  ASSERT_NE(app->engine.output_stream, nullptr) << app->status_text;
  // The meter's input comes back on its own within its retry time.
  frames_until([&] { return app->engine.input_stream && !app->engine.input_stream->failed(); },
               std::chrono::seconds(5));
  ASSERT_NE(app->engine.input_stream, nullptr) << app->status_text;
  ASSERT_TRUE(wire_loopback(server->name()));
  EXPECT_GT(heard(), 0.4f);

  // Refresh reopens both on the server that is back; the session's end
  // closes them and the test's own clients.
  refresh_audio_devices(*app);
  EXPECT_NE(app->engine.output_stream, nullptr) << app->engine.output_error.value_or("");
}

// A server period past the host's room for a callback reaches the window
// as lost input, not as nothing: the take is silence as long as the time it
// ran, and Stop says how much was lost.
TEST_F(JackRecording, PeriodsPastTheHostsRoomAreCountedAndKeptAsSilence) {
  end_session();
  scratch_frames = kServerPeriod / 4;
  start_session();
  ASSERT_TRUE(server) << "jackd did not start again";
  ToneClient tone(server->name());
  ASSERT_TRUE(tone.ok());
  open_input_for_plain_take();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tone.feed_our_input());

  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  frames_for(std::chrono::milliseconds(1000));
  toggle_recording(*app);
  ASSERT_FALSE(app->recording);

  const std::vector<float>& take = app->doc->channels.at(0);
  EXPECT_GE(take.size(), kRate / 2);
  EXPECT_EQ(take.size() % kServerPeriod, 0u) << take.size();
  EXPECT_TRUE(std::all_of(take.begin(), take.end(), [](float x) { return x == 0.0f; }));
  const double seconds = static_cast<double>(take.size()) / kRate;
  char want[160];
  std::snprintf(want, sizeof want, "Recorded %.2f s; %.2f s of input was lost and kept as silence", seconds, seconds);
  EXPECT_EQ(app->status_text, want);
}

}  // namespace
}  // namespace korvane
