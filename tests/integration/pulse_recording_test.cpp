// Recording from the system host on a PulseAudio server of the test's own,
// PulseAudio's and PipeWire's: from the null sink's monitor, from a source
// that hands on its input in bursts (the sine source: two seconds at once),
// and from a pipe source whose writer puts bursts of a time code into its
// FIFO (pipe_source.h).
// - The server is killed and started again during the take: the input's
//   loss is told as it happens, the input comes back with the server, and
//   the take lasts as long as the time between the keys, within the
//   stream's latency.
// - Takes on bursts of two and four seconds run from Record to Stop by the
//   time code: never a false stall, no audio from before Record, no gap.
// - A writer that stops for four seconds, or a server held still as long:
//   the status says so within a second, the window's frames go on, and the
//   time without input is kept as silence at its place.
// KORVANE_PULSE_RESTARTS sets the restarts of a take (2 unless given),
// KORVANE_PULSE_TAKES the takes of each case (2 unless given),
// KORVANE_PULSE_STOP_BURST_MS the bursts of the stopped source (20 ms).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/record/recorder.h"
#include "app/transport.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "pipe_source.h"
#include "platform/rtaudio_host.h"
#include "pulse_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using pulse_test::PulseKind;
using pulse_test::PulseServer;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int count_from_env(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : fallback;
  return n > 0 ? n : fallback;
}
int restarts_wanted() { return count_from_env("KORVANE_PULSE_RESTARTS", 2); }
int takes_wanted() { return count_from_env("KORVANE_PULSE_TAKES", 2); }

struct Source {
  const char* what;
  std::vector<std::string> modules;
};
const Source kMonitor{"the null sink's monitor", {}};
const Source kBursty{"the sine source", {"module-sine-source source_name=korvane_test_sine rate=48000"}};

bool told_stopped(const std::string& status) {
  return status.rfind("The audio input stopped delivering", 0) == 0 || status.rfind("The audio input was lost", 0) == 0;
}

// A window recording from the server's default source, its frames run as
// the program runs them, each timed.
struct PulseTake {
  AppState app;
  FakeShell shell;
  Clock::time_point pressed;
  double longest_frame = 0.0;  // seconds, the longest app_update
  bool stall_told = false;     // the status said the input stopped or was lost
  std::optional<Clock::time_point> stall_told_at;

  PulseTake() {
    app.rec_mode = RecStartMode::Now;
    app.metronome = false;
  }
  template <class Done>
  bool frames_until(Done done, std::chrono::milliseconds limit = 8s) {
    for (auto until = Clock::now() + limit; !done() && Clock::now() < until;) {
      const auto t = Clock::now();
      app_update(app, shell);
      longest_frame = std::max(longest_frame, seconds_since(t));

      if (told_stopped(app.status_text) && !stall_told) {
        stall_told = true;
        stall_told_at = Clock::now();
      }
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }
  void frames_for(std::chrono::milliseconds d) {
    frames_until([] { return false; }, d);
  }
  void record() {
    pressed = Clock::now();
    toggle_recording(app);
  }
  // Stop, and the frames until the recording has ended (it may wait for the
  // frames before the key); the take's length against the time between
  // the keys, and the stream's latency (two buffers and the burst measured
  // from its frames).
  struct Ended {
    double length, between, latency;
    Clock::time_point key;
  };
  Ended stop() {
    const auto key = Clock::now();
    const double between = seconds_between(pressed, key);
    const AudioEngine& e = app.engine;
    const double latency = static_cast<double>(e.shared->input_latency_ns.load()) / 1e9 +
                           2.0 * e.input_buffer / std::max<uint32_t>(e.input_rate, 1);
    toggle_recording(app);
    EXPECT_TRUE(frames_until([&] { return !app.recording; }, 10s)) << "the recording did not end";
    return {static_cast<double>(app.doc->length()) / std::max<uint32_t>(app.doc->rate, 1), between, latency, key};
  }
};

// The system host on one server: PULSE_SERVER names it.
void use(PulseServer& server) {
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
}

class PulseRecording : public ::testing::TestWithParam<PulseKind> {
 protected:
  void SetUp() override {
    // A writer whose FIFO's reader went away is told so by its write.
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    unsetenv("PULSE_SERVER");
  }
  PulseKind kind() const { return GetParam(); }
  const char* server_name() const { return pulse_test::pulse_kind_name(kind()); }
};

#define KORVANE_START_OR_SKIP(server, what)                                                        \
  if (!(server).wait_ready())                                                                      \
  KORVANE_SKIP_WITHOUT_SERVER(std::string(server_name()) + " could not start here; " + (what) +    \
                              " is not tested")

TEST_P(PulseRecording, AKilledServerLosesTheInputAsItHappensAndItComesBackWithTheServer) {
  const int restarts = restarts_wanted();
  std::vector<const Source*> sources{&kMonitor};
  // PipeWire's server has no sine source.
  if (kind() == PulseKind::PulseAudio) sources.push_back(&kBursty);
  for (const Source* source : sources) {
    SCOPED_TRACE(source->what);
    PulseServer server(source->modules, kind());
    KORVANE_START_OR_SKIP(server, "a restart");
    use(server);
    PulseTake take;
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
      std::printf("%s, %s, restart %d: input lost %.2f s after the kill, back %.2f s after the server answered: %s\n",
                  server_name(), source->what, r + 1, lost_after, back_after, take.app.status_text.c_str());
      // Long enough for a new stream on the monitor to deliver (its first
      // two seconds never come).
      take.frames_for(2500ms);
    }
    const PulseTake::Ended ended = take.stop();
    std::printf("%s, %s: take %.3f s for %.3f s between the keys, latency %.3f s: %s\n", server_name(),
                source->what, ended.length, ended.between, ended.latency, take.app.status_text.c_str());
    // Within the latency, and a quarter second a busy machine may hold a
    // restarted stream's first buffers back.
    EXPECT_NEAR(ended.length, ended.between, ended.latency + 0.25) << take.app.status_text;
    EXPECT_NE(take.app.status_text.find(" s of input was lost and kept as silence"), std::string::npos)
        << take.app.status_text;
  }
}

// Two seconds at once every two seconds: the pauses between are no loss,
// and the take holds the frames captured from Record on.
TEST_P(PulseRecording, ATakeOnABurstySourceLastsAsLongAsRecordRan) {
  if (kind() != PulseKind::PulseAudio) GTEST_SKIP() << "PipeWire's server has no sine source";
  PulseServer server(kBursty.modules, kind());
  KORVANE_START_OR_SKIP(server, "a bursty source");
  use(server);
  PulseTake take;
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
  // Stop waited for the burst that brings the frames up to its key.
  EXPECT_NEAR(ended.length, ended.between, 0.1) << take.app.status_text;
  EXPECT_EQ(take.app.status_text.find("lost"), std::string::npos) << take.app.status_text;
  EXPECT_FALSE(take.stall_told);
}

// A server with the pipe source as its default source, and the writer of
// its FIFO.
struct PipeRig {
  std::filesystem::path folder;
  std::unique_ptr<PulseServer> server;
  std::unique_ptr<PipeWriter> writer;

  explicit PipeRig(PulseKind kind) {
    char tmpl[] = "/tmp/korvane-pipe-XXXXXX";
    if (mkdtemp(tmpl)) folder = tmpl;
    server = std::make_unique<PulseServer>(std::vector<std::string>{pipe_source_module(folder / "fifo")}, kind);
  }
  ~PipeRig() {
    if (server) server->resume();
    writer.reset();
    server.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // Empty once the server answers with the pipe source as its default
  // source and the writer runs; else what failed.
  std::string ready(std::chrono::milliseconds burst) {
    if (folder.empty()) return "no folder for the FIFO";
    if (!server->wait_ready()) return "the server did not answer, or refused the pipe source";
    if (!server->set_default_source("korvane_test_pipe")) return "the pipe source could not be made the default";
    writer = std::make_unique<PipeWriter>(folder / "fifo", burst);
    return {};
  }
};

// `rig`, the pipe source's server and writer, started (the test skipped
// where they cannot be), the system host on its server, and `take`, the
// window, its meter listening as before Record.
#define KORVANE_PIPE_TAKE_OR_SKIP(rig, take, burst)                                                           \
  PipeRig rig(kind());                                                                                        \
  if (const std::string failed = (rig).ready(burst); !failed.empty())                                         \
    KORVANE_SKIP_WITHOUT_SERVER(std::string(server_name()) + " with a pipe source could not start here: " + \
                                failed);                                                                      \
  use(*(rig).server);                                                                                         \
  PulseTake take;                                                                                             \
  if (const auto meter = open_input_stream((take).app.engine, std::nullopt, false))                           \
  FAIL() << "the meter's input: " << *meter

// Takes on bursts of two and four seconds, Record at another place of the
// burst each time: no stall is told, the take begins at Record and ends at
// Stop by the time code, with no gap. PipeWire's pipe source reads its FIFO
// at the rate of its graph: it hands the bursts on as a steady stream, a
// burst late (and later on a busy machine), which no frame count can see:
// there the take begins about a burst before Record.
TEST_P(PulseRecording, TakesOnBurstsRunFromKeyToKey) {
  for (const auto burst : {2000ms, 4000ms}) {
    SCOPED_TRACE(std::to_string(burst.count()) + " ms bursts");
    KORVANE_PIPE_TAKE_OR_SKIP(rig, take, burst);
    take.frames_for(burst + 1500ms);
    const double burst_s = static_cast<double>(burst.count()) / 1000;
    for (int n = 0; n < takes_wanted(); ++n) {
      SCOPED_TRACE("take " + std::to_string(n + 1));
      take.frames_for(std::chrono::milliseconds(200 + (n * 1370) % burst.count()));
      take.record();
      ASSERT_TRUE(take.app.recording) << take.app.status_text;
      const double record_code = rig.writer->code_seconds(take.pressed);
      // The take's first frames come with the next burst: how late the
      // bursts came by then places them.
      take.frames_for(burst + 300ms);
      const double least_late = rig.writer->least_lateness();
      take.frames_for(burst + 400ms);
      const PulseTake::Ended ended = take.stop();
      const double stop_code = rig.writer->code_seconds(ended.key);
      ASSERT_EQ(take.app.doc->channels.size(), 1u);
      const PipeReading r = read_pipe_take(take.app.doc->channels[0]);
      std::printf("%s, %.0f s bursts: take %.3f s for %.3f s between the keys (latency %.3f s), from %+.3f s "
                  "of Record to %+.3f s of Stop by the code (the bursts at least %.3f s late); %d silences "
                  "(%.3f s), worst gap error %.3f s; longest frame %.3f s: %s\n",
                  server_name(), burst_s, ended.length, ended.between, ended.latency, r.start_s - record_code,
                  r.end_s - stop_code, least_late, r.silences, r.silent_s, r.worst_gap_error_s, take.longest_frame,
                  take.app.status_text.c_str());
      EXPECT_FALSE(take.stall_told) << "a false stall";
      EXPECT_EQ(take.app.status_text.find("lost"), std::string::npos) << take.app.status_text;
      EXPECT_NEAR(ended.length, ended.between, ended.latency + 0.05);
      // We kept no silence (the status tells no loss): on PipeWire's server
      // a silence where the code runs on is the server's own, filling its
      // graph's underrun on a busy machine with the frames handed on later.
      if (kind() == PulseKind::PulseAudio) {
        EXPECT_LE(r.worst_gap_error_s, 0.1) << r.faults;
      }
      // The take begins no earlier than the source's bursts all came late
      // (a busy machine holds the writer up); on PipeWire a burst later,
      // and what a busy graph adds.
      const double late = least_late + (kind() == PulseKind::PipeWire ? burst_s + 0.3 : 0.0);
      EXPECT_LE(r.start_s - record_code, 0.1) << "the take begins after Record";
      EXPECT_GE(r.start_s - record_code, -0.1 - late) << "the take begins before Record";
      EXPECT_NEAR(r.end_s - r.start_s, ended.length, 0.11);
    }
  }
}

// A steady source (20 ms at a time) whose writer stops for four seconds, or
// whose server is held still for as long: the status says the input
// stopped within a second, no frame of the window's waits for the stream,
// and the time without input is silence at its place. PipeWire's pipe
// source fills its own pauses with silence: its stream never stops when
// the writer does. KORVANE_PULSE_STOP_BURST_MS gives the writer longer
// bursts: a stop is then told once the source's period and burst have
// passed, and the burst that ends the stop may go to the stream being let
// go.
TEST_P(PulseRecording, AStoppedSourceOrServerIsToldAtOnceAndKeptAsSilenceAtItsPlace) {
  const std::chrono::milliseconds burst(count_from_env("KORVANE_PULSE_STOP_BURST_MS", 20));
  const double burst_s = static_cast<double>(burst.count()) / 1000;
  for (const bool server_stops : {false, true}) {
    for (int n = 0; n < takes_wanted(); ++n) {
      SCOPED_TRACE(std::string(server_stops ? "the server held still" : "the writer stopped") + ", take " +
                   std::to_string(n + 1));
      KORVANE_PIPE_TAKE_OR_SKIP(rig, take, burst);
      take.frames_for(1500ms + burst);
      take.record();
      ASSERT_TRUE(take.app.recording) << take.app.status_text;
      take.frames_for(1500ms + burst);
      const auto stopped = Clock::now();
      take.longest_frame = 0.0;  // from the stop on
      if (server_stops)
        rig.server->pause();
      else
        rig.writer->stop_for(4000ms);
      take.frames_until([&] { return Clock::now() >= stopped + 4000ms; }, 5s);
      rig.server->resume();
      EXPECT_TRUE(take.frames_until([&] { return !take.app.engine.input_lost; }, 10s + 2 * burst))
          << take.app.status_text;
      const double back = seconds_since(stopped);
      // The input's frames flow again: a server held up by a busy machine
      // hands a new stream's first frames on late, which nothing the stream
      // tells shows; the silence before them is that much longer.
      EXPECT_TRUE(take.frames_until([&] { return take.app.engine.shared->input_data_ns.load() != 0; }, 10s));
      const double flowing = seconds_since(stopped);
      take.frames_for(1500ms + burst);
      const double longest = take.longest_frame;  // from the stop until the input ran again a while
      const PulseTake::Ended ended = take.stop();
      const PipeReading r = read_pipe_take(take.app.doc->channels[0]);
      const double told = take.stall_told_at ? seconds_between(stopped, *take.stall_told_at) : -1.0;
      std::printf("%s, %.2f s bursts, %s: stop told %.3f s after it, the input back %.3f s after it, its frames "
                  "%.3f s; take %.3f s for %.3f s between the keys, %d silences (%.3f s), worst gap error %.3f s; "
                  "longest frame %.3f s: %s\n",
                  server_name(), burst_s, server_stops ? "server held still 4 s" : "writer stopped 4 s", told, back,
                  flowing, ended.length, ended.between, r.silences, r.silent_s, r.worst_gap_error_s, longest,
                  take.app.status_text.c_str());
      const bool steady = burst_s < 0.1;
      if (steady && (server_stops || kind() == PulseKind::PulseAudio)) {
        EXPECT_TRUE(take.stall_told_at.has_value()) << "the stop was not told";
        EXPECT_LE(told, 1.0) << "told late";
      }
      // A frame that waited for the stream would last seconds; a busy
      // machine's scheduling alone adds tenths to one.
      EXPECT_LE(longest, 0.25) << "a frame waited";
      EXPECT_LE(r.worst_gap_error_s, 0.25) << r.faults;
      EXPECT_GE(r.silent_s, 3.5) << "the time without input";
      EXPECT_LE(r.silent_s, flowing + 0.25 + 2 * burst_s) << "the time without input: until its frames came again";
      EXPECT_NEAR(ended.length, ended.between, ended.latency + 0.1) << take.app.status_text;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseRecording, ::testing::Values(PulseKind::PulseAudio, PulseKind::PipeWire),
                         [](const ::testing::TestParamInfo<PulseKind>& info) {
                           return std::string(info.param == PulseKind::PulseAudio ? "PulseAudio" : "PipeWire");
                         });

}  // namespace
}  // namespace korvane
