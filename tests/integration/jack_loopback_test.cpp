// A real JACK server (the dummy backend, under a name of its own): our
// output wired to our input must bring a played document back in the
// recording at the offset the playback and capture stamps predict.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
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

TEST(JackLoopback, PlayedSignalComesBackWhereTheStampsSayWithinOneBuffer) {
  JackServer server("korvane-test-" + std::to_string(getpid()));
  if (!server.wait_ready()) GTEST_SKIP() << "jackd could not start a dummy server here; the JACK loopback is not tested";
  setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
  install_audio_hosts([] { return AudioHostPtr(); }, make_jack_audio_host);

  {
    AudioEngine engine;
    EngineShared& sh = *engine.shared;
    set_audio_system(engine, true);
    ASSERT_EQ(engine.asio_driver, server.name());
    ASSERT_FALSE(engine.output_error) << *engine.output_error;
    ASSERT_NE(engine.output_stream, nullptr);
    EXPECT_EQ(engine.output_rate, kRate);
    ASSERT_EQ(open_input_stream(engine, std::nullopt, true), std::nullopt);
    ASSERT_TRUE(wire_loopback(server.name()));

    // A document that is silent but for one full-scale frame 0.25 s in.
    constexpr uint64_t kImpulse = kRate / 4;
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = kRate;
    doc->channels.assign(2, std::vector<float>(kRate, 0.0f));
    doc->channels[0][kImpulse] = doc->channels[1][kImpulse] = 1.0f;
    publish_document_to_engine(sh, doc);
    sh.tape_ramp = false;
    sh.position = 0.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the latencies settle
    sh.playing = true;

    std::vector<float> recorded;  // channel 0 of every block
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
      while (auto block = engine.block_receiver.try_recv())
        for (size_t i = 0; i < block->size(); i += engine.input_channels_used) recorded.push_back((*block)[i]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sh.playing = false;
    close_input_stream(engine);
    engine.output_stream.reset();

    ASSERT_GT(sh.play_start_count.load(), 0u);
    ASSERT_GT(sh.capture_at.load(), 0.0);
    const double predicted = (sh.play_heard_at.load() + double(kImpulse) / kRate - sh.capture_at.load()) * kRate;
    size_t found = recorded.size();
    for (size_t i = 0; i < recorded.size(); ++i)
      if (std::fabs(recorded[i]) > 0.5f) {
        found = i;
        break;
      }
    ASSERT_LT(found, recorded.size()) << "the impulse never came back (" << recorded.size() << " frames recorded)";
    EXPECT_NEAR(double(found), predicted, kPeriod) << "found at " << found << ", stamps predict " << predicted;
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
}

}  // namespace
}  // namespace korvane
