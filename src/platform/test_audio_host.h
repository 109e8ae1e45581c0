#pragma once
// A scripted audio host for tests: devices with chosen names, configurations
// and failures; streams whose callbacks run on demand (run_output, run_input)
// or on a thread of their own (run_on_thread). Every build is logged.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "platform/audio_host.h"

namespace korvane {

struct TestDeviceSpec {
  std::optional<std::string> name = std::nullopt;  // none: the name cannot be read
  // none: the device does not take that direction; an error: reading fails.
  std::optional<AudioResult<DeviceConfig>> input = std::nullopt;
  std::optional<AudioResult<DeviceConfig>> output = std::nullopt;
  std::optional<AudioError> fail_every_build = std::nullopt;
  std::optional<AudioError> fail_fixed_buffer_build = std::nullopt;  // builds asking a fixed size fail
  std::optional<AudioError> fail_play = std::nullopt;
};

class TestAudioHost;
struct TestHostState;

class TestStream : public AudioStream {
 public:
  TestStream(std::shared_ptr<TestHostState> host, std::string device, StreamDirection dir, StreamConfig config,
             SampleFormat format, OutputCallback out, InputCallback in, StreamErrorCallback error,
             std::optional<AudioError> fail_play);
  ~TestStream() override;

  AudioResult<AudioOk> play() override;

  const std::string& device() const { return device_; }
  StreamDirection direction() const { return dir_; }
  const StreamConfig& config() const { return config_; }
  SampleFormat format() const { return format_; }
  bool playing() const { return playing_; }

  // One output callback over a buffer of `samples` samples (all channels);
  // the buffer starts out filled with 0xA5 bytes so that unwritten samples
  // show. Returns the bytes the callback left.
  std::vector<std::byte> run_output(size_t samples, OutputTiming timing = {});
  template <class T>
  std::vector<T> run_output_as(size_t samples, OutputTiming timing = {}) {
    auto bytes = run_output(samples, timing);
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
  }
  void run_input(const void* data, size_t samples, InputTiming timing = {});
  template <class T>
  void run_input_from(const std::vector<T>& samples, InputTiming timing = {}) {
    run_input(samples.data(), samples.size(), timing);
  }
  void raise_error(AudioError error);
  // The host ends the stream, as when its server goes away.
  void fail() { failed_.store(true); }
  bool failed() const override { return failed_.load(); }
  // Scripted as JACK's streams are: a stall is not the stream's end.
  bool returns_after_stall_ = false;
  bool returns_after_stall() const override { return returns_after_stall_; }
  // Ports the user wires, as under JACK: what the stream reports, and what
  // the engine asked it to restore.
  std::optional<StreamWiring> wiring_now;
  std::optional<StreamWiring> kept_wiring;
  std::optional<StreamWiring> wiring() const override { return wiring_now; }
  void keep_wiring(StreamWiring wiring) override { kept_wiring = std::move(wiring); }

  // Set: letting the stream go waits for it, as a stream whose server
  // stopped is held until the server moves again.
  std::shared_future<void> close_held;

  // Runs the callback every `period` with buffers of `frames` frames until
  // the stream is dropped. Output latency is added to the callback instant
  // for the playback instant; input buffers are zero bytes.
  void run_on_thread(size_t frames, std::chrono::nanoseconds period, std::chrono::nanoseconds latency = {});

 private:
  std::shared_ptr<TestHostState> host_;
  std::string device_;
  StreamDirection dir_;
  StreamConfig config_;
  SampleFormat format_;
  OutputCallback out_;
  InputCallback in_;
  StreamErrorCallback error_;
  std::optional<AudioError> fail_play_;
  std::atomic<bool> playing_{false};
  std::atomic<bool> failed_{false};
  std::mutex run_lock_;  // held while a callback runs, so the destructor waits for it
  std::thread thread_;
  std::mutex stop_lock_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
};

// Shared between the host, its devices and their streams.
struct TestHostState {
  std::mutex lock;
  std::vector<TestStream*> live;
  std::vector<std::pair<std::string, StreamConfig>> builds;  // (device name, request), every attempt
};

class TestAudioHost : public AudioHost {
 public:
  explicit TestAudioHost(std::string name = "Test host", bool coalesce_errors = false);

  std::string name() const override { return name_; }
  AudioResult<std::vector<AudioDevicePtr>> devices() override;
  AudioDevicePtr default_device(StreamDirection dir) override;
  bool coalesces_stream_errors() const override { return coalesce_; }

  AudioDevicePtr add_device(TestDeviceSpec spec);
  // The default of a direction: a device by name, or none at all. Without a
  // choice it is the first device that takes the direction.
  void set_default(StreamDirection dir, std::optional<std::string> name);
  void set_no_default(StreamDirection dir);
  void fail_listing(std::optional<AudioError> error) { list_failure_ = std::move(error); }

  // Live streams, oldest first; the newest of a direction or none.
  std::vector<TestStream*> live_streams() const;
  TestStream* stream(StreamDirection dir) const;
  std::vector<std::pair<std::string, StreamConfig>> builds() const;
  void clear_builds();

 private:
  std::string name_;
  bool coalesce_;
  std::shared_ptr<TestHostState> state_;
  std::vector<AudioDevicePtr> devices_;
  std::optional<AudioError> list_failure_;
  struct DefaultChoice {
    bool none = false;
    std::optional<std::string> name;
  };
  DefaultChoice default_in_, default_out_;
};

// Scripted configuration helper.
inline DeviceConfig test_config(uint16_t channels, uint32_t rate, SampleFormat format,
                                std::optional<BufferRange> range = BufferRange{64, 2048}) {
  return DeviceConfig{channels, rate, range, format};
}

}  // namespace korvane
