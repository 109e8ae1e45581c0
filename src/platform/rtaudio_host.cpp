#include "platform/rtaudio_host.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace korvane {

namespace {

AudioErrorKind error_kind(RtAudioError::Type type) {
  switch (type) {
    case RtAudioError::NO_DEVICES_FOUND:
    case RtAudioError::INVALID_DEVICE: return AudioErrorKind::DeviceNotAvailable;
    case RtAudioError::INVALID_PARAMETER:
    case RtAudioError::INVALID_USE: return AudioErrorKind::InvalidArgument;
    case RtAudioError::MEMORY_ERROR:
    case RtAudioError::THREAD_ERROR: return AudioErrorKind::ResourceLimit;
    case RtAudioError::DRIVER_ERROR:
    case RtAudioError::SYSTEM_ERROR: return AudioErrorKind::BackendError;
    default: return AudioErrorKind::Other;
  }
}

class RtStream;

// RtAudio's error callback carries no context: errors met while a call of
// ours runs on this thread go to that call; others go to the stream whose
// callback thread raised them, else to every live stream.
thread_local std::optional<AudioError>* t_call_error = nullptr;
std::mutex g_streams_lock;
std::vector<RtStream*> g_streams;

void on_rtaudio_error(RtAudioError::Type type, const std::string& text);

// Runs one RtAudio call, turning both its exceptions and its error callback
// into an audio error.
template <class F>
std::optional<AudioError> rt_call(F&& f) {
  std::optional<AudioError> err;
  auto* saved = t_call_error;
  t_call_error = &err;
  try {
    f();
  } catch (const RtAudioError& e) {
    if (!err) err = audio_error(error_kind(e.getType()), e.getMessage());
  } catch (const std::exception& e) {
    if (!err) err = audio_error(AudioErrorKind::BackendError, e.what());
  }
  t_call_error = saved;
  return err;
}

SampleFormat pick_format(RtAudioFormat native) {
  if (native & RTAUDIO_FLOAT32) return SampleFormat::F32;
  if (native & RTAUDIO_SINT32) return SampleFormat::I32;
  if (native & RTAUDIO_SINT16) return SampleFormat::I16;
  if (native & RTAUDIO_FLOAT64) return SampleFormat::F64;
  return SampleFormat::F32;  // RtAudio converts from its float format
}

std::optional<RtAudioFormat> rt_format(SampleFormat f) {
  switch (f) {
    case SampleFormat::I8: return RTAUDIO_SINT8;
    case SampleFormat::I16: return RTAUDIO_SINT16;
    case SampleFormat::I24: return RTAUDIO_SINT24;
    case SampleFormat::I32: return RTAUDIO_SINT32;
    case SampleFormat::F32: return RTAUDIO_FLOAT32;
    case SampleFormat::F64: return RTAUDIO_FLOAT64;
    default: return std::nullopt;
  }
}

size_t rt_format_bytes(RtAudioFormat f) {
  if (f == RTAUDIO_SINT8) return 1;
  if (f == RTAUDIO_SINT16) return 2;
  if (f == RTAUDIO_SINT24) return 3;
  if (f == RTAUDIO_FLOAT64) return 8;
  return 4;
}

// RtAudio reports no buffer range; this is what its backends negotiate.
constexpr BufferRange kRtBufferRange{32, 4096};
constexpr uint32_t kRtDefaultBuffer = 256;

class RtStream : public AudioStream {
 public:
  RtStream(RtAudio::Api api, StreamDirection dir, uint16_t channels, uint32_t rate, OutputCallback out,
           InputCallback in, StreamErrorCallback error)
      : rt_(std::make_unique<RtAudio>(api)),
        dir_(dir),
        channels_(channels),
        rate_(rate),
        out_(std::move(out)),
        in_(std::move(in)),
        error_(std::move(error)) {
    rt_->showWarnings(false);
    std::lock_guard g(g_streams_lock);
    g_streams.push_back(this);
  }

  ~RtStream() override {
    // Closing joins RtAudio's callback thread.
    rt_call([&] {
      if (rt_->isStreamOpen()) rt_->closeStream();
    });
    std::lock_guard g(g_streams_lock);
    std::erase(g_streams, this);
  }

  std::optional<AudioError> open(unsigned device, RtAudioFormat format, uint32_t frames) {
    RtAudio::StreamParameters params;
    params.deviceId = device;
    params.nChannels = channels_;
    RtAudio::StreamOptions options;
    options.streamName = "Korvane";
    unsigned int buffer = frames;
    auto err = rt_call([&] {
      rt_->openStream(dir_ == StreamDirection::Output ? &params : nullptr,
                      dir_ == StreamDirection::Input ? &params : nullptr, format, rate_, &buffer, &RtStream::trampoline,
                      this, &options, &on_rtaudio_error);
    });
    if (!err && !rt_->isStreamOpen()) err = audio_error(AudioErrorKind::BackendError, "The stream could not be opened");
    if (err) return err;
    long latency = 0;
    rt_call([&] { latency = rt_->getStreamLatency(); });
    latency_ns_ = static_cast<uint64_t>(std::max(latency, 0L)) * 1000000000ull / rate_;
    frame_ns_ = 1000000000ull / rate_;
    sample_bytes_ = rt_format_bytes(format);
    return std::nullopt;
  }

  AudioResult<AudioOk> play() override {
    if (auto err = rt_call([&] { rt_->startStream(); })) return *err;
    if (!rt_->isStreamRunning()) return audio_error(AudioErrorKind::BackendError, "The stream could not be started");
    return AudioOk{};
  }

  void report(AudioError e) {
    if (error_) error_(std::move(e));
  }
  // The server or device went away under the running stream: said once;
  // the window lets the stream go and opens another when it answers.
  void lose(AudioError e) {
    if (!failed_.exchange(true)) report(std::move(e));
  }
  bool failed() const override { return failed_.load(); }
  bool on_thread(pthread_t t) const { return has_thread_.load() && pthread_equal(thread_, t); }

 private:
  static int trampoline(void* out, void* in, unsigned int frames, double, RtAudioStreamStatus status, void* user) {
    auto* s = static_cast<RtStream*>(user);
    if (!s->has_thread_.load(std::memory_order_relaxed)) {
      s->thread_ = pthread_self();
      s->has_thread_.store(true);
    }
    if (s->failed_.load(std::memory_order_relaxed)) {
      // RtAudio keeps calling a stream whose every write fails at once: a
      // buffer's time apart, silent, until the window closes it.
      if (out) std::memset(out, 0, static_cast<size_t>(frames) * s->channels_ * s->sample_bytes_);
      std::this_thread::sleep_for(std::chrono::nanoseconds(frames * s->frame_ns_));
      return 0;
    }
    const uint64_t now = audio_clock_now_ns();
    const size_t samples = static_cast<size_t>(frames) * s->channels_;
    if (s->dir_ == StreamDirection::Output) {
      s->out_(out, samples, OutputTiming{now, now + s->latency_ns_});
    } else if (!s->read_yet_) {
      // RtAudio calls back once before its first read: the buffer holds
      // nothing captured, and comes when the stream starts, not when input
      // does. It is handed on without frames.
      s->read_yet_ = true;
      s->in_(in, 0, InputTiming{now, now, 0});
    } else {
      // The buffer is handed over once full: its first frame is a buffer
      // plus the stream's latency old.
      const uint64_t age = s->latency_ns_ + frames * s->frame_ns_;
      // An overflow says that input was discarded, not how much: it counts
      // as one buffer, the least that a driver drops.
      const uint64_t lost = (status & RTAUDIO_INPUT_OVERFLOW) ? frames : 0;
      s->in_(in, samples, InputTiming{now, now - std::min(now, age), lost});
    }
    return 0;
  }

  std::unique_ptr<RtAudio> rt_;
  StreamDirection dir_;
  uint16_t channels_;
  uint32_t rate_;
  OutputCallback out_;
  InputCallback in_;
  StreamErrorCallback error_;
  uint64_t latency_ns_ = 0;
  uint64_t frame_ns_ = 0;
  size_t sample_bytes_ = 4;
  pthread_t thread_{};
  std::atomic<bool> has_thread_{false};
  bool read_yet_ = false;  // callback thread only
  std::atomic<bool> failed_{false};
};

// RtAudio reports a running stream whose server or device went away only
// as a warning of its callback loop ("RtApiPulse::callbackEvent: audio
// write error, Connection terminated."), and goes on calling it. An ALSA
// underrun or overrun is reported the same way but is only a dropout.
bool stream_lost(RtAudioError::Type type, const std::string& text) {
  if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING) return true;
  if (text.find("callbackEvent") == std::string::npos) return false;
  if (text.find("underrun") != std::string::npos || text.find("overrun") != std::string::npos) return false;
  return text.find("read error") != std::string::npos || text.find("write error") != std::string::npos ||
         text.find("error, current state") != std::string::npos;
}

void on_rtaudio_error(RtAudioError::Type type, const std::string& text) {
  const bool warning = type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING;
  if (warning && t_call_error) return;
  if (t_call_error) {
    if (!*t_call_error) *t_call_error = audio_error(error_kind(type), text);
    return;
  }
  std::lock_guard g(g_streams_lock);
  const pthread_t self = pthread_self();
  for (RtStream* s : g_streams)
    if (s->on_thread(self)) {
      // On a stream's own loop an error means the stream is gone.
      if (stream_lost(type, text))
        s->lose(audio_error(warning ? AudioErrorKind::DeviceNotAvailable : error_kind(type), text));
      return;
    }
  if (warning) return;
  const AudioError err = audio_error(error_kind(type), text);
  for (RtStream* s : g_streams) s->report(err);
}

class RtDevice : public AudioDevice {
 public:
  RtDevice(RtAudio::Api api, unsigned index, RtAudio::DeviceInfo info) : api_(api), index_(index), info_(std::move(info)) {}

  std::optional<std::string> name() const override {
    if (!info_.probed) return std::nullopt;
    return info_.name;
  }

  bool supports(StreamDirection dir) const override { return channels(dir) > 0; }

  AudioResult<DeviceConfig> default_config(StreamDirection dir) const override {
    if (!supports(dir))
      return audio_error(AudioErrorKind::OperationNotSupported, dir == StreamDirection::Input
                                                                    ? "Device does not support input"
                                                                    : "Device does not support output");
    DeviceConfig c;
    c.channels = static_cast<uint16_t>(std::min<unsigned>(channels(dir), 0xFFFF));
    c.rate = info_.preferredSampleRate;
    if (c.rate == 0) c.rate = info_.sampleRates.empty() ? 48000 : info_.sampleRates.back();
    c.buffer_range = kRtBufferRange;
    c.format = pick_format(info_.nativeFormats);
    return c;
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
  unsigned channels(StreamDirection dir) const {
    return dir == StreamDirection::Input ? info_.inputChannels : info_.outputChannels;
  }

  AudioResult<AudioStreamPtr> build(StreamDirection dir, const StreamConfig& config, SampleFormat format,
                                    OutputCallback out, InputCallback in, StreamErrorCallback error) {
    if (auto e = refuse_stream_config(config)) return *e;
    auto rf = rt_format(format);
    if (!rf) return AudioError{AudioErrorKind::ConfigNotSupported, std::nullopt};
    auto stream = std::make_unique<RtStream>(api_, dir, config.channels, config.rate, std::move(out), std::move(in),
                                             std::move(error));
    if (auto e = stream->open(index_, *rf, config.fixed_buffer.value_or(kRtDefaultBuffer))) return *e;
    return AudioStreamPtr(std::move(stream));
  }

  RtAudio::Api api_;
  unsigned index_;
  RtAudio::DeviceInfo info_;
};

// The ALSA library prints every failed probe (no card, an unknown PCM in
// its own configuration) to standard error; what matters of it reaches the
// user through the errors RtAudio returns.
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

bool pulse_server_present() {
  if (const char* s = std::getenv("PULSE_SERVER"); s && *s) return true;
  std::error_code ec;
  if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r)
    if (std::filesystem::exists(std::filesystem::path(r) / "pulse" / "native", ec)) return true;
  return false;
}

bool api_compiled(RtAudio::Api api) {
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

class RtHost : public AudioHost {
 public:
  explicit RtHost(RtAudio::Api api) : api_(api) {}

  std::string name() const override { return api_ == RtAudio::LINUX_PULSE ? "PulseAudio" : "ALSA"; }

  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    std::vector<AudioDevicePtr> out;
    auto err = rt_call([&] {
      RtAudio rt(api_);
      rt.showWarnings(false);
      const unsigned n = rt.getDeviceCount();
      for (unsigned i = 0; i < n; ++i) {
        RtAudio::DeviceInfo info;
        if (!rt_call([&] { info = rt.getDeviceInfo(i); })) out.push_back(std::make_shared<RtDevice>(api_, i, info));
      }
    });
    if (err) return *err;
    return out;
  }

  AudioDevicePtr default_device(StreamDirection dir) override {
    AudioDevicePtr dev;
    rt_call([&] {
      RtAudio rt(api_);
      rt.showWarnings(false);
      if (rt.getDeviceCount() == 0) return;
      const unsigned i = dir == StreamDirection::Input ? rt.getDefaultInputDevice() : rt.getDefaultOutputDevice();
      RtAudio::DeviceInfo info;
      if (rt_call([&] { info = rt.getDeviceInfo(i); })) return;
      auto d = std::make_shared<RtDevice>(api_, i, info);
      if (d->supports(dir)) dev = d;
    });
    return dev;
  }

 private:
  RtAudio::Api api_;
};

}  // namespace

AudioHostPtr make_system_audio_host() {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(ignore_alsa_message); });
  if (api_compiled(RtAudio::LINUX_PULSE) && pulse_server_present())
    return std::make_shared<RtHost>(RtAudio::LINUX_PULSE);
  return std::make_shared<RtHost>(RtAudio::LINUX_ALSA);
}

}  // namespace korvane
