#include "platform/jack_host.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/jack_client.h"
#include "platform/jack_cycles.h"
#include "platform/jack_worker.h"

namespace korvane {

namespace {

// Room for the callback's interleaved buffer. A server period past it is not
// passed on: the input says that many frames were lost, the output is silent.
constexpr size_t kScratchFrames = 8192;

// The server's period as the device and its streams last heard it. The
// server may change it at any time (jack_set_buffer_size from any client);
// every stream's buffer-size callback keeps it current.
using SharedPeriod = std::shared_ptr<std::atomic<uint32_t>>;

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

// What a stream's callbacks work on. libjack is handed its address, so it
// lives as long as the client's lease wants it to (jack_client.h).
struct JackStreamCore {
  StreamDirection dir = StreamDirection::Output;
  uint16_t channels = 0;
  uint32_t rate = 0;
  size_t scratch_frames = 0;
  SharedPeriod device_period;
  std::atomic<uint32_t> period{0};
  OutputCallback out;
  InputCallback in;
  StreamErrorCallback error;
  std::string server;
  jack_client_t* client = nullptr;
  std::vector<jack_port_t*> ports;
  std::vector<float*> buffers;
  std::vector<float> scratch;
  std::atomic<uint32_t> latency_frames{0};
  std::atomic<bool> failed{false};
  // Set once the ports have been wired after activation. An input's cycles
  // before then hear none of what it is wired to: they are no input, and
  // the time until its first wired cycle is counted as for a stream that
  // has not begun.
  std::atomic<bool> wired{false};
  // The frames lost before each cycle, known some cycles late, and the
  // frames playback catches up (process thread only).
  JackCycleGaps gaps;
  JackCatchUp catch_up;
  uint64_t held_lost[kJackCyclesHeld] = {};
  // The ports' connections, kept by the notification thread.
  mutable std::mutex wiring_lock;
  StreamWiring wiring;

  // Reads the connections of our own ports again. Not once the server has
  // gone: it still sends the disconnections of a graph that is no more.
  void note_wiring() {
    if (failed.load(std::memory_order_acquire)) return;
    StreamWiring now{server, std::vector<std::vector<std::string>>(ports.size())};
    for (size_t i = 0; i < ports.size(); ++i)
      if (const char** other = jack_port_get_connections(ports[i])) {
        for (const char** k = other; *k; ++k) now.channels[i].emplace_back(*k);
        jack_free(other);
      }
    std::lock_guard g(wiring_lock);
    wiring = std::move(now);
  }

  void note_period(jack_nframes_t frames) {
    period.store(frames, std::memory_order_relaxed);
    device_period->store(frames, std::memory_order_relaxed);
  }
  void report(AudioError e) {
    if (error) error(std::move(e));
  }
};

int on_buffer_size(jack_nframes_t frames, void* arg) {
  static_cast<JackStreamCore*>(arg)->note_period(frames);
  return 0;
}

int on_process(jack_nframes_t frames, void* arg) {
  auto* s = static_cast<JackStreamCore*>(arg);
  if (s->dir == StreamDirection::Input && !s->wired.load(std::memory_order_acquire)) return 0;
  const uint64_t now = audio_clock_now_ns();
  // The cycle's start on our clock, from JACK's own clock.
  uint64_t cycle_ns = now;
  jack_nframes_t cur_frames;
  jack_time_t cur_us, next_us;
  float period_us;
  uint64_t skipped_before_held = 0, skipped = 0;
  if (jack_get_cycle_times(s->client, &cur_frames, &cur_us, &next_us, &period_us) == 0) {
    const jack_time_t jack_now = jack_get_time();
    const uint64_t since = jack_now > cur_us ? (jack_now - cur_us) * 1000 : 0;
    cycle_ns = now - std::min(now, since);
    const JackCycleReading reading{cur_frames, frames, now};
    if (s->dir == StreamDirection::Output)
      skipped = s->catch_up.next(reading, s->rate);
    else
      skipped_before_held = s->gaps.next(reading, s->rate);
  } else {
    s->gaps.forget();
    s->catch_up.forget();
  }
  if (s->dir == StreamDirection::Input) s->gaps.held_so_far(s->rate, s->held_lost);
  const uint64_t latency_ns = uint64_t{s->latency_frames.load(std::memory_order_relaxed)} * 1000000000ull / s->rate;
  const size_t ch = s->channels;
  for (size_t c = 0; c < ch; ++c) s->buffers[c] = static_cast<float*>(jack_port_get_buffer(s->ports[c], frames));
  const uint64_t capture_ns = cycle_ns - std::min(cycle_ns, latency_ns);
  if (frames > s->scratch_frames) {
    if (s->dir == StreamDirection::Output)
      for (size_t c = 0; c < ch; ++c) std::memset(s->buffers[c], 0, frames * sizeof(float));
    else
      s->in(nullptr, 0, InputTiming{now, capture_ns, frames, kJackCyclesHeld, skipped_before_held, s->held_lost});
    return 0;
  }
  float* scratch = s->scratch.data();
  if (s->dir == StreamDirection::Output) {
    s->out(scratch, frames * ch, OutputTiming{now, cycle_ns + latency_ns, skipped});
    for (size_t c = 0; c < ch; ++c)
      for (size_t k = 0; k < frames; ++k) s->buffers[c][k] = scratch[k * ch + c];
  } else {
    for (size_t c = 0; c < ch; ++c)
      for (size_t k = 0; k < frames; ++k) scratch[k * ch + c] = s->buffers[c][k];
    // Cycles the server ran without us are input lost before the buffer
    // held the longest, known now.
    s->in(scratch, frames * ch, InputTiming{now, capture_ns, 0, kJackCyclesHeld, skipped_before_held, s->held_lost});
  }
  return 0;
}

// JACK tells us the latency of our ports whenever connections change; the
// smallest is the path the sound takes soonest.
void on_latency(jack_latency_callback_mode_t mode, void* arg) {
  auto* s = static_cast<JackStreamCore*>(arg);
  const bool ours = (mode == JackPlaybackLatency) == (s->dir == StreamDirection::Output);
  if (!ours || s->ports.empty()) return;
  jack_latency_range_t range{0, 0};
  jack_port_get_latency_range(s->ports[0], mode, &range);
  s->latency_frames.store(range.min, std::memory_order_relaxed);
}

void on_port_connect(jack_port_id_t, jack_port_id_t, int, void* arg) { static_cast<JackStreamCore*>(arg)->note_wiring(); }

int on_xrun(void* arg) {
  static_cast<JackStreamCore*>(arg)->report(AudioError{AudioErrorKind::BufferXrun, std::nullopt});
  return 0;
}

// The stream's client and what it was told to do with its ports; calls to
// the server go through call_jack_server, holding the core.
struct JackStreamClient {
  JackClientLease lease;
  std::optional<StreamWiring> kept_wiring;
  bool active = false;
};

// One connection between our port i and another, in the direction sound
// goes; JACK refuses one whose other port is gone.
void connect_port(const JackStreamCore& s, jack_client_t* cl, size_t i, const std::string& other) {
  const char* ours = jack_port_name(s.ports[i]);
  if (s.dir == StreamDirection::Output)
    jack_connect(cl, ours, other.c_str());
  else
    jack_connect(cl, other.c_str(), ours);
}

// The connections the ports had before, those whose other end is there;
// without any, the server's own ports.
void wire_ports(const JackStreamCore& s, jack_client_t* cl, const std::optional<StreamWiring>& kept) {
  if (!kept) {
    const auto physical = physical_ports(cl, s.dir);
    for (size_t i = 0; i < s.ports.size() && i < physical.size(); ++i) connect_port(s, cl, i, physical[i]);
    return;
  }
  for (size_t i = 0; i < s.ports.size() && i < kept->channels.size(); ++i)
    for (const std::string& other : kept->channels[i]) connect_port(s, cl, i, other);
}

// Ports and callbacks, before the client is activated.
std::optional<AudioError> set_up_client(JackStreamCore& s, jack_client_t* cl) {
  s.client = cl;
  if (jack_get_sample_rate(cl) != s.rate) return AudioError{AudioErrorKind::ConfigNotSupported, std::nullopt};
  for (uint16_t i = 0; i < s.channels; ++i) {
    const std::string name = (s.dir == StreamDirection::Output ? "out_" : "in_") + std::to_string(i + 1);
    jack_port_t* p = jack_port_register(cl, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        s.dir == StreamDirection::Output ? JackPortIsOutput : JackPortIsInput, 0);
    if (!p) return audio_error(AudioErrorKind::ResourceLimit, "JACK refused to register port " + name);
    s.ports.push_back(p);
  }
  s.buffers.assign(s.channels, nullptr);
  s.note_period(jack_get_buffer_size(cl));
  jack_set_process_callback(cl, &on_process, &s);
  jack_set_buffer_size_callback(cl, &on_buffer_size, &s);
  jack_set_latency_callback(cl, &on_latency, &s);
  jack_set_xrun_callback(cl, &on_xrun, &s);
  jack_set_port_connect_callback(cl, &on_port_connect, &s);
  return std::nullopt;
}

AudioError not_answering(const std::string& server) {
  return audio_error(AudioErrorKind::HostNotAvailable, "The JACK server \"" + server + "\" is not answering");
}

class JackStream : public AudioStream {
 public:
  JackStream(StreamDirection dir, uint16_t channels, uint32_t rate, size_t scratch_frames, SharedPeriod device_period,
             OutputCallback out, InputCallback in, StreamErrorCallback error)
      : core_(std::make_shared<JackStreamCore>()), client_(std::make_shared<JackStreamClient>()) {
    JackStreamCore& s = *core_;
    s.dir = dir;
    s.channels = channels;
    s.rate = rate;
    s.scratch_frames = scratch_frames;
    s.device_period = std::move(device_period);
    s.out = std::move(out);
    s.in = std::move(in);
    s.error = std::move(error);
    s.scratch.assign(scratch_frames * channels, 0.0f);
  }

  // The lease closes the client, which ends its callbacks for good; or,
  // when libjack has taken the client back after its server went away,
  // leaves the handle alone and keeps the core allocated. A server that
  // does not answer is not waited for: the client goes once it does, and
  // until then the core stays with the lease (the engine has shut the
  // callbacks out by then).
  ~JackStream() override {
    run_on_jack_thread([client = client_] { client->lease.reset(); });
  }

  // On the JACK thread (the device builds streams there).
  std::optional<AudioError> open(const std::string& server) {
    JackStreamCore* s = core_.get();
    s->server = server;
    auto lease = open_jack_client(server, s->dir == StreamDirection::Output ? "korvane-out" : "korvane-in",
                                  [s](const char* reason) {
                                    s->failed.store(true, std::memory_order_release);
                                    s->report(*reason ? audio_error(AudioErrorKind::DeviceNotAvailable, reason)
                                                      : AudioError{AudioErrorKind::DeviceNotAvailable, std::nullopt});
                                  });
    if (!lease) return lease.error();
    client_->lease = std::move(lease.value());
    client_->lease.keep_alive(core_);
    std::optional<AudioError> err;
    const bool ran = client_->lease.with_client([&](jack_client_t* cl) { err = set_up_client(*s, cl); });
    if (!ran) return AudioError{AudioErrorKind::DeviceNotAvailable, std::nullopt};
    return err;
  }

  AudioResult<AudioOk> play() override {
    // The call holds what it uses: a caller that stopped waiting may have
    // let the stream go meanwhile.
    auto activated = call_jack_server<AudioResult<AudioOk>>([core = core_, client = client_]() -> AudioResult<AudioOk> {
      if (client->active) return AudioOk{};
      std::optional<AudioError> err;
      const bool ran = client->lease.with_client([&](jack_client_t* cl) {
        if (jack_activate(cl) != 0) {
          err = audio_error(AudioErrorKind::BackendError, "The JACK client could not be activated");
          return;
        }
        client->active = true;
        wire_ports(*core, cl, client->kept_wiring);
        core->note_wiring();
        core->wired.store(true, std::memory_order_release);
      });
      if (!ran) return AudioError{AudioErrorKind::DeviceNotAvailable, std::nullopt};
      if (err) return *err;
      return AudioOk{};
    });
    if (!activated) return not_answering(core_->server);
    return std::move(*activated);
  }

  std::optional<uint32_t> host_period() const override { return core_->period.load(std::memory_order_relaxed); }
  bool failed() const override { return core_->failed.load(std::memory_order_acquire) || client_->lease.lost(); }
  bool returns_after_stall() const override { return true; }
  std::optional<StreamWiring> wiring() const override {
    std::lock_guard g(core_->wiring_lock);
    return core_->wiring;
  }
  void keep_wiring(StreamWiring wiring) override { client_->kept_wiring = std::move(wiring); }

 private:
  std::shared_ptr<JackStreamCore> core_;
  std::shared_ptr<JackStreamClient> client_;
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
    // Made on the JACK thread; one nobody waits for any more is let go there.
    auto built = call_jack_server<AudioResult<AudioStreamPtr>>(
        [dir, config, server = server_, scratch = scratch_frames_, period = period_, out = std::move(out),
         in = std::move(in), error = std::move(error)]() mutable -> AudioResult<AudioStreamPtr> {
          auto s = std::make_unique<JackStream>(dir, config.channels, config.rate, scratch, period, std::move(out),
                                                std::move(in), std::move(error));
          if (auto e = s->open(server)) return *e;
          return AudioStreamPtr(std::move(s));
        });
    if (!built) return not_answering(server_);
    return std::move(*built);
  }

  std::string server_;
  uint32_t rate_;
  size_t scratch_frames_;
  SharedPeriod period_;
  size_t capture_;
  size_t playback_;
};

// A server that does not run is a driver that is not installed.
AudioDevicePtr probe_server(const std::string& server, size_t scratch_frames) {
  auto c = open_jack_client(server, "korvane-probe");
  if (!c) return nullptr;
  AudioDevicePtr device;
  c.value().with_client([&](jack_client_t* client) {
    device = std::make_shared<JackDevice>(server, jack_get_sample_rate(client), jack_get_buffer_size(client),
                                          physical_ports(client, StreamDirection::Input).size(),
                                          physical_ports(client, StreamDirection::Output).size(), scratch_frames);
  });
  return device;
}

class JackHost : public AudioHost {
 public:
  explicit JackHost(size_t scratch_frames) : scratch_frames_(scratch_frames) {}
  std::string name() const override { return "JACK"; }
  bool coalesces_stream_errors() const override { return true; }
  bool answering() const override { return !jack_server_stalled(); }

  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    const std::string server = jack_server_name();
    auto found = probe(server);
    if (!found) return not_answering(server);
    std::vector<AudioDevicePtr> out;
    if (*found) out.push_back(std::move(*found));
    return out;
  }

  AudioDevicePtr default_device(StreamDirection) override { return probe(jack_server_name()).value_or(nullptr); }

 private:
  std::optional<AudioDevicePtr> probe(const std::string& server) const {
    return call_jack_server<AudioDevicePtr>([server, scratch = scratch_frames_] { return probe_server(server, scratch); });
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
