// Recording from the system host on a PulseAudio server of the test's own,
// from the null sink's monitor and from a source that hands on its input in
// bursts (the sine source: two seconds at once). The server is killed and
// started again during the take: the input's loss is told as it happens,
// the input comes back with the server, and the take lasts as long as the
// time between the keys, within the stream's latency. Without a restart a
// take on the bursty source lasts as long as Record ran.
// KORVANE_PULSE_RESTARTS sets the restarts of a take (2 unless given).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/record/recorder.h"
#include "app/transport.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/rtaudio_host.h"
#include "pulse_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using pulse_test::PulseServer;
using pulse_test::window_frames_until;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int restarts_wanted() {
  const char* v = std::getenv("KORVANE_PULSE_RESTARTS");
  const int n = v ? std::atoi(v) : 2;
  return n > 0 ? n : 2;
}

struct Source {
  const char* what;
  std::vector<std::string> modules;
};
const Source kMonitor{"the null sink's monitor", {}};
const Source kBursty{"the sine source", {"module-sine-source source_name=korvane_test_sine rate=48000"}};

// A window recording from the server's default source.
struct PulseTake {
  PulseServer& server;
  AppState app;
  FakeShell shell;
  Clock::time_point pressed;

  explicit PulseTake(PulseServer& s) : server(s) {
    app.rec_mode = RecStartMode::Now;
    app.metronome = false;
  }
  void frames_for(std::chrono::milliseconds d) {
    window_frames_until(app, shell, [] { return false; }, d);
  }
  template <class Done>
  bool frames_until(Done done, std::chrono::milliseconds limit = 8s) {
    return window_frames_until(app, shell, done, limit);
  }
  void record() {
    pressed = Clock::now();
    toggle_recording(app);
  }
  // Stop; the take's length against the time between the keys, and the
  // stream's latency (two buffers and the pause measured from its frames).
  struct Ended {
    double length, between, latency;
  };
  Ended stop() {
    toggle_recording(app);
    const double between = seconds_since(pressed);
    const AudioEngine& e = app.engine;
    const double latency = static_cast<double>(e.shared->input_latency_ns.load()) / 1e9 +
                           2.0 * e.input_buffer / std::max<uint32_t>(e.input_rate, 1);
    return {static_cast<double>(app.doc->length()) / std::max<uint32_t>(app.doc->rate, 1), between, latency};
  }
};

class PulseRecording : public ::testing::Test {
 protected:
  void use(PulseServer& server) {
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  }
  void TearDown() override {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    unsetenv("PULSE_SERVER");
  }
};

TEST_F(PulseRecording, AKilledServerLosesTheInputAsItHappensAndItComesBackWithTheServer) {
  const int restarts = restarts_wanted();
  for (const Source* source : {&kMonitor, &kBursty}) {
    SCOPED_TRACE(source->what);
    PulseServer server(source->modules);
    if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("pulseaudio could not start here; a restart is not tested");
    use(server);
    PulseTake take(server);
    take.record();
    ASSERT_TRUE(take.app.recording) << take.app.status_text;
    take.frames_for(1500ms);
    for (int r = 0; r < restarts; ++r) {
      SCOPED_TRACE("restart " + std::to_string(r + 1));
      server.stop(SIGKILL);
      const auto killed = Clock::now();
      EXPECT_TRUE(take.frames_until([&] { return take.app.engine.input_lost; }, 10s)) << take.app.status_text;
      const double lost_after = seconds_since(killed);
      EXPECT_EQ(take.app.status_text.rfind("The audio input ", 0), 0u) << take.app.status_text;
      take.frames_for(300ms);
      server.start();
      ASSERT_TRUE(server.wait_ready());
      const auto answering = Clock::now();
      EXPECT_TRUE(take.frames_until([&] { return !take.app.engine.input_lost; }, 10s)) << take.app.status_text;
      const double back_after = seconds_since(answering);
      EXPECT_TRUE(take.app.recording);
      EXPECT_EQ(take.app.status_text.rfind("The audio input is back at ", 0), 0u) << take.app.status_text;
      std::printf("%s, restart %d: input lost %.2f s after the kill, back %.2f s after the server answered: %s\n",
                  source->what, r + 1, lost_after, back_after, take.app.status_text.c_str());
      // Long enough for a new stream on the monitor to deliver (its first
      // two seconds never come).
      take.frames_for(2500ms);
    }
    const PulseTake::Ended ended = take.stop();
    std::printf("%s: take %.3f s for %.3f s between the keys, latency %.3f s: %s\n", source->what, ended.length,
                ended.between, ended.latency, take.app.status_text.c_str());
    // Within the latency, and a quarter second a busy machine may hold a
    // restarted stream's first buffers back.
    EXPECT_NEAR(ended.length, ended.between, ended.latency + 0.25) << take.app.status_text;
    EXPECT_NE(take.app.status_text.find(" s of input was lost and kept as silence"), std::string::npos)
        << take.app.status_text;
  }
}

// Two seconds at once every two seconds: the pauses between are no loss,
// and the take holds the frames captured from Record on.
TEST_F(PulseRecording, ATakeOnABurstySourceLastsAsLongAsRecordRan) {
  PulseServer server(kBursty.modules);
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("pulseaudio could not start here; a bursty source is not tested");
  use(server);
  PulseTake take(server);
  // The meter listens first, as in the window: the take begins within a
  // burst already on its way.
  ASSERT_FALSE(open_input_stream(take.app.engine, std::nullopt, false));
  take.frames_for(3000ms);
  take.record();
  ASSERT_TRUE(take.app.recording) << take.app.status_text;
  take.frames_for(20000ms);
  const PulseTake::Ended ended = take.stop();
  std::printf("bursty source: take %.3f s for %.3f s between the keys, latency %.3f s: %s\n", ended.length,
              ended.between, ended.latency, take.app.status_text.c_str());
  EXPECT_NEAR(ended.length, ended.between, ended.latency + 0.05) << take.app.status_text;
  EXPECT_EQ(take.app.status_text.find("lost"), std::string::npos) << take.app.status_text;
}

}  // namespace
}  // namespace korvane
