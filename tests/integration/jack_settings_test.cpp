// The audio settings against a real JACK server of the test's own (the
// dummy backend with 8 ports each way): choosing JACK, the input and output
// channels, no output and back, and Refresh after the server's buffer size
// changed, watched from a client of the test's own.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/dialogs/audio_settings.h"
#include "app/dialogs/settings_windows.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "integration/jack_server.h"
#include "platform/jack_host.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Counts the registrations of our two clients, sends a sine into one port
// and listens to another.
class Watcher {
 public:
  explicit Watcher(const std::string& server) {
    lease_ = join_jack_server(server, "korvane-test-watch");
    client_ = lease_.handle();
    if (!client_) return;
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_client_registration_callback(client_, registration, this);
    jack_set_process_callback(client_, process, this);
    if (!out_ || !in_ || jack_activate(client_) != 0) {
      lease_.reset();
      client_ = nullptr;
    }
  }
  bool ok() const { return client_ != nullptr; }
  int out_registrations() const { return out_regs_.load(); }
  int in_registrations() const { return in_regs_.load(); }
  bool client_exists(const char* name) const {
    const char** ports = jack_get_ports(client_, (std::string(name) + ":").c_str(), nullptr, 0);
    const bool any = ports != nullptr;
    jack_free(ports);
    return any;
  }
  int ports_of(const std::string& client) const {
    const char** ports = jack_get_ports(client_, (client + ":").c_str(), nullptr, 0);
    int n = 0;
    for (const char** p = ports; p && *p; ++p) ++n;
    jack_free(ports);
    return n;
  }
  // The sine goes into `port` only, and `port_heard` is all we hear.
  bool send_to(const std::string& port) {
    jack_port_disconnect(client_, out_);
    return jack_connect(client_, "korvane-test-watch:out", port.c_str()) == 0;
  }
  bool listen_to(const std::string& port) {
    jack_port_disconnect(client_, in_);
    return jack_connect(client_, port.c_str(), "korvane-test-watch:in") == 0;
  }
  // The loudest sample heard since the last call.
  float take_heard() { return heard_.exchange(0.0f); }
  bool set_buffer_size(jack_nframes_t frames) { return jack_set_buffer_size(client_, frames) == 0; }

 private:
  static void registration(const char* name, int registered, void* arg) {
    auto* self = static_cast<Watcher*>(arg);
    if (!registered) return;
    if (std::string(name) == "korvane-out") self->out_regs_.fetch_add(1);
    if (std::string(name) == "korvane-in") self->in_regs_.fetch_add(1);
  }
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Watcher*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->out_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i, ++self->phase_)
      out[i] = 0.5f * static_cast<float>(std::sin(self->phase_ * 2.0 * M_PI * 440.0 / JackServer::kRate));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_, frames));
    float peak = 0.0f;
    for (jack_nframes_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(in[i]));
    float seen = self->heard_.load();
    while (peak > seen && !self->heard_.compare_exchange_weak(seen, peak)) {
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* out_ = nullptr;
  jack_port_t* in_ = nullptr;
  uint64_t phase_ = 0;
  std::atomic<int> out_regs_{0}, in_regs_{0};
  std::atomic<float> heard_{0.0f};
  JackClientLease lease_;  // last: closed first, before what its callbacks use
};

template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit = 3000ms) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

class JackSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER("jackd could not start a dummy server here; the settings are not tested");
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    install_audio_hosts([] { return AudioHostPtr(); }, make_jack_audio_host);
    app = std::make_unique<AppState>();
  }
  void TearDown() override {
    app.reset();
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }
  // The loudest input level the engine's meter saw over a while.
  float meter_over(std::chrono::milliseconds span, size_t channel) {
    take_peak(app->shared().input_peaks[channel]);
    std::this_thread::sleep_for(span);
    return take_peak(app->shared().input_peaks[channel]);
  }

  JackServer server{"korvane-settings-" + std::to_string(getpid()), 256, {"-C", "8", "-P", "8"}};
  std::unique_ptr<AppState> app;
};

TEST_F(JackSettings, ChannelsOutputAndRefreshOnARealServer) {
  Watcher watch(server.name());
  ASSERT_TRUE(watch.ok());
  refresh_host_facts(*app);
  ASSERT_TRUE(audio_system_row_shown(*app));

  choose_audio_system(*app, true);
  ASSERT_TRUE(is_asio_selected());
  ASSERT_EQ(app->input_device, server.name());
  ASSERT_EQ(open_input_stream(app->engine, app->input_device, false), std::nullopt);
  ASSERT_TRUE(wait_for([&] { return watch.out_registrations() == 1 && watch.in_registrations() == 1; }));
  EXPECT_EQ(watch.ports_of("korvane-out"), 8);
  EXPECT_EQ(watch.ports_of("korvane-in"), 8);
  EXPECT_EQ(buffer_row_text(app->engine), "Managed by your audio interface");

  // Inputs 3 & 4: the sine on in_3 reaches the meters, on in_1 no longer.
  choose_input_route(*app, {2, 2});
  ASSERT_TRUE(wait_for([&] { return watch.in_registrations() == 2; }));
  ASSERT_TRUE(watch.send_to("korvane-in:in_3"));
  EXPECT_GT(meter_over(400ms, 0), 0.3f);
  ASSERT_TRUE(watch.send_to("korvane-in:in_1"));
  meter_over(100ms, 0);
  EXPECT_LT(meter_over(400ms, 0), 1e-6f);

  // Outputs 3 & 4: the playing document leaves by out_3, out_1 is silent.
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = JackServer::kRate;
  doc->channels.assign(2, std::vector<float>(JackServer::kRate * 10, 0.5f));
  stamp_audio_change(*doc);
  app->doc = doc;
  publish_document_to_engine(app->shared(), doc);
  choose_output_route(*app, {2, 2});
  app->shared().playing.store(true);
  ASSERT_TRUE(watch.listen_to("korvane-out:out_3"));
  watch.take_heard();
  EXPECT_TRUE(wait_for([&] { return watch.take_heard() > 0.4f; }, 1000ms));
  ASSERT_TRUE(watch.listen_to("korvane-out:out_1"));
  std::this_thread::sleep_for(100ms);
  watch.take_heard();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(watch.take_heard(), 1e-6f);
  app->shared().playing.store(false);

  // No output: our output client goes and About says so; the server again
  // brings it back.
  choose_output(*app, OutputDeviceChoice::no_output());
  EXPECT_TRUE(wait_for([&] { return !watch.client_exists("korvane-out"); }));
  EXPECT_EQ(about_output_line(app->engine), "Output device: None");
  EXPECT_EQ(output_shown_name(app->engine, 260, std::nullopt), "None (not connected to an output)");
  const int outs = watch.out_registrations();
  choose_output(*app, OutputDeviceChoice::device(server.name()));
  EXPECT_TRUE(wait_for([&] { return watch.out_registrations() == outs + 1; }));

  // The server's period changes; Refresh opens both again at it.
  ASSERT_EQ(open_input_stream(app->engine, app->input_device, false), std::nullopt);
  ASSERT_TRUE(wait_for([&] { return watch.client_exists("korvane-in"); }));
  ASSERT_TRUE(watch.set_buffer_size(512));
  const int ins = watch.in_registrations(), outs2 = watch.out_registrations();
  refresh_audio_devices(*app);
  EXPECT_TRUE(wait_for([&] { return watch.out_registrations() == outs2 + 1 && watch.in_registrations() == ins + 1; }));
  EXPECT_EQ(app->engine.output_buffer, 512u);
  EXPECT_EQ(app->engine.input_buffer, 512u);
  EXPECT_NE(app->engine.input_stream, nullptr);
}

// Another client changes the server's period: an input opened afterwards
// records the new period and sizes the monitor prefill from it, and a
// change while both run is followed, all without Refresh.
TEST_F(JackSettings, StreamsFollowTheServersPeriod) {
  Watcher watch(server.name());
  ASSERT_TRUE(watch.ok());
  choose_audio_system(*app, true);
  ASSERT_NE(app->engine.output_stream, nullptr);
  EXPECT_EQ(app->engine.output_buffer, 256u);

  ASSERT_TRUE(watch.set_buffer_size(512));
  ASSERT_TRUE(wait_for([&] { return app->engine.output_stream->host_period() == 512u; }));
  ASSERT_EQ(open_input_stream(app->engine, app->input_device, false), std::nullopt);
  EXPECT_EQ(app->engine.input_buffer, 512u);
  EXPECT_EQ(app->engine.output_buffer, 512u);
  EXPECT_EQ(app->shared().monitor_prefill.load(), monitor_prefill(512, JackServer::kRate, 512, JackServer::kRate));

  ASSERT_TRUE(watch.set_buffer_size(128));
  EXPECT_TRUE(wait_for([&] {
    follow_host_periods(app->engine);
    return app->engine.input_buffer == 128u && app->engine.output_buffer == 128u;
  }));
  EXPECT_EQ(app->shared().monitor_prefill.load(), monitor_prefill(128, JackServer::kRate, 128, JackServer::kRate));
  EXPECT_EQ(buffer_row_text(app->engine), "Managed by your audio interface");
}

}  // namespace
}  // namespace korvane
