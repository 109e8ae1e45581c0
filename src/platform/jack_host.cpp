#include "platform/jack_host.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace korvane {

namespace {

// Room for the callback's interleaved buffer. A server period past it is not
// passed on: the input says that many frames were lost, the output is silent.
constexpr size_t kScratchFrames = 8192;

// The server's period as the device and its streams last heard it. The
// server may change it at any time (jack_set_buffer_size from any client);
// every stream's buffer-size callback keeps it current.
using SharedPeriod = std::shared_ptr<std::atomic<uint32_t>>;

struct JackClient {
  jack_client_t* client = nullptr;
  ~JackClient() {
    if (client) jack_client_close(client);
  }
};

AudioResult<jack_client_t*> open_client(const std::string& server, const char* name) {
  jack_status_t status{};
  jack_client_t* c = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                      server.c_str());
  if (!c) {
    if (status & JackServerFailed)
      return audio_error(AudioErrorKind::HostNotAvailable, "The JACK server \"" + server + "\" is not running");
    return AudioError{AudioErrorKind::BackendError, std::nullopt};
  }
  return c;
}

// Physical ports that take our output (dir Output) or feed our input.
std::vector<std::string> physical_ports(jack_client_t* c, StreamDirection dir) {
  std::vector<std::string> out;
  const unsigned long flags = JackPortIsPhysical | (dir == StreamDirection::Output ? JackPortIsInput : JackPortIsOutput);
  if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)) {
    for (const char** p = ports; *p; ++p) out.emplace_back(*p);
    jack_free(ports);
  }
  return out;
}

class JackStream : public AudioStream {
 public:
  JackStream(StreamDirection dir, uint16_t channels, uint32_t rate, size_t scratch_frames, SharedPeriod device_period,
             OutputCallback out, InputCallback in, StreamErrorCallback error)
      : dir_(dir),
        channels_(channels),
        rate_(rate),
        scratch_frames_(scratch_frames),
        device_period_(std::move(device_period)),
        out_(std::move(out)),
        in_(std::move(in)),
        error_(std::move(error)) {
    scratch_.assign(scratch_frames_ * channels_, 0.0f);
  }

  ~JackStream() override {
    // Deactivating returns once the process callback is done for good;
    // closing ends the notification thread that reports errors.
    if (client_.client && active_) jack_deactivate(client_.client);
    if (client_.client) jack_client_close(client_.client);
    client_.client = nullptr;
  }

  std::optional<AudioError> open(const std::string& server) {
    auto c = open_client(server, dir_ == StreamDirection::Output ? "korvane-out" : "korvane-in");
    if (!c) return c.error();
    client_.client = c.value();
    jack_client_t* cl = client_.client;
    if (jack_get_sample_rate(cl) != rate_)
      return AudioError{AudioErrorKind::ConfigNotSupported, std::nullopt};
    for (uint16_t i = 0; i < channels_; ++i) {
      const std::string name = (dir_ == StreamDirection::Output ? "out_" : "in_") + std::to_string(i + 1);
      jack_port_t* p = jack_port_register(cl, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                          dir_ == StreamDirection::Output ? JackPortIsOutput : JackPortIsInput, 0);
      if (!p) return audio_error(AudioErrorKind::ResourceLimit, "JACK refused to register port " + name);
      ports_.push_back(p);
    }
    buffers_.assign(channels_, nullptr);
    note_period(jack_get_buffer_size(cl));
    jack_set_process_callback(cl, &JackStream::process, this);
    jack_set_buffer_size_callback(cl, &JackStream::buffer_size, this);
    jack_set_latency_callback(cl, &JackStream::latency, this);
    jack_set_xrun_callback(cl, &JackStream::xrun, this);
    jack_on_info_shutdown(cl, &JackStream::shutdown, this);
    return std::nullopt;
  }

  AudioResult<AudioOk> play() override {
    if (active_) return AudioOk{};
    if (jack_activate(client_.client) != 0)
      return audio_error(AudioErrorKind::BackendError, "The JACK client could not be activated");
    active_ = true;
    const auto physical = physical_ports(client_.client, dir_);
    for (size_t i = 0; i < ports_.size() && i < physical.size(); ++i) {
      const char* ours = jack_port_name(ports_[i]);
      if (dir_ == StreamDirection::Output)
        jack_connect(client_.client, ours, physical[i].c_str());
      else
        jack_connect(client_.client, physical[i].c_str(), ours);
    }
    return AudioOk{};
  }

  std::optional<uint32_t> host_period() const override { return period_.load(std::memory_order_relaxed); }
  bool failed() const override { return failed_.load(std::memory_order_acquire); }

 private:
  void note_period(jack_nframes_t frames) {
    period_.store(frames, std::memory_order_relaxed);
    device_period_->store(frames, std::memory_order_relaxed);
  }

  static int buffer_size(jack_nframes_t frames, void* arg) {
    static_cast<JackStream*>(arg)->note_period(frames);
    return 0;
  }

  void report(AudioError e) {
    if (error_) error_(std::move(e));
  }

  static int process(jack_nframes_t frames, void* arg) {
    auto* s = static_cast<JackStream*>(arg);
    const uint64_t now = audio_clock_now_ns();
    // The cycle's start on our clock, from JACK's own clock.
    uint64_t cycle_ns = now;
    jack_nframes_t cur_frames;
    jack_time_t cur_us, next_us;
    float period_us;
    if (jack_get_cycle_times(s->client_.client, &cur_frames, &cur_us, &next_us, &period_us) == 0) {
      const jack_time_t jack_now = jack_get_time();
      const uint64_t since = jack_now > cur_us ? (jack_now - cur_us) * 1000 : 0;
      cycle_ns = now - std::min(now, since);
    }
    const uint64_t latency_ns = uint64_t{s->latency_frames_.load(std::memory_order_relaxed)} * 1000000000ull / s->rate_;
    const size_t ch = s->channels_;
    for (size_t c = 0; c < ch; ++c)
      s->buffers_[c] = static_cast<float*>(jack_port_get_buffer(s->ports_[c], frames));
    const uint64_t capture_ns = cycle_ns - std::min(cycle_ns, latency_ns);
    if (frames > s->scratch_frames_) {
      if (s->dir_ == StreamDirection::Output)
        for (size_t c = 0; c < ch; ++c) std::memset(s->buffers_[c], 0, frames * sizeof(float));
      else
        s->in_(nullptr, 0, InputTiming{now, capture_ns, frames});
      return 0;
    }
    float* scratch = s->scratch_.data();
    if (s->dir_ == StreamDirection::Output) {
      s->out_(scratch, frames * ch, OutputTiming{now, cycle_ns + latency_ns});
      for (size_t c = 0; c < ch; ++c)
        for (size_t k = 0; k < frames; ++k) s->buffers_[c][k] = scratch[k * ch + c];
    } else {
      for (size_t c = 0; c < ch; ++c)
        for (size_t k = 0; k < frames; ++k) scratch[k * ch + c] = s->buffers_[c][k];
      s->in_(scratch, frames * ch, InputTiming{now, capture_ns});
    }
    return 0;
  }

  // JACK tells us the latency of our ports whenever connections change;
  // the smallest is the path the sound takes soonest.
  static void latency(jack_latency_callback_mode_t mode, void* arg) {
    auto* s = static_cast<JackStream*>(arg);
    const bool ours = (mode == JackPlaybackLatency) == (s->dir_ == StreamDirection::Output);
    if (!ours || s->ports_.empty()) return;
    jack_latency_range_t range{0, 0};
    jack_port_get_latency_range(s->ports_[0], mode, &range);
    s->latency_frames_.store(range.min, std::memory_order_relaxed);
  }

  static int xrun(void* arg) {
    static_cast<JackStream*>(arg)->report(AudioError{AudioErrorKind::BufferXrun, std::nullopt});
    return 0;
  }

  static void shutdown(jack_status_t, const char* reason, void* arg) {
    auto* s = static_cast<JackStream*>(arg);
    s->failed_.store(true, std::memory_order_release);
    s->report(reason && *reason ? audio_error(AudioErrorKind::DeviceNotAvailable, reason)
                                : AudioError{AudioErrorKind::DeviceNotAvailable, std::nullopt});
  }

  JackClient client_;
  StreamDirection dir_;
  uint16_t channels_;
  uint32_t rate_;
  size_t scratch_frames_;
  SharedPeriod device_period_;
  std::atomic<uint32_t> period_{0};
  OutputCallback out_;
  InputCallback in_;
  StreamErrorCallback error_;
  std::vector<jack_port_t*> ports_;
  std::vector<float*> buffers_;
  std::vector<float> scratch_;
  std::atomic<uint32_t> latency_frames_{0};
  std::atomic<bool> failed_{false};
  bool active_ = false;
};

class JackDevice : public AudioDevice {
 public:
  JackDevice(std::string server, uint32_t rate, uint32_t period, size_t capture, size_t playback, size_t scratch_frames)
      : server_(std::move(server)),
        rate_(rate),
        scratch_frames_(scratch_frames),
        period_(std::make_shared<std::atomic<uint32_t>>(period)),
        capture_(capture),
        playback_(playback) {}

  std::optional<std::string> name() const override { return server_; }
  // A server is one driver for both directions; its channels tell the rest.
  bool supports(StreamDirection) const override { return true; }

  AudioResult<DeviceConfig> default_config(StreamDirection dir) const override {
    const size_t n = dir == StreamDirection::Input ? capture_ : playback_;
    if (n == 0) return audio_error(AudioErrorKind::OperationNotSupported, "Device reports no channels for this direction");
    // The server's period is the one size a stream can have: the engine
    // records it and sizes the monitor prefill from it.
    const uint32_t period = period_->load(std::memory_order_relaxed);
    return DeviceConfig{static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)), rate_, BufferRange{period, period},
                        SampleFormat::F32};
  }

  AudioResult<AudioStreamPtr> build_output_stream(const StreamConfig& config, SampleFormat format, OutputCallback data,
                                                  StreamErrorCallback error) override {
    return build(StreamDirection::Output, config, format, std::move(data), {}, std::move(error));
  }

  AudioResult<AudioStreamPtr> build_input_stream(const StreamConfig& config, SampleFormat format, InputCallback data,
                                                 StreamErrorCallback error) override {
    return build(StreamDirection::Input, config, format, {}, std::move(data), std::move(error));
  }

 private:
  AudioResult<AudioStreamPtr> build(StreamDirection dir, const StreamConfig& config, SampleFormat format,
                                    OutputCallback out, InputCallback in, StreamErrorCallback error) {
    if (auto e = refuse_stream_config(config)) return *e;
    // JACK fixes the buffer size; only its own size can be asked for.
    if (format != SampleFormat::F32 ||
        (config.fixed_buffer && *config.fixed_buffer != period_->load(std::memory_order_relaxed)))
      return AudioError{AudioErrorKind::ConfigNotSupported, std::nullopt};
    auto s = std::make_unique<JackStream>(dir, config.channels, config.rate, scratch_frames_, period_, std::move(out),
                                          std::move(in), std::move(error));
    if (auto e = s->open(server_)) return *e;
    return AudioStreamPtr(std::move(s));
  }

  std::string server_;
  uint32_t rate_;
  size_t scratch_frames_;
  SharedPeriod period_;
  size_t capture_;
  size_t playback_;
};

class JackHost : public AudioHost {
 public:
  explicit JackHost(size_t scratch_frames) : scratch_frames_(scratch_frames) {}
  std::string name() const override { return "JACK"; }
  bool coalesces_stream_errors() const override { return true; }

  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    std::vector<AudioDevicePtr> out;
    if (auto d = probe()) out.push_back(d);
    return out;
  }

  AudioDevicePtr default_device(StreamDirection) override { return probe(); }

 private:
  // A server that does not run is a driver that is not installed.
  AudioDevicePtr probe() const {
    const std::string server = jack_server_name();
    auto c = open_client(server, "korvane-probe");
    if (!c) return nullptr;
    JackClient client{c.value()};
    return std::make_shared<JackDevice>(server, jack_get_sample_rate(client.client), jack_get_buffer_size(client.client),
                                        physical_ports(client.client, StreamDirection::Input).size(),
                                        physical_ports(client.client, StreamDirection::Output).size(),
                                        scratch_frames_);
  }

  size_t scratch_frames_;
};

}  // namespace

std::string jack_server_name() {
  const char* s = std::getenv("JACK_DEFAULT_SERVER");
  return s && *s ? s : "default";
}

AudioHostPtr make_jack_audio_host() { return make_jack_audio_host_with_scratch(kScratchFrames); }

AudioHostPtr make_jack_audio_host_with_scratch(size_t frames) {
  return std::make_shared<JackHost>(std::max<size_t>(frames, 1));
}

}  // namespace korvane
