#pragma once
// A window's state on a real JACK server of its own (the dummy backend),
// with what the recording tests share: a host that holds the window's input
// back until the test lets it through, another program playing a tone, the
// fixture that runs window frames, and readers of what a take holds.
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
#include "app/record/recorder.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "integration/jack_server.h"
#include "platform/fake_shell.h"
#include "platform/jack_host.h"

namespace korvane {

inline constexpr uint32_t kRate = JackServer::kRate;
// A long period, so that a busy machine seldom makes the server miss a
// cycle. How far a take may land from where it was heard stays bounded by
// the usual period (21 ms), not by this one.
inline constexpr uint32_t kServerPeriod = 4096;
inline constexpr int64_t kMostOff = JackServer::kPeriod;

// Positions where channel 0 first rises above `level` after each quiet
// stretch of at least `gap` samples.
inline std::vector<uint64_t> onsets(const std::vector<float>& x, float level, uint64_t gap, uint64_t from = 0) {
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
inline std::vector<Stretch> silent_runs(const std::vector<float>& x, uint64_t least) {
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
inline double reported_loss(const std::string& status) {
  const size_t note = status.find(" s of input was lost and kept as silence");
  double seconds = -1.0;
  if (note != std::string::npos) std::sscanf(status.c_str() + status.rfind("; ", note) + 2, "%lf", &seconds);
  return seconds;
}

inline double seconds_since(std::chrono::steady_clock::time_point t) {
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

// Stops this whole process (the window, its audio threads, the test's own
// client) for `d`, as a debugger or a suspended machine does: a child of
// its own stops it and lets it go on.
// Returns when the stop began: forking a large process takes a while, so
// the child says when it sent the signal.
inline std::chrono::steady_clock::time_point stop_this_process_for(std::chrono::seconds d) {
  const pid_t self = getpid();
  int said[2];
  if (pipe(said) != 0) return std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const auto at = std::chrono::steady_clock::now();
    kill(self, SIGSTOP);
    const timespec pause{static_cast<time_t>(d.count()), 0};
    nanosleep(&pause, nullptr);
    kill(self, SIGCONT);
    [[maybe_unused]] const ssize_t n = write(said[1], &at, sizeof at);
    _exit(0);
  }
  close(said[1]);
  auto at = std::chrono::steady_clock::now();
  if (child > 0) {
    waitpid(child, nullptr, 0);
    if (read(said[0], &at, sizeof at) != static_cast<ssize_t>(sizeof at)) at = std::chrono::steady_clock::now();
  }
  close(said[0]);
  EXPECT_GT(child, 0);
  return at;
}

inline DocPtr doc_of(std::vector<float> channel) {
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
    if (!server) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here; recording is not tested");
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

  // Window frames until `done` holds, for `limit` at most.
  template <class Done>
  void frames_until(Done done, std::chrono::seconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit; !done() && std::chrono::steady_clock::now() < until;)
      frames_for(std::chrono::milliseconds(20));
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
  // within a period for either end. Each end is a cycle, known once that
  // cycle reaches us: the take begins with the whole buffer of the first
  // cycle after Record, captured in the period before it, and ends with the
  // last buffer that reached us before Stop, without the period then being
  // captured. On a loaded machine a cycle may also reach us up to about a
  // period late, which moves either end by as much. Returns its first
  // channel.
  std::vector<float> stop_timed_take(std::chrono::steady_clock::time_point started) {
    toggle_recording(*app);
    const double elapsed = seconds_since(started);
    EXPECT_FALSE(app->recording);
    std::vector<float> take = app->doc->channels.at(0);
    const double length = static_cast<double>(take.size()) / kRate;
    const double period = static_cast<double>(kServerPeriod) / kRate;
    std::printf("take %.3f s over %.3f s: %s\n", length, elapsed, app->status_text.c_str());
    EXPECT_NEAR(length, elapsed, 2 * period) << app->status_text;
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

}  // namespace korvane
