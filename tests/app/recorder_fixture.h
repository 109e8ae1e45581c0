#pragma once
// A window whose input is a scripted device: the test feeds input buffers
// through the real input callback and runs the recorder on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "app/record/recorder.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/test_audio_host.h"
#include "window_fixture.h"

namespace korvane {

struct RecorderTest : WindowTest {
  std::shared_ptr<TestAudioHost> host = std::make_shared<TestAudioHost>("System");

  RecorderTest() {
    install_audio_hosts([h = host] { return h; }, [] { return AudioHostPtr(); });
  }
  ~RecorderTest() override { install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); }); }

  // The input device the window records from.
  void input(uint16_t channels, uint32_t rate) {
    host->add_device({.name = "Mic", .input = test_config(channels, rate, SampleFormat::F32)});
  }

  TestStream* in_stream() const { return host->stream(StreamDirection::Input); }

  // One input buffer, interleaved over the device's channels.
  void feed(const std::vector<float>& samples) {
    ASSERT_NE(in_stream(), nullptr);
    in_stream()->run_input_from(samples);
  }
  // `frames` frames of `value` on every one of `channels` channels.
  void feed_level(size_t frames, float value, size_t channels = 1) { feed(std::vector<float>(frames * channels, value)); }
  // `seconds` of `value` at `rate` in blocks of `block` frames.
  void feed_seconds(double seconds, float value, uint32_t rate, size_t block = 480, size_t channels = 1) {
    const auto total = static_cast<size_t>(std::llround(seconds * rate));
    for (size_t done = 0; done < total; done += block) feed_level(std::min(block, total - done), value, channels);
  }

  // Input lost on the way: `frames` frames the host says it lost (an empty
  // buffer that carries them), or a block of that many frames the block
  // channel had to drop.
  void host_lost(size_t frames) {
    ASSERT_NE(in_stream(), nullptr);
    in_stream()->run_input(nullptr, 0, InputTiming{0, 0, frames});
  }
  // A block of `frames` that found no room in the channel.
  void channel_dropped(size_t frames) {
    app.engine.block_sender.channel->note_dropped(frames * app.engine.input_channels_used);
  }

  // A stalled input is let go on a thread of its own: waits (bounded) until
  // it is gone.
  void wait_until_lost_input_closed() const {
    for (int i = 0; i < 1000 && !lost_input_closed(app.engine); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(lost_input_closed(app.engine));
  }

  std::string error_text() const {
    if (!app.dialog) return {};
    auto* e = std::get_if<Dialog::Error>(&app.dialog->kind);
    return e ? e->message : std::string();
  }
};

}  // namespace korvane
