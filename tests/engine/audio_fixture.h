/*
 * Installs two TestAudioHost instances as the engine's system and pro hosts for the life of each
 * test, and offers device specs and accessors for the streams the system host holds. Output
 * devices default to 48 kHz and inputs to 44.1 kHz, both with a 64 to 2048 frame buffer range, so
 * the rate and buffer results in tests can be worked out from these values.
 */
#pragma once
// An engine on scripted hosts: "System" in the system host's place and a
// coalescing "JACK" in the pro host's.
#include <gtest/gtest.h>

#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/test_audio_host.h"

namespace korvane {

struct AudioFixture : ::testing::Test {
  std::shared_ptr<TestAudioHost> sys = std::make_shared<TestAudioHost>("System");
  std::shared_ptr<TestAudioHost> pro = std::make_shared<TestAudioHost>("JACK", true);

  AudioFixture() {
    install_audio_hosts([h = sys] { return h; }, [h = pro] { return h; });
  }
  ~AudioFixture() override {
    // Factories that return empty host pointers detach the hosts, so no later test sees this
    // fixture's devices.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }

  static TestDeviceSpec out_device(std::string name, uint16_t channels, SampleFormat f,
                                   std::optional<BufferRange> range = BufferRange{64, 2048}) {
    return {.name = std::move(name), .output = test_config(channels, 48000, f, range)};
  }
  static TestDeviceSpec in_device(std::string name, uint16_t channels, SampleFormat f,
                                  std::optional<BufferRange> range = BufferRange{64, 2048}) {
    return {.name = std::move(name), .input = test_config(channels, 44100, f, range)};
  }
  // Only the system host's streams are returned here; tests reach the pro host through pro.
  TestStream* out_stream() const { return sys->stream(StreamDirection::Output); }
  TestStream* in_stream() const { return sys->stream(StreamDirection::Input); }
};

}  // namespace korvane
