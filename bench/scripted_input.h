#pragma once
// A scripted stereo input device for the recording benchmarks, installed
// once per program: blocks are sent through the engine's block channel as
// the input callback would.
#include <memory>

#include "engine/audio_system.h"
#include "platform/test_audio_host.h"

namespace korvane::bench {

inline void install_stereo_input(uint32_t rate) {
  static const bool done = [rate] {
    auto host = std::make_shared<TestAudioHost>("System");
    host->add_device({.name = "Mic", .input = test_config(2, rate, SampleFormat::F32)});
    install_audio_hosts([host] { return host; }, [] { return AudioHostPtr(); });
    return true;
  }();
  (void)done;
}

}  // namespace korvane::bench
