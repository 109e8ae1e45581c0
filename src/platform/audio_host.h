#pragma once
// The audio I/O layer as the engine sees it: hosts that list devices, devices
// that report a default configuration and build streams, and streams that
// play until they are dropped. The RtAudio system host, the JACK host and the
// scripted test host implement it.
//
// Timing: every callback gets two instants in nanoseconds of one monotonic
// clock (audio_clock_now_ns): the instant of the callback and the instant the
// buffer's first frame is played (output) or was captured (input).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace korvane {

inline uint64_t audio_clock_now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

enum class AudioErrorKind : uint8_t {
  DeviceBusy,
  RouteChanged,
  DeviceNotAvailable,
  HostNotAvailable,
  InvalidArgument,
  PermissionDenied,
  RealtimeDenied,
  ResourceLimit,
  StreamInvalidated,
  ConfigNotSupported,
  OperationNotSupported,
  BufferXrun,
  BackendError,
  Other,
};

// A failure of the audio I/O layer: its own message, else its kind's sentence.
struct AudioError {
  AudioErrorKind kind = AudioErrorKind::Other;
  std::optional<std::string> message;

  std::string text() const;
  // The same text without a copy (valid while the error lives).
  std::string_view text_view() const;
};

inline AudioError audio_error(AudioErrorKind kind, std::string message) { return {kind, std::move(message)}; }

std::string_view audio_error_sentence(AudioErrorKind kind);

inline std::string_view AudioError::text_view() const {
  return message ? std::string_view(*message) : audio_error_sentence(kind);
}
inline std::string AudioError::text() const { return std::string(text_view()); }

inline std::string_view audio_error_sentence(AudioErrorKind kind) {
  switch (kind) {
    case AudioErrorKind::DeviceBusy:
      return "The requested device is temporarily busy. Another application or stream may be using it.";
    case AudioErrorKind::RouteChanged:
      return "The audio route changed. The stream was automatically rerouted to a different device.";
    case AudioErrorKind::DeviceNotAvailable:
      return "The requested audio device is not available. It may have been disconnected.";
    case AudioErrorKind::HostNotAvailable:
      return "The requested audio host is not available. The subsystem or daemon may not be installed or running.";
    case AudioErrorKind::InvalidArgument:
      return "Invalid input or argument.";
    case AudioErrorKind::PermissionDenied:
      return "Permission denied. Grant the required access and retry.";
    case AudioErrorKind::RealtimeDenied:
      return "Real-time scheduling was refused for the audio thread. Audio may be subject to increased latency or "
             "glitches under load.";
    case AudioErrorKind::ResourceLimit:
      return "An OS resource limit was reached. Freeing resources and retrying may succeed.";
    case AudioErrorKind::StreamInvalidated:
      return "The stream configuration is no longer valid and must be rebuilt.";
    case AudioErrorKind::ConfigNotSupported:
      return "The requested stream configuration is not supported by the device.";
    case AudioErrorKind::OperationNotSupported:
      return "The requested operation is not supported.";
    case AudioErrorKind::BufferXrun:
      return "A buffer underrun or overrun occurred.";
    case AudioErrorKind::BackendError:
      return "The audio backend returned an unclassified error.";
    case AudioErrorKind::Other:
      break;
  }
  return "An error occurred.";
}

// A value or the audio error that prevented it.
template <class T>
class AudioResult {
 public:
  AudioResult(T value) : v_(std::move(value)) {}
  AudioResult(AudioError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const AudioError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, AudioError> v_;
};

struct AudioOk {};

// Every sample format a host may report; the engine serves only some.
enum class SampleFormat : uint8_t { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32 };

// Short name as the layer prints it: kind letter and width ("i16", "f32").
inline const char* sample_format_name(SampleFormat f) {
  switch (f) {
    case SampleFormat::I8: return "i8";
    case SampleFormat::I16: return "i16";
    case SampleFormat::I24: return "i24";
    case SampleFormat::I32: return "i32";
    case SampleFormat::I64: return "i64";
    case SampleFormat::U8: return "u8";
    case SampleFormat::U16: return "u16";
    case SampleFormat::U24: return "u24";
    case SampleFormat::U32: return "u32";
    case SampleFormat::U64: return "u64";
    case SampleFormat::F32: return "f32";
    case SampleFormat::F64: return "f64";
    case SampleFormat::DsdU8: return "dsd_u8";
    case SampleFormat::DsdU16: return "dsd_u16";
    case SampleFormat::DsdU32: return "dsd_u32";
  }
  return "?";
}

// Bytes per sample; 24-bit samples travel in 4 bytes.
inline size_t sample_format_bytes(SampleFormat f) {
  switch (f) {
    case SampleFormat::I8: case SampleFormat::U8: case SampleFormat::DsdU8: return 1;
    case SampleFormat::I16: case SampleFormat::U16: case SampleFormat::DsdU16: return 2;
    case SampleFormat::I24: case SampleFormat::U24: case SampleFormat::I32: case SampleFormat::U32:
    case SampleFormat::F32: case SampleFormat::DsdU32: return 4;
    case SampleFormat::I64: case SampleFormat::U64: case SampleFormat::F64: return 8;
  }
  return 4;
}

enum class StreamDirection : uint8_t { Input, Output };

struct BufferRange {
  uint32_t min = 0;
  uint32_t max = 0;
  bool operator==(const BufferRange&) const = default;
};

// What a device reports as its default for one direction.
struct DeviceConfig {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::optional<BufferRange> buffer_range;  // none: the host fixes the size
  SampleFormat format = SampleFormat::F32;
};

// What the engine asks for: buffer none means the device's default size.
struct StreamConfig {
  uint16_t channels = 0;
  uint32_t rate = 0;
  std::optional<uint32_t> fixed_buffer;
  bool operator==(const StreamConfig&) const = default;
};

// The layer's own refusals of a request, the same on every host.
inline std::optional<AudioError> refuse_stream_config(const StreamConfig& config) {
  if (config.channels == 0) return audio_error(AudioErrorKind::InvalidArgument, "channel count must be at least 1");
  if (config.rate == 0) return audio_error(AudioErrorKind::InvalidArgument, "sample rate must be at least 1 Hz");
  if (config.fixed_buffer && *config.fixed_buffer == 0)
    return audio_error(AudioErrorKind::InvalidArgument, "buffer size must be greater than 0");
  return std::nullopt;
}

struct OutputTiming {
  uint64_t callback_ns = 0;
  uint64_t playback_ns = 0;  // when the buffer's first frame is played
  // Frames the host played without asking us, just before this buffer (a
  // cycle the server ran while we were late).
  uint64_t skipped_frames = 0;
};

struct InputTiming {
  uint64_t callback_ns = 0;
  uint64_t capture_ns = 0;  // when the buffer's first frame was captured
  // Frames of input the host says it lost just before this buffer (an
  // overflow, a cycle it could not pass on); the buffer may then be empty.
  uint64_t lost_frames = 0;
  // A host that learns what was lost before a buffer only `held_buffers`
  // buffers later (JACK: a late cycle may read a later cycle's time) says
  // so here: the receiver holds that many buffers' recording back, and each
  // buffer brings the frames lost just before the oldest of them.
  uint32_t held_buffers = 0;
  uint64_t lost_before_held = 0;
  // The frames lost before each of the last `held_buffers` buffers, this one
  // last, as far as the host knows them now (null: nothing known): what a
  // capture that ends before they are all told keeps.
  const uint64_t* lost_before_each_held = nullptr;
};

// Data callbacks see interleaved samples of the stream's format; `samples`
// counts samples over all channels.
using OutputCallback = std::function<void(void* data, size_t samples, const OutputTiming& timing)>;
using InputCallback = std::function<void(const void* data, size_t samples, const InputTiming& timing)>;
using StreamErrorCallback = std::function<void(AudioError error)>;

// The connections of a stream's ports: for each channel the names of the
// ports at their other ends, on the device (server) named.
struct StreamWiring {
  std::string device;
  std::vector<std::vector<std::string>> channels;
  bool operator==(const StreamWiring&) const = default;
};

// A built stream. It is silent until play(); its destructor returns only
// when no callback of it runs any more and none will run again.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  virtual AudioResult<AudioOk> play() = 0;
  // The buffer size the host runs the stream at now, for hosts that set it
  // themselves and may change it while the stream runs (a JACK server's
  // period); none where the stream keeps the size it was built with.
  virtual std::optional<uint32_t> host_period() const { return std::nullopt; }
  // The host ended the stream on its own (its server went away): it runs no
  // more and has to be built again. Its error callback has said why.
  virtual bool failed() const { return false; }
  // Hosts whose streams stall with their server and go on when it does,
  // telling the time between by their own cycle clock (JACK); elsewhere a
  // stream that stopped calling back is dead and has to be built again.
  virtual bool returns_after_stall() const { return false; }
  // Hosts whose streams' ports the user wires to other programs (JACK): the
  // connections as they are now, kept up to date while the stream runs and
  // as they were when its server went away; none elsewhere.
  virtual std::optional<StreamWiring> wiring() const { return std::nullopt; }
  // Before play(): connect the ports as `wiring` says rather than to the
  // system's own. A connection whose other end is gone is left out.
  virtual void keep_wiring(StreamWiring) {}
};

using AudioStreamPtr = std::unique_ptr<AudioStream>;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // None when the name cannot be read.
  virtual std::optional<std::string> name() const = 0;
  virtual bool supports(StreamDirection dir) const = 0;
  virtual AudioResult<DeviceConfig> default_config(StreamDirection dir) const = 0;
  virtual AudioResult<AudioStreamPtr> build_output_stream(const StreamConfig& config, SampleFormat format,
                                                          OutputCallback data, StreamErrorCallback error) = 0;
  virtual AudioResult<AudioStreamPtr> build_input_stream(const StreamConfig& config, SampleFormat format,
                                                         InputCallback data, StreamErrorCallback error) = 0;
};

using AudioDevicePtr = std::shared_ptr<AudioDevice>;

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // Label of the host for the screen ("PulseAudio", "ALSA", "JACK").
  virtual std::string name() const = 0;
  virtual AudioResult<std::vector<AudioDevicePtr>> devices() = 0;
  virtual AudioDevicePtr default_device(StreamDirection dir) = 0;
  // Errors of running streams arrive in bursts that the engine coalesces
  // (the pro host's driver errors); the system host reports each as it comes.
  virtual bool coalesces_stream_errors() const { return false; }
  // False while the host's server does not answer (a stopped or stalled
  // server): its calls are refused at once, and nothing waits for it.
  virtual bool answering() const { return true; }
};

using AudioHostPtr = std::shared_ptr<AudioHost>;

// The host's devices that support a direction, in the host's order.
inline AudioResult<std::vector<AudioDevicePtr>> devices_for(AudioHost& host, StreamDirection dir) {
  auto all = host.devices();
  if (!all) return all.error();
  std::vector<AudioDevicePtr> out;
  for (auto& d : all.value())
    if (d->supports(dir)) out.push_back(d);
  return out;
}

}  // namespace korvane
