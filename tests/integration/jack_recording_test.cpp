// Recording and punch-in through a real JACK server (the dummy backend):
// our output wired to our input, so that what the window plays comes back
// in what it records, and where it lands shows how well the take is lined
// up with what was heard.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_update.h"
#include "app/dialogs/audio_settings.h"
#include "app/record/punch_in_control.h"
#include "app/record/recorder.h"
#include "app/transport.h"
#include "app/commands/undo_redo.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "integration/jack_server.h"
#include "platform/fake_shell.h"
#include "platform/jack_host.h"
#include "takes/take_overview.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = JackServer::kRate;
// A long period, so that a busy machine seldom makes the server miss a
// cycle. How far a take may land from where it was heard stays bounded by
// the usual period (21 ms), not by this one.
constexpr uint32_t kServerPeriod = 4096;
constexpr int64_t kMostOff = JackServer::kPeriod;

// Positions where channel 0 first rises above `level` after each quiet
// stretch of at least `gap` samples.
std::vector<uint64_t> onsets(const std::vector<float>& x, float level, uint64_t gap, uint64_t from = 0) {
  std::vector<uint64_t> found;
  uint64_t last = 0;
  bool any = false;
  for (uint64_t i = from; i < x.size(); ++i) {
    if (std::fabs(x[i]) <= level) continue;
    if (!any || i - last >= gap) found.push_back(i);
    last = i;
    any = true;
  }
  return found;
}

// Stretches of exact silence in channel 0 at least `least` samples long.
struct Stretch {
  uint64_t start = 0;
  uint64_t length = 0;
};
std::vector<Stretch> silent_runs(const std::vector<float>& x, uint64_t least) {
  std::vector<Stretch> found;
  uint64_t start = 0;
  for (uint64_t i = 0; i <= x.size(); ++i) {
    if (i < x.size() && x[i] == 0.0f) continue;
    if (i - start >= least) found.push_back({start, i - start});
    start = i + 1;
  }
  return found;
}

// The seconds of lost input a status after Stop names; -1 when none.
double reported_loss(const std::string& status) {
  const size_t note = status.find(" s of input was lost and kept as silence");
  double seconds = -1.0;
  if (note != std::string::npos) std::sscanf(status.c_str() + status.rfind("; ", note) + 2, "%lf", &seconds);
  return seconds;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The JACK host with the window's input held back until the test lets it
// through: wiring the loopback changes the latencies JACK reports, and a
// recording whose first buffer came before that would count its frames
// from a capture time of the old wiring. Letting the buffers through once
// the wiring has settled is what a device wired before recording gives.
class HeldInputDevice : public AudioDevice {
 public:
  HeldInputDevice(AudioDevicePtr inner, std::shared_ptr<std::atomic<bool>> open)
      : inner_(std::move(inner)), open_(std::move(open)) {}
  std::optional<std::string> name() const override { return inner_->name(); }
  bool supports(StreamDirection d) const override { return inner_->supports(d); }
  AudioResult<DeviceConfig> default_config(StreamDirection d) const override { return inner_->default_config(d); }
  AudioResult<AudioStreamPtr> build_output_stream(const StreamConfig& c, SampleFormat f, OutputCallback data,
                                                  StreamErrorCallback error) override {
    return inner_->build_output_stream(c, f, std::move(data), std::move(error));
  }
  AudioResult<AudioStreamPtr> build_input_stream(const StreamConfig& c, SampleFormat f, InputCallback data,
                                                 StreamErrorCallback error) override {
    auto held = [open = open_, data = std::move(data)](const void* d, size_t n, const InputTiming& t) {
      if (open->load()) data(d, n, t);
    };
    return inner_->build_input_stream(c, f, std::move(held), std::move(error));
  }

 private:
  AudioDevicePtr inner_;
  std::shared_ptr<std::atomic<bool>> open_;
};

class HeldInputHost : public AudioHost {
 public:
  explicit HeldInputHost(AudioHostPtr inner) : inner_(std::move(inner)) {}
  std::string name() const override { return inner_->name(); }
  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    auto list = inner_->devices();
    if (!list) return list;
    std::vector<AudioDevicePtr> out;
    for (auto& d : list.value()) out.push_back(wrap(d));
    return out;
  }
  AudioDevicePtr default_device(StreamDirection d) override { return wrap(inner_->default_device(d)); }
  bool coalesces_stream_errors() const override { return inner_->coalesces_stream_errors(); }
  bool answering() const override { return inner_->answering(); }

  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);

 private:
  AudioDevicePtr wrap(const AudioDevicePtr& d) {
    if (!d) return d;
    for (auto& [inner, outer] : wrapped_)
      if (inner == d) return outer;
    wrapped_.emplace_back(d, std::make_shared<HeldInputDevice>(d, open));
    return wrapped_.back().second;
  }
  AudioHostPtr inner_;
  std::vector<std::pair<AudioDevicePtr, AudioDevicePtr>> wrapped_;
};

// Another program under JACK: a 440 Hz tone at half scale from its output,
// and a watch on the connections of our input's ports and on how often our
// input client registers.
class ToneClient {
 public:
  explicit ToneClient(const std::string& server) {
    lease_ = join_jack_server(server, "korvane-test-tone");
    client_ = lease_.handle();
    if (!client_) return;
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, process, this);
    jack_set_client_registration_callback(client_, registration, this);
    if (!out_ || jack_activate(client_) != 0) {
      lease_.reset();
      client_ = nullptr;
    }
  }
  bool ok() const { return client_ != nullptr; }
  jack_client_t* client() const { return client_; }
  int input_registrations() const { return in_regs_.load(); }
  // Wires the tone into both our input's ports in place of the server's
  // capture ports, as a user would.
  bool feed_our_input() const {
    for (const char* port : {"korvane-in:in_1", "korvane-in:in_2"}) {
      if (jack_connect(client_, "korvane-test-tone:out", port) != 0) return false;
      jack_disconnect(client_, port[14] == '1' ? "system:capture_1" : "system:capture_2", port);
    }
    return true;
  }
  // Every connection of our input's first two ports, as "port<-source".
  std::vector<std::string> input_connections() const {
    std::vector<std::string> out;
    for (const char* port : {"korvane-in:in_1", "korvane-in:in_2"}) {
      jack_port_t* p = jack_port_by_name(client_, port);
      if (!p) continue;
      if (const char** c = jack_port_get_all_connections(client_, p)) {
        for (const char** k = c; *k; ++k) out.push_back(std::string(port) + "<-" + *k);
        jack_free(c);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<ToneClient*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i, ++self->phase_)
      out[i] = 0.5f * static_cast<float>(std::sin(static_cast<double>(self->phase_ % kRate) * 2.0 * M_PI * 440.0 / kRate));
    return 0;
  }
  static void registration(const char* name, int registered, void* arg) {
    if (registered && std::string(name) == "korvane-in") static_cast<ToneClient*>(arg)->in_regs_.fetch_add(1);
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  uint64_t phase_ = 0;
  std::atomic<int> in_regs_{0};
  JackClientLease lease_;  // last: closed first, before what its callbacks use
};

DocPtr doc_of(std::vector<float> channel) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = kRate;
  doc->channels.assign(2, std::move(channel));
  stamp_audio_change(*doc);
  return doc;
}

class JackRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    start_session();
    if (!server) GTEST_SKIP() << "jackd could not start a dummy server here; recording is not tested";
  }
  void TearDown() override { end_session(); }

  // A server, a window and a watch on the server's xruns of their own.
  void start_session() {
    ++sessions;
    server = std::make_unique<JackServer>(
        "korvane-test-rec-" + std::to_string(getpid()) + "-" + std::to_string(sessions), kServerPeriod);
    if (!server->wait_ready()) {
      server.reset();
      return;
    }
    setenv("JACK_DEFAULT_SERVER", server->name().c_str(), 1);
    xruns = std::make_unique<XrunWatch>(server->name());
    host = std::make_shared<HeldInputHost>(scratch_frames ? make_jack_audio_host_with_scratch(scratch_frames)
                                                          : make_jack_audio_host());
    install_audio_hosts([] { return AudioHostPtr(); }, [h = host] { return h; });
    app = std::make_unique<AppState>();
    set_audio_system(app->engine, true);
    ASSERT_FALSE(app->engine.output_error) << *app->engine.output_error;
    app->latency_ms = 0.0f;
  }
  void end_session() {
    if (app) {
      close_input_stream(app->engine);
      drop_output_stream(app->engine);
      app.reset();
    }
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    host.reset();
    xruns.reset();
    server.reset();
  }

  // Runs `take`; when the server reported an xrun during it, a buffer was
  // dropped or late because the machine is busy, not because of ours, so
  // the take is run once more on a fresh server before it is judged.
  template <class Take>
  void take_without_xruns(Take take) {
    take_xruns = run_counting_xruns(take);
    if (HasFatalFailure() || take_xruns == 0) return;
    std::printf("the JACK server reported %u xrun(s) during the take (the machine is busy); taking it once more\n",
                take_xruns);
    end_session();
    start_session();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server) << "jackd did not start again";
    take_xruns = run_counting_xruns(take);
  }
  template <class Take>
  uint32_t run_counting_xruns(Take& take) {
    const uint32_t before = xruns->count();
    take();
    return xruns->watching() ? xruns->count() - before : 0;
  }
  // Said next to a failed check when the server lost cycles in the take.
  std::string xrun_note() const {
    return take_xruns ? " (the server reported " + std::to_string(take_xruns) + " xrun(s) in the take)" : "";
  }

  // Window frames for `d`, as the program runs them.
  void frames_for(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      app_update(*app, shell);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Lets the window's input through and opens it for a take started now
  // without a click.
  void open_input_for_plain_take() {
    host->open->store(true);
    app->rec_mode = RecStartMode::Now;
    app->metronome = false;
    frames_for(std::chrono::milliseconds(300));
    ASSERT_NE(app->engine.input_stream, nullptr) << app->status_text;
  }

  // Wires the loopback, lets JACK settle its latencies, then lets the
  // window's input through.
  void wire_then_listen() {
    ASSERT_TRUE(wire_loopback(server->name()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host->open->store(true);
  }

  // Stops the take that began at `started`: its length is the time it ran,
  // within one server period. Returns its first channel.
  std::vector<float> stop_timed_take(std::chrono::steady_clock::time_point started) {
    toggle_recording(*app);
    const double elapsed = seconds_since(started);
    EXPECT_FALSE(app->recording);
    std::vector<float> take = app->doc->channels.at(0);
    const double length = static_cast<double>(take.size()) / kRate;
    std::printf("take %.3f s over %.3f s: %s\n", length, elapsed, app->status_text.c_str());
    EXPECT_NEAR(length, elapsed, static_cast<double>(kServerPeriod) / kRate) << app->status_text;
    return take;
  }

  int sessions = 0;
  size_t scratch_frames = 0;  // none: the JACK host's own room
  uint32_t take_xruns = 0;
  std::unique_ptr<JackServer> server;
  std::unique_ptr<XrunWatch> xruns;
  std::shared_ptr<HeldInputHost> host;
  std::unique_ptr<AppState> app;
  FakeShell shell;
};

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
  for (auto until = stopped + std::chrono::seconds(5);
       app->shared().playing.load() && std::chrono::steady_clock::now() < until;)
    frames_for(std::chrono::milliseconds(20));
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
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       (!app->engine.input_stream || app->engine.input_stream->failed()) && std::chrono::steady_clock::now() < until;)
    frames_for(std::chrono::milliseconds(50));
  ASSERT_NE(app->engine.input_stream, nullptr) << app->status_text;
  ASSERT_TRUE(wire_loopback(server->name()));
  EXPECT_GT(heard(), 0.4f);

  // Refresh reopens both on the server that is back; the session's end
  // closes them and the test's own clients.
  refresh_audio_devices(*app);
  EXPECT_NE(app->engine.output_stream, nullptr) << app->engine.output_error.value_or("");
}

// The server goes away in the middle of a take and comes back: the window
// lets both clients go at once, keeps what was recorded and says so, and
// records on once the input is back; the time between is silence of its
// length. Afterwards the output plays again, and Refresh and the end of the
// window touch no client the audio library took back.
TEST_F(JackRecording, ServerRestartDuringATakeKeepsItsTimeAndRecordsOn) {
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
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       app->engine.input_lost && std::chrono::steady_clock::now() < until;)
    frames_for(std::chrono::milliseconds(20));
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
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !app->engine.output_stream && std::chrono::steady_clock::now() < until;)
    frames_for(std::chrono::milliseconds(50));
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

// Stops this whole process (the window, its audio threads, the test's own
// client) for `d`, as a debugger or a suspended machine does: a child of
// its own stops it and lets it go on.
void stop_this_process_for(std::chrono::seconds d) {
  const pid_t self = getpid();
  const pid_t child = fork();
  if (child == 0) {
    kill(self, SIGSTOP);
    const timespec pause{static_cast<time_t>(d.count()), 0};
    nanosleep(&pause, nullptr);
    kill(self, SIGCONT);
    _exit(0);
  }
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
}

// The process stops for 5 s in the middle of a take. The server goes on
// without it; the cycles it never saw are found on the server's frame
// clock and kept as silence of their length at their place, and Stop says
// how much was lost.
TEST_F(JackRecording, CyclesAStoppedProcessNeverSawAreKeptAsSilence) {
  ToneClient tone(server->name());
  ASSERT_TRUE(tone.ok());
  open_input_for_plain_take();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(tone.feed_our_input());

  const auto started = std::chrono::steady_clock::now();
  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  frames_for(std::chrono::milliseconds(1000));
  const double stopped_at = seconds_since(started);
  stop_this_process_for(std::chrono::seconds(5));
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
  EXPECT_NEAR(static_cast<double>(gaps[0].length) / kRate, 5.0, period);
  EXPECT_NEAR(reported_loss(status), static_cast<double>(gaps[0].length) / kRate, 0.01) << status;
}

// The server's process stops (a hung server): its clients' calls do not
// come back. Refresh gives up on it within the wait, the frames go on and
// the window says the audio system is not answering; when the server moves
// again the output comes back on its own.
TEST_F(JackRecording, AStoppedServerHoldsNeitherTheFramesNorRefresh) {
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
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !app->engine.output_stream && std::chrono::steady_clock::now() < until;)
    frames_for(std::chrono::milliseconds(50));
  ASSERT_NE(app->engine.output_stream, nullptr) << app->status_text;
  EXPECT_EQ(app->status_text, "The audio output is back");
  play_pause(*app, 1.0f);
  EXPECT_TRUE(app->shared().playing.load()) << app->status_text;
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
