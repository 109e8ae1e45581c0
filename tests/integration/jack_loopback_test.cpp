// A real JACK server (the dummy backend, under a name of its own): our
// output wired to our input must bring a played document back in the
// recording at the offset the playback and capture stamps predict. Each
// waits for what it drives (the input running, the playback ended and its
// impulses back, two seconds heard), never a fixed time, and is judged once,
// by the cycles the server says it kept.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Impulses a quarter second apart, played once: each comes back where the
// playback and capture stamps put it, within a buffer. A server that itself
// falls behind (a busy machine: the dummy server runs without real-time
// priority) runs a cycle late or without a client, and says so as an xrun:
// a late cycle reads the next one's time, a cycle run without our output
// plays its buffer a cycle later, so each xrun may move what follows by a
// buffer, and no more. No run is repeated: the bound is as wide as the
// server's own account of its cycles, exact when it kept them all.
TEST_F(JackLoopback, PlayedSignalComesBackWhereTheStampsSayWithinOneBuffer) {
  XrunWatch xruns(server.name());
  ASSERT_TRUE(xruns.watching());
  AudioEngine engine;
  EngineShared& sh = *engine.shared;
  set_audio_system(engine, true);
  ASSERT_EQ(engine.asio_driver, server.name());
  ASSERT_FALSE(engine.output_error) << *engine.output_error;
  ASSERT_NE(engine.output_stream, nullptr);
  EXPECT_EQ(engine.output_rate, kRate);
  EXPECT_EQ(engine.output_buffer, kPeriod);
  // From here on every cycle counts: the input's stamp is read from one.
  const uint32_t xruns_before = xruns.count();
  // The input comes up wired to our output, as an input kept wired to
  // another program's output does: its first buffer, which the stamp
  // counts from, already has the path's latency.
  engine.input_wiring = StreamWiring{server.name(), {{"korvane-out:out_1"}, {"korvane-out:out_2"}}};
  ASSERT_EQ(open_input_stream(engine, std::nullopt, true), std::nullopt);
  EXPECT_EQ(engine.input_buffer, kPeriod);
  ASSERT_TRUE(wire_loopback(server.name()));

  // A document silent but for full-scale frames a quarter second apart.
  constexpr uint64_t kEvery = kRate / 4;
  constexpr int kImpulses = 6;
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = kRate;
  doc->channels.assign(2, std::vector<float>((kImpulses + 1) * kEvery, 0.0f));
  for (int k = 1; k <= kImpulses; ++k) doc->channels.write(0)[k * kEvery] = doc->channels.write(1)[k * kEvery] = 1.0f;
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
  ASSERT_TRUE(wait_until([&] { return sh.capture_at.load() > 0.0 && !recorded.empty(); }, std::chrono::seconds(10)))
      << "the input never delivered";
  sh.playing = true;
  // Played to its end, and the recording past where its last impulse
  // returns.
  EXPECT_TRUE(wait_until([&] { return sh.play_start_count.load() > 0 && !sh.playing.load(); }, std::chrono::seconds(20)))
      << "the playback never ended";
  ASSERT_GT(sh.play_start_count.load(), 0u);
  const double first = (sh.play_heard_at.load() - sh.capture_at.load()) * kRate;
  EXPECT_TRUE(wait_until([&] { return static_cast<double>(recorded.size()) > first + doc->length() + 4 * kPeriod; },
                         std::chrono::seconds(10)))
      << "the recording never reached past the last impulse";
  sh.playing = false;
  const uint32_t server_xruns = xruns.count() - xruns_before;
  close_input_stream(engine);
  drop_output_stream(engine);

  const double bound = kPeriod * (1.0 + server_xruns);
  std::vector<size_t> found;
  for (size_t i = 0; i < recorded.size(); ++i)
    if (std::fabs(recorded[i]) > 0.5f) found.push_back(i);
  std::printf("%zu of %d impulses back, the server's xruns %u: found at", found.size(), kImpulses, server_xruns);
  for (const size_t at : found) std::printf(" %zu", at);
  std::printf(", the first predicted at %.0f\n", first + kEvery);
  // A cycle the server ran without us may lose one; never more than it says.
  EXPECT_GE(found.size() + server_xruns, static_cast<size_t>(kImpulses));
  EXPECT_LE(found.size(), static_cast<size_t>(kImpulses));
  for (const size_t at : found) {
    // The impulse it is: the nearest one the stamps predict.
    const double k = std::clamp(std::round((static_cast<double>(at) - first) / kEvery), 1.0, double(kImpulses));
    const double predicted = first + k * kEvery;
    EXPECT_NEAR(static_cast<double>(at), predicted, bound)
        << "impulse " << k << " found at " << at << ", the stamps predict " << predicted
        << " (the server's xruns: " << server_xruns << ")";
  }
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

// Two seconds of monitoring: our output carries the monitored input in every
// frame. A cycle the server ran late or without a client (an xrun, which
// it reports) may leave our output a buffer without input, and the monitor
// then waits for its prefill again: no more than that for each; exact when
// the server kept every cycle. No run is repeated.
TEST_F(JackLoopback, MonitoringAtTheServersPeriodNeverRunsDry) {
  XrunWatch xruns(server.name());
  ASSERT_TRUE(xruns.watching());
  AudioEngine engine;
  EngineShared& sh = *engine.shared;
  set_audio_system(engine, true);
  ASSERT_NE(engine.output_stream, nullptr);
  ASSERT_EQ(open_input_stream(engine, std::nullopt, false), std::nullopt);
  const uint32_t prefill = sh.monitor_prefill.load();
  EXPECT_GE(prefill, 2 * kPeriod);
  ToneClient tone(server.name());
  ASSERT_TRUE(tone.ok());
  ASSERT_TRUE(tone.wire());
  sh.monitoring = true;
  auto wait_until = [](auto done) {
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !done() && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  // The prefill filled and the monitor sounds the tone.
  ASSERT_TRUE(wait_until([&] { return tone.hears_tone(); })) << "the monitor never sounded";
  const uint32_t before = xruns.count();
  tone.listen();
  EXPECT_TRUE(wait_until([&] { return tone.heard_frames() >= 2 * kRate; })) << "two seconds never passed";
  const uint32_t server_xruns = xruns.count() - before;
  sh.monitoring = false;
  close_input_stream(engine);
  drop_output_stream(engine);

  const std::vector<float> heard = tone.heard();
  ASSERT_GE(heard.size(), 2 * kRate);
  size_t dry = 0;
  for (size_t i = 0; i < 2 * kRate; ++i)
    if (std::fabs(heard[i] - ToneClient::kLevel) > 1e-6f) ++dry;
  std::printf("%zu frames of two seconds without the monitored input; the server's xruns %u\n", dry, server_xruns);
  EXPECT_LE(dry, size_t{server_xruns} * (prefill + kPeriod))
      << "frames of the two seconds without the monitored input (the server's xruns: " << server_xruns << ")";
}

}  // namespace
}  // namespace korvane
