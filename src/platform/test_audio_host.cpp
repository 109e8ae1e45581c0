/*
 * Simulates an audio host for tests, with devices and streams whose behaviour is scripted.
 * TestAudioHost keeps the device list and the default choices. Each TestDevice it creates shares
 * one TestHostState with it, and every stream build attempt is logged there before any refusal is
 * checked. A TestStream adds itself to the shared live list when it is constructed and removes
 * itself when destroyed, so the host can find streams the code under test still holds. Callbacks
 * run under run_lock_, either when a test calls run_output, run_input or raise_error, or on the
 * stream's own periodic thread.
 */
#include "platform/test_audio_host.h"

#include <algorithm>

namespace korvane {

namespace {

// A device built from a TestDeviceSpec. Its direction support, default configurations and build or
// play failures all come from that spec.
class TestDevice : public AudioDevice {
 public:
  TestDevice(std::shared_ptr<TestHostState> host, TestDeviceSpec spec) : host_(std::move(host)), spec_(std::move(spec)) {}

  std::optional<std::string> name() const override { return spec_.name; }

  bool supports(StreamDirection dir) const override { return entry(dir).has_value(); }

  // The scripted entry is returned as it stands, so an error result scripted for a direction comes
  // back as the error here.
  AudioResult<DeviceConfig> default_config(StreamDirection dir) const override {
    const auto& e = entry(dir);
    if (!e)
      return audio_error(AudioErrorKind::OperationNotSupported,
                         dir == StreamDirection::Input ? "Device does not support input"
                                                       : "Device does not support output");
    return *e;
  }

  AudioResult<AudioStreamPtr> build_output_stream(const StreamConfig& config, SampleFormat format, OutputCallback data,
                                                  StreamErrorCallback error) override {
    // Each refusal returns the error and creates no stream. A stream that is built carries the
    // spec's fail_play, which its play() will report.
    if (auto e = refusal(StreamDirection::Output, config)) return *e;
    return AudioStreamPtr(std::make_unique<TestStream>(host_, spec_.name.value_or(""), StreamDirection::Output,
                                                       config, format, std::move(data), InputCallback{},
                                                       std::move(error), spec_.fail_play));
  }

  AudioResult<AudioStreamPtr> build_input_stream(const StreamConfig& config, SampleFormat format, InputCallback data,
                                                 StreamErrorCallback error) override {
    if (auto e = refusal(StreamDirection::Input, config)) return *e;
    return AudioStreamPtr(std::make_unique<TestStream>(host_, spec_.name.value_or(""), StreamDirection::Input,
                                                       config, format, OutputCallback{}, std::move(data),
                                                       std::move(error), spec_.fail_play));
  }

 private:
  // Returns a reference into spec_, so whether the entry is present is the device's only test for
  // supporting a direction.
  const std::optional<AudioResult<DeviceConfig>>& entry(StreamDirection dir) const {
    return dir == StreamDirection::Input ? spec_.input : spec_.output;
  }

  // The layer's own refusals first, then the scripted ones.
  std::optional<AudioError> refusal(StreamDirection dir, const StreamConfig& config) {
    {
      // The build is logged before any check, so refused attempts also appear in builds().
      std::lock_guard g(host_->lock);
      host_->builds.emplace_back(spec_.name.value_or(""), config);
    }
    if (!supports(dir)) return audio_error(AudioErrorKind::OperationNotSupported, "Device does not support this direction");
    // The layer's own config check runs before the scripted failures, so a config it rejects never
    // reaches them.
    if (auto e = refuse_stream_config(config)) return e;
    if (spec_.fail_every_build) return spec_.fail_every_build;
    // fail_every_build is checked first and wins. This error applies only to requests that set
    // fixed_buffer.
    if (config.fixed_buffer && spec_.fail_fixed_buffer_build) return spec_.fail_fixed_buffer_build;
    return std::nullopt;
  }

  std::shared_ptr<TestHostState> host_;
  TestDeviceSpec spec_;
};

}  // namespace

TestStream::TestStream(std::shared_ptr<TestHostState> host, std::string device, StreamDirection dir,
                       StreamConfig config, SampleFormat format, OutputCallback out, InputCallback in,
                       StreamErrorCallback error, std::optional<AudioError> fail_play)
    : host_(std::move(host)),
      device_(std::move(device)),
      dir_(dir),
      config_(config),
      format_(format),
      out_(std::move(out)),
      in_(std::move(in)),
      error_(std::move(error)),
      fail_play_(std::move(fail_play)) {
  // Streams are appended in build order, which is what lets stream(dir) scan from the back to find
  // the newest.
  std::lock_guard g(host_->lock);
  host_->live.push_back(this);
}

TestStream::~TestStream() {
  // A held close blocks here before the thread is stopped, so the periodic callbacks keep running
  // while the close is held.
  if (close_held.valid()) close_held.wait();
  {
    std::lock_guard g(stop_lock_);
    // Setting stop_ under stop_lock_ and then notifying wakes the thread's wait_until at once,
    // instead of after the rest of its period.
    stop_ = true;
  }
  stop_cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard g(host_->lock);
    std::erase(host_->live, this);
  }
  // Wait for an on-demand callback that another thread may be running.
  std::lock_guard g(run_lock_);
}

AudioResult<AudioOk> TestStream::play() {
  // A scripted failure leaves playing_ false, so the periodic thread never calls the callbacks.
  if (fail_play_) return *fail_play_;
  playing_ = true;
  return AudioOk{};
}

std::vector<std::byte> TestStream::run_output(size_t samples, OutputTiming timing) {
  // The buffer is sized as samples times the format's byte width; for example, 4 samples of a
  // 2-byte format give 8 bytes.
  std::vector<std::byte> buf(samples * sample_format_bytes(format_), std::byte{0xA5});
  std::lock_guard g(run_lock_);
  if (out_) out_(buf.data(), samples, timing);
  return buf;
}

void TestStream::run_input(const void* data, size_t samples, InputTiming timing) {
  std::lock_guard g(run_lock_);
  if (in_) in_(data, samples, timing);
}

void TestStream::raise_error(AudioError error) {
  std::lock_guard g(run_lock_);
  if (error_) error_(std::move(error));
}

void TestStream::run_on_thread(size_t frames, std::chrono::nanoseconds period, std::chrono::nanoseconds latency) {
  thread_ = std::thread([this, frames, period, latency] {
    // A channel count of 0 is treated as 1. For example, 256 frames at 2 channels give 512
    // samples. The buffer is reused on every tick, so output callbacks get the bytes left by the
    // previous call.
    const size_t samples = frames * std::max<size_t>(config_.channels, 1);
    std::vector<std::byte> buf(samples * sample_format_bytes(format_));
    // Deadlines advance by period from a fixed start, so time spent in the callback does not shift
    // the schedule. After an overrun, the wait returns at once.
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lk(stop_lock_);
    while (!stop_) {
      // stop_lock_ is released during the callback, so the destructor can set stop_ while a
      // callback is running.
      lk.unlock();
      {
        std::lock_guard g(run_lock_);
        const uint64_t now = audio_clock_now_ns();
        if (playing_ && dir_ == StreamDirection::Output && out_) {
          out_(buf.data(), samples, OutputTiming{now, now + static_cast<uint64_t>(latency.count())});
        } else if (playing_ && dir_ == StreamDirection::Input && in_) {
          std::fill(buf.begin(), buf.end(), std::byte{0});
          // The capture instant is now minus latency, clamped at 0 so the unsigned value cannot
          // wrap. For example, now=1000 with latency 5000 gives 0.
          in_(buf.data(), samples, InputTiming{now, now - std::min<uint64_t>(now, latency.count())});
        }
      }
      next += period;
      lk.lock();
      stop_cv_.wait_until(lk, next, [this] { return stop_; });
    }
  });
}

TestAudioHost::TestAudioHost(std::string name, bool coalesce_errors)
    : name_(std::move(name)), coalesce_(coalesce_errors), state_(std::make_shared<TestHostState>()) {}

AudioResult<std::vector<AudioDevicePtr>> TestAudioHost::devices() {
  // A scripted listing failure takes precedence over any devices added.
  if (list_failure_) return *list_failure_;
  return devices_;
}

// With no name chosen, the result is the first device in add order that takes the direction. With
// a name chosen, it is the first such device whose name matches. A device whose name reads as none
// never matches a chosen name.
AudioDevicePtr TestAudioHost::default_device(StreamDirection dir) {
  const DefaultChoice& c = dir == StreamDirection::Input ? default_in_ : default_out_;
  if (c.none) return nullptr;
  for (auto& d : devices_) {
    if (!d->supports(dir)) continue;
    if (!c.name || d->name() == c.name) return d;
  }
  return nullptr;
}

AudioDevicePtr TestAudioHost::add_device(TestDeviceSpec spec) {
  // The device gets the host's shared state, so its builds and streams show up in builds() and
  // live_streams().
  auto d = std::make_shared<TestDevice>(state_, std::move(spec));
  devices_.push_back(d);
  return d;
}

// Passing no name returns the direction to the first-supporting-device rule.
void TestAudioHost::set_default(StreamDirection dir, std::optional<std::string> name) {
  (dir == StreamDirection::Input ? default_in_ : default_out_) = DefaultChoice{false, std::move(name)};
}

void TestAudioHost::set_no_default(StreamDirection dir) {
  (dir == StreamDirection::Input ? default_in_ : default_out_) = DefaultChoice{true, std::nullopt};
}

std::vector<TestStream*> TestAudioHost::live_streams() const {
  std::lock_guard g(state_->lock);
  return state_->live;
}

// The scan runs from newest to oldest, so it returns the most recently built live stream of that
// direction.
TestStream* TestAudioHost::stream(StreamDirection dir) const {
  std::lock_guard g(state_->lock);
  for (auto it = state_->live.rbegin(); it != state_->live.rend(); ++it)
    if ((*it)->direction() == dir) return *it;
  return nullptr;
}

// Returns a copy taken under the lock, so the result stays stable while other threads build
// streams.
std::vector<std::pair<std::string, StreamConfig>> TestAudioHost::builds() const {
  std::lock_guard g(state_->lock);
  return state_->builds;
}

void TestAudioHost::clear_builds() {
  std::lock_guard g(state_->lock);
  state_->builds.clear();
}

}  // namespace korvane
