#pragma once
// The window's audio engine record: its two streams, the device choices and
// names behind them, the channel selection, the rates and buffer sizes last
// opened, the output's error text, the recorded-block channel and the
// window's reference to the state it shares with the audio callbacks.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_shared.h"
#include "engine/output_stream.h"
#include "engine/recorded_blocks.h"
#include "engine/stream_gate.h"
#include "platform/audio_host.h"

namespace korvane {

struct OutputDeviceChoice {
  enum class Kind : uint8_t { SystemDefault, NoOutput, Device };
  Kind kind = Kind::SystemDefault;
  std::string name;  // for Device

  static OutputDeviceChoice system_default() { return {Kind::SystemDefault, {}}; }
  static OutputDeviceChoice no_output() { return {Kind::NoOutput, {}}; }
  static OutputDeviceChoice device(std::string n) { return {Kind::Device, std::move(n)}; }
  bool operator==(const OutputDeviceChoice&) const = default;
};

struct AudioEngine {
  AudioEngine() {
    // Only a recording sends blocks, and it sizes the channel for its input
    // when it opens it: until then the channel holds nothing, and a new
    // window does not fault in megabytes it may never use.
    auto channel = std::make_shared<RecordedBlockChannel>(0, 0);
    block_receiver.channel = channel;
    block_sender.channel = std::move(channel);
  }
  // Lets the streams go without waiting on their server for long.
  ~AudioEngine();
  AudioEngine(AudioEngine&&) = default;
  AudioEngine& operator=(AudioEngine&&) = delete;

  RecordedBlockReceiver block_receiver;
  RecordedBlockSender block_sender;
  AudioStreamPtr output_stream;
  AudioStreamPtr input_stream;
  // The gates of the two streams' callbacks (shut when a stream is let go).
  StreamGatePtr output_gate;
  StreamGatePtr input_gate;
  std::vector<std::pair<std::string, AudioDevicePtr>> asio_devices;
  std::string output_device_name;
  std::optional<std::string> input_device;
  std::optional<std::string> asio_driver;
  std::optional<std::string> output_error;
  std::optional<std::string> output_device;
  // The connections the user gave each stream's ports (JACK), taken as the
  // stream is let go: a stream built again on that device takes them back.
  // Forgotten when the user picks other input channels or another system.
  std::optional<StreamWiring> input_wiring;
  std::optional<StreamWiring> output_wiring;
  std::shared_ptr<EngineShared> shared = make_engine_shared();
  OutputRoute output_route = std::make_shared<std::atomic<uint64_t>>(1);
  uint64_t input_channels_used = 2;
  uint64_t output_channels = 2;
  uint64_t input_device_channels = 2;
  uint64_t input_first_channel = 0;
  uint64_t input_channel_count = 2;
  uint32_t input_rate = 44100;
  uint32_t input_buffer = 0;
  uint32_t output_buffer = 0;
  uint32_t output_rate = 48000;
  uint32_t requested_buffer = 128;
  bool output_buffer_fixed = false;
  bool input_buffer_fixed = false;
  bool capture = false;
  bool output_off = false;
  // The output's server went away; the output is opened again when it answers.
  bool output_lost = false;
  // The input's server went away while it captured: it is opened again,
  // capturing, when the server answers (reopen_lost_input).
  bool input_lost = false;
  // When the input stream now open was started (audio clock, ns): its first
  // buffer is waited for from then.
  uint64_t input_opened_ns = 0;
  // A lost input being let go off the window's thread: set once it is gone.
  std::shared_ptr<const std::atomic<bool>> input_closing;
  // Until when Stop waits for the frames before its key (stop_input_at).
  uint64_t stop_wait_until_ns = 0;
};

// The engine's current output choice.
inline OutputDeviceChoice current_output_choice(const AudioEngine& e) {
  if (e.output_off) return OutputDeviceChoice::no_output();
  if (e.output_device) return OutputDeviceChoice::device(*e.output_device);
  return OutputDeviceChoice::system_default();
}

}  // namespace korvane
