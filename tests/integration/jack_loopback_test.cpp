// A real JACK server (the dummy backend, under a name of its own): our
// output wired to our input must bring a played document back in the
// recording at the offset the playback and capture stamps predict. Each
// waits for what it drives (the input running, the impulse back, two
// seconds heard), never a fixed time.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "engine/renderer.h"
#include "integration/jack_server.h"
#include "platform/jack_host.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = JackServer::kRate;
constexpr uint32_t kPeriod = JackServer::kPeriod;

// Each test on a server of its own, the JACK host's one driver.
class JackLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here; the JACK loopback is not tested");
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    install_audio_hosts([] { return AudioHostPtr(); }, make_jack_audio_host);
  }
  void TearDown() override { install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); }); }

  static std::string next_name() {
    static int n = 0;
    return "korvane-test-" + std::to_string(getpid()) + "-" + std::to_string(++n);
  }
  JackServer server{next_name()};
};

// Where the impulse came back in the recording, where the stamps put it, and
// the xruns the server reported meanwhile.
struct LoopedImpulse {
  double found = -1.0;
  double predicted = 0.0;
  uint32_t xruns = 0;
};

TEST_F(JackLoopback, PlayedSignalComesBackWhereTheStampsSayWithinOneBuffer) {
  XrunWatch xruns(server.name());
  auto loop_an_impulse = [&]() -> LoopedImpulse {
    // A fresh choice of JACK each run (the choice is the process's).
    install_audio_hosts([] { return AudioHostPtr(); }, make_jack_audio_host);
    LoopedImpulse out;
    AudioEngine engine;
    EngineShared& sh = *engine.shared;
    set_audio_system(engine, true);
    EXPECT_EQ(engine.asio_driver, server.name());
    EXPECT_FALSE(engine.output_error) << *engine.output_error;
    if (!engine.output_stream) {
      ADD_FAILURE() << "no output";
      return out;
    }
    EXPECT_EQ(engine.output_rate, kRate);
    EXPECT_EQ(engine.output_buffer, kPeriod);
    // The input comes up wired to our output, as an input kept wired to
    // another program's output does: its first buffer, which the stamp
    // counts from, already has the path's latency.
    engine.input_wiring = StreamWiring{server.name(), {{"korvane-out:out_1"}, {"korvane-out:out_2"}}};
    EXPECT_EQ(open_input_stream(engine, std::nullopt, true), std::nullopt);
    EXPECT_EQ(engine.input_buffer, kPeriod);
    EXPECT_TRUE(wire_loopback(server.name()));

    // A document that is silent but for one full-scale frame 0.25 s in.
    constexpr uint64_t kImpulse = kRate / 4;
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = kRate;
    doc->channels.assign(2, std::vector<float>(kRate, 0.0f));
    doc->channels.write(0)[kImpulse] = doc->channels.write(1)[kImpulse] = 1.0f;
    publish_document_to_engine(sh, doc);
    sh.tape_ramp = false;
    sh.position = 0.0;

    // Channel 0 of every block, after the silence kept before it (the time
    // the stream took to open, from which the stamp counts).
    std::vector<float> recorded;
    auto drain = [&] {
      while (auto block = engine.block_receiver.try_recv()) {
        recorded.insert(recorded.end(), block->lost_before / engine.input_channels_used, 0.0f);
        for (size_t i = 0; i < block->samples.size(); i += engine.input_channels_used)
          recorded.push_back(block->samples[i]);
      }
    };
    auto impulse_at = [&]() -> std::optional<size_t> {
      for (size_t i = 0; i < recorded.size(); ++i)
        if (std::fabs(recorded[i]) > 0.5f) return i;
      return std::nullopt;
    };
    auto wait_until = [&](auto done, std::chrono::seconds limit) {
      for (const auto until = std::chrono::steady_clock::now() + limit;
           !done() && std::chrono::steady_clock::now() < until;) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return done();
    };
    // Both clients run in the graph, the input's capture stamped: the
    // recording has its first blocks.
    EXPECT_TRUE(wait_until([&] { return sh.capture_at.load() > 0.0 && !recorded.empty(); }, std::chrono::seconds(10)))
        << "the input never delivered";
    const uint32_t xruns_before = xruns.count();
    sh.playing = true;
    // The impulse back (a cycle the server ran without us loses it: found
    // stays -1).
    wait_until([&] { return impulse_at().has_value(); }, std::chrono::seconds(10));
    sh.playing = false;
    out.xruns = xruns.count() - xruns_before;
    close_input_stream(engine);
    drop_output_stream(engine);

    EXPECT_GT(sh.play_start_count.load(), 0u);
    out.predicted = (sh.play_heard_at.load() + double(kImpulse) / kRate - sh.capture_at.load()) * kRate;
    if (const auto found = impulse_at()) out.found = static_cast<double>(*found);
    return out;
  };
  // A server that itself falls behind (a busy machine) runs our cycles late
  // or not at all: a late cycle reads a later cycle's time, and its stamp is
  // as late; a cycle run without us loses what it played. Such a run says
  // nothing about the stamps and is run again.
  LoopedImpulse run = loop_an_impulse();
  for (int again = 0; again < 3 && std::fabs(run.found - run.predicted) >= kPeriod && run.xruns > 0 && !HasFailure();
       ++again) {
    std::printf("the JACK server reported %u xrun(s) while the impulse looped (the machine is busy); once more\n",
                run.xruns);
    run = loop_an_impulse();
  }
  EXPECT_NEAR(run.found, run.predicted, kPeriod) << "found at " << run.found << ", stamps predict " << run.predicted
                                                 << " (server xruns: " << run.xruns << ")";
}

// A client of the test's own: its output sends a steady level into our
// input, its input hears our output.
class ToneClient {
 public:
  static constexpr float kLevel = 0.25f;

  explicit ToneClient(const std::string& server) : heard_(3 * kRate) {
    lease_ = join_jack_server(server, "korvane-test-tone");
    client_ = lease_.handle();
    if (!client_) return;
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, process, this);
    if (!out_ || !in_ || jack_activate(client_) != 0) {
      lease_.reset();
      client_ = nullptr;
    }
  }
  bool ok() const { return client_ != nullptr; }

  // Our input hears the tone only, our output reaches this client only.
  bool wire() {
    bool ok = true;
    for (int ch = 1; ch <= 2; ++ch) {
      const std::string n = std::to_string(ch);
      jack_disconnect(client_, ("system:capture_" + n).c_str(), ("korvane-in:in_" + n).c_str());
      jack_disconnect(client_, ("korvane-out:out_" + n).c_str(), ("system:playback_" + n).c_str());
      ok = ok && jack_connect(client_, "korvane-test-tone:out", ("korvane-in:in_" + n).c_str()) == 0;
    }
    return ok && jack_connect(client_, "korvane-out:out_1", "korvane-test-tone:in") == 0;
  }
  void listen() { listening_ = true; }
  // Our output sounds the monitored tone now (the last cycle's first frame).
  bool hears_tone() const { return std::fabs(last_heard_.load() - kLevel) < 1e-6f; }
  size_t heard_frames() const { return count_.load(); }
  // What our output sounded while listening, until the room is full.
  std::vector<float> heard() const { return {heard_.begin(), heard_.begin() + static_cast<long>(count_.load())}; }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<ToneClient*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) out[i] = kLevel;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_, frames));
    if (frames > 0) self->last_heard_.store(in[0]);
    if (!self->listening_) return 0;
    size_t n = self->count_.load();
    for (jack_nframes_t i = 0; i < frames && n < self->heard_.size(); ++i) self->heard_[n++] = in[i];
    self->count_.store(n);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::vector<float> heard_;
  std::atomic<size_t> count_{0};
  std::atomic<bool> listening_{false};
  std::atomic<float> last_heard_{0.0f};
  JackClientLease lease_;  // last: closed first, before what its callbacks use
};

// Frames of two seconds of monitoring in which our output did not carry the
// monitored input, and the xruns the server reported meanwhile.
struct DryRun {
  size_t dry = 0;
  uint32_t xruns = 0;
};

TEST_F(JackLoopback, MonitoringAtTheServersPeriodNeverRunsDry) {
  XrunWatch xruns(server.name());
  auto monitor_two_seconds = [&]() -> DryRun {
    // A fresh choice of JACK each run (the choice is the process's).
    install_audio_hosts([] { return AudioHostPtr(); }, make_jack_audio_host);
    AudioEngine engine;
    EngineShared& sh = *engine.shared;
    set_audio_system(engine, true);
    EXPECT_NE(engine.output_stream, nullptr);
    EXPECT_EQ(open_input_stream(engine, std::nullopt, false), std::nullopt);
    EXPECT_GE(sh.monitor_prefill.load(), 2 * kPeriod);
    ToneClient tone(server.name());
    EXPECT_TRUE(tone.ok());
    EXPECT_TRUE(tone.wire());
    sh.monitoring = true;
    auto wait_until = [](auto done) {
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
           !done() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return done();
    };
    // The prefill filled and the monitor sounds the tone.
    EXPECT_TRUE(wait_until([&] { return tone.hears_tone(); })) << "the monitor never sounded";
    const uint32_t before = xruns.count();
    tone.listen();
    EXPECT_TRUE(wait_until([&] { return tone.heard_frames() >= 2 * kRate; })) << "two seconds never passed";
    sh.monitoring = false;
    close_input_stream(engine);
    engine.output_stream.reset();

    DryRun run;
    run.xruns = xruns.count() - before;
    const std::vector<float> heard = tone.heard();
    EXPECT_GE(heard.size(), 2 * kRate);
    for (size_t i = 0; i < std::min<size_t>(heard.size(), 2 * kRate); ++i)
      if (std::fabs(heard[i] - ToneClient::kLevel) > 1e-6f) ++run.dry;
    return run;
  };
  // A server that itself falls behind (a busy machine) drops buffers for
  // every client alike; such a run says nothing about us and is run again.
  DryRun run = monitor_two_seconds();
  for (int again = 0; again < 2 && run.dry > 0 && run.xruns > 0 && !HasFailure(); ++again) {
    std::printf("the JACK server reported %u xrun(s) while monitoring (the machine is busy); once more\n", run.xruns);
    run = monitor_two_seconds();
  }
  EXPECT_EQ(run.dry, 0u) << "frames of the two seconds without the monitored input (server xruns: " << run.xruns
                         << ")";
}

}  // namespace
}  // namespace korvane
