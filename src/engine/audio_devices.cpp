#include "engine/audio_devices.h"

#include <algorithm>
#include <cmath>

#include "engine/audio_system.h"
#include "engine/stream_closer.h"
#include "engine/stream_errors.h"

namespace korvane {

BufferRequest plan_buffer(const std::optional<BufferRange>& range, uint32_t requested) {
  if (range && range->min < range->max) {
    const uint32_t size = std::clamp(requested, range->min, range->max);
    return {size, size};
  }
  return default_buffer(range);
}

BufferRequest default_buffer(const std::optional<BufferRange>& range) {
  return {std::nullopt, range ? range->min : 256u};
}

namespace {

uint32_t clamp_to_u32(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(x);
}

}  // namespace

uint32_t monitor_prefill(uint32_t input_buffer, uint32_t input_rate, uint32_t output_buffer, uint32_t output_rate) {
  const double in_output =
      std::ceil(static_cast<double>(output_buffer) * input_rate / std::max<uint32_t>(output_rate, 1));
  const uint32_t a = input_buffer + clamp_to_u32(in_output) + 32u;  // wraps as unsigned 32-bit
  const uint32_t b = clamp_to_u32(0.002 * input_rate);
  return std::max(a, b);
}

InputSelection fit_input_selection(uint64_t first, uint64_t count, uint64_t channels) {
  if (first + count <= channels && count > 0) return {first, count};
  return {0, channels == 0 ? 1 : std::min<uint64_t>(channels, 2)};
}

namespace {

struct Lookup {
  AudioDevicePtr device;
  std::optional<AudioError> list_error;
};

Lookup lookup_device(AudioEngine& engine, StreamDirection dir, const std::optional<std::string>& name) {
  if (is_asio_selected()) {
    // No driver listed (its server did not run or answer then): asked again.
    if (engine.asio_devices.empty())
      if (auto err = list_asio_drivers(engine)) return {nullptr, std::move(err)};
    return {find_asio_device(engine), std::nullopt};
  }
  AudioHostPtr host = current_audio_host();
  if (!host) return {};
  if (name) {
    auto list = devices_for(*host, dir);
    if (!list) return {nullptr, list.error()};
    for (auto& d : list.value())
      if (d->name() == *name) return {d, std::nullopt};
    return {};
  }
  return {host->default_device(dir), std::nullopt};
}

// What the user wired the ports of a stream about to be let go to.
void keep_wiring_of(const AudioStreamPtr& stream, std::optional<StreamWiring>& kept) {
  if (!stream) return;
  if (auto wiring = stream->wiring()) kept = std::move(*wiring);
}

// A stream built again on the device its ports were wired on takes the
// connections back; on another, or the first time, the system's ports.
void restore_wiring_to(AudioStream& stream, const AudioDevice& device, const std::optional<StreamWiring>& kept) {
  if (kept && device.name() == kept->device) stream.keep_wiring(*kept);
}

StreamErrorCallback error_callback_for(const AudioEngine& engine) {
  AudioHostPtr host = current_audio_host();
  return make_stream_error_callback(engine.shared, host && host->coalesces_stream_errors());
}

// The size a host runs a stream at now, when it sets it itself; true when
// that changed what was recorded.
bool follow_period(const AudioStreamPtr& stream, uint32_t& recorded) {
  if (!stream) return false;
  const std::optional<uint32_t> period = stream->host_period();
  if (!period || *period == 0 || *period == recorded) return false;
  recorded = *period;
  return true;
}

void store_monitor_prefill(AudioEngine& engine) {
  engine.shared->monitor_prefill.store(
      monitor_prefill(engine.input_buffer, engine.input_rate, engine.output_buffer, engine.output_rate));
}

// The buffer rule: the planned request, then once more with the device's
// default size; the second failure's text is the one reported.
template <class Build>
std::variant<AudioStreamPtr, std::string> build_with_buffer_rule(const DeviceConfig& dc, uint32_t requested,
                                                                 uint32_t& recorded, bool& fixed, Build&& build) {
  const BufferRequest plan = plan_buffer(dc.buffer_range, requested);
  recorded = plan.recorded;
  fixed = plan.fixed.has_value();
  auto first = build(StreamConfig{dc.channels, dc.rate, plan.fixed});
  if (first.index() == 0) return first;
  const BufferRequest fallback = default_buffer(dc.buffer_range);
  recorded = fallback.recorded;
  fixed = false;
  return build(StreamConfig{dc.channels, dc.rate, std::nullopt});
}

}  // namespace

AudioDevicePtr find_asio_device(const AudioEngine& engine) {
  if (engine.asio_devices.empty()) return nullptr;
  if (engine.asio_driver)
    for (const auto& [name, dev] : engine.asio_devices)
      if (name == *engine.asio_driver) return dev;
  return engine.asio_devices.front().second;
}

void make_block_room(AudioEngine& engine, uint32_t rate, uint64_t channels) {
  // Blocks of fewer than 16 frames are not asked of any host.
  const size_t samples = size_t{kRecordedBlockSeconds} * rate * std::max<uint64_t>(channels, 1);
  const size_t blocks = size_t{kRecordedBlockSeconds} * rate / 16;
  const RecordedBlockChannel& now = *engine.block_receiver.channel;
  if (now.sample_room() >= samples && now.block_room() >= blocks) return;
  // No stream sends at this point (the old input is closed), so both ends
  // can move to the new channel, with the loss no block has carried yet.
  auto channel = std::make_shared<RecordedBlockChannel>(samples, blocks);
  channel->note_lost(engine.block_receiver.channel->take_lost_tail());
  engine.block_receiver.channel = channel;
  engine.block_sender.channel = std::move(channel);
}

namespace {

// The open input serves a request for the same device as it is: recordings
// turn its capture on and off without a new stream, so that under JACK the
// connections the user made to its ports stay.
bool input_serves(const AudioEngine& engine, const std::optional<std::string>& device) {
  return engine.input_stream && !engine.input_stream->failed() && engine.input_device == device;
}

// The stamp is asked for before capturing turns on: the callback that first
// sends a block is the one that stamps.
void set_capture(AudioEngine& engine, bool capture, uint64_t asked_at) {
  engine.block_receiver.channel->drain();
  engine.capture = capture;
  engine.input_lost = false;
  engine.shared->capture_called_ns.store(0);
  engine.shared->capture_resumes.store(false);
  engine.shared->capture_at.store(0.0);
  engine.shared->capture_from_ns.store(capture ? asked_at : 0);
  engine.shared->capture_until_ns.store(0);
  engine.shared->capture_until_reached.store(false);
  engine.shared->stamp_next_capture.store(true);
  engine.shared->capturing.store(capture);
}

}  // namespace

namespace {

// Steps of every opening after the old stream is closed: the device, its
// configuration and the fields that describe the input, room in the
// channel, then `begin_capture` (before the stream exists, so that its first
// callback sees it), then the stream built and started.
template <class BeginCapture>
std::optional<std::string> start_input_stream(AudioEngine& engine, std::optional<std::string> device,
                                              BeginCapture&& begin_capture) {
  Lookup found = lookup_device(engine, StreamDirection::Input, device);
  if (found.list_error) return found.list_error->text();
  if (!found.device) return std::string("No audio input device found");
  auto config = found.device->default_config(StreamDirection::Input);
  if (!config) return config.error().text();
  const DeviceConfig& dc = config.value();

  engine.input_device_channels = dc.channels;
  const InputSelection sel = fit_input_selection(engine.input_first_channel, engine.input_channel_count, dc.channels);
  engine.input_channels_used = sel.count;
  engine.input_rate = dc.rate;
  engine.shared->input_rate.store(dc.rate);
  engine.input_device = std::move(device);
  // A new stream's delivery is measured afresh.
  engine.shared->input_data_ns.store(0);
  engine.shared->input_period_ns.store(0);
  // Room for a recording even when this opening is for the meter: the
  // input stays open when a recording starts.
  make_block_room(engine, dc.rate, sel.count);
  begin_capture();

  auto gate = std::make_shared<StreamGate>();
  auto built = build_with_buffer_rule(dc, engine.requested_buffer, engine.input_buffer, engine.input_buffer_fixed,
                                      [&](const StreamConfig& sc) {
                                        return build_input_stream(*found.device, sc, dc.format, engine.shared,
                                                                  engine.block_sender, sel, gate,
                                                                  error_callback_for(engine));
                                      });
  if (built.index() == 1) return std::get<1>(std::move(built));
  AudioStreamPtr stream = std::get<0>(std::move(built));
  restore_wiring_to(*stream, *found.device, engine.input_wiring);

  follow_period(stream, engine.input_buffer);
  follow_period(engine.output_stream, engine.output_buffer);
  store_monitor_prefill(engine);
  if (auto started = stream->play(); !started) {
    close_stream(std::move(stream));
    return started.error().text();
  }
  engine.input_stream = std::move(stream);
  engine.input_gate = std::move(gate);
  engine.input_opened_ns = audio_clock_now_ns();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> open_input_stream(AudioEngine& engine, std::optional<std::string> device, bool capture,
                                             uint64_t asked_ns) {
  const uint64_t asked_at = asked_ns != 0 ? asked_ns : audio_clock_now_ns();
  const uint64_t opening_at = audio_clock_now_ns();
  // A lost input still being let go holds its server's client: no other
  // opens meanwhile (and a server that stopped would hold the opening).
  if (!lost_input_closed(engine)) return std::string("The lost audio input is still being closed");
  engine.input_closing.reset();
  if (input_serves(engine, device)) {
    end_input_capture(engine);
    set_capture(engine, capture, asked_at);
    follow_host_periods(engine);
    store_monitor_prefill(engine);
    return std::nullopt;
  }
  // A stream opened for the take delivers nothing while the device is
  // looked up and the stream opened (tens of milliseconds on a sound
  // server): the time from here to its first buffer is counted as for a
  // stream that replaces a lost one.
  close_input_stream(engine);
  // Another input chosen: connected afresh.
  if (device != engine.input_device) engine.input_wiring.reset();
  return start_input_stream(engine, std::move(device), [&] {
    set_capture(engine, capture, asked_at);
    if (capture) {
      engine.shared->capture_called_ns.store(opening_at);
      engine.shared->capture_resumes.store(true);
    }
  });
}

bool lost_input_closed(const AudioEngine& engine) {
  return !engine.input_closing || engine.input_closing->load(std::memory_order_acquire);
}

std::optional<std::string> reopen_lost_input(AudioEngine& engine) {
  if (!engine.input_lost) return std::nullopt;
  // Never a new client while the lost one is still held: the audio library
  // may hand the new one what the old one holds.
  if (!lost_input_closed(engine)) return std::string("The lost audio input is still being closed");
  engine.input_closing.reset();
  close_input_stream(engine);
  auto err = start_input_stream(engine, engine.input_device, [&] {
    engine.capture = true;
    engine.shared->capturing.store(true);
  });
  if (!err) engine.input_lost = false;
  return err;
}

void end_input_capture(AudioEngine& engine) {
  engine.shared->capturing.store(false);
  engine.capture = false;
  if (engine.input_gate) wait_until_gate_empty(*engine.input_gate);
  // No callback sends any more: the block a host held back goes as it is.
  engine.block_receiver.channel->release_all_held();
}

void resume_input_capture(AudioEngine& engine) {
  if (!engine.input_stream || engine.input_lost) return;
  EngineShared& sh = *engine.shared;
  sh.capture_resumes.store(sh.capture_called_ns.load() != 0);
  engine.capture = true;
  sh.capturing.store(true);
}

uint64_t count_input_away(AudioEngine& engine, uint64_t now_ns, bool waited) {
  const uint64_t last = engine.shared->capture_called_ns.load();
  if (last == 0) return 0;
  uint64_t away = frames_between(last, now_ns, engine.input_rate);
  if (waited && !engine.input_lost) {
    // The frames up to the key were waited for: what did not come by then
    // never will in time.
    if (away == 0) return 0;
  } else if (!engine.input_lost && engine.input_stream && !engine.input_stream->returns_after_stall()) {
    // By the stream's frame count: the frames lagging past its latency
    // (two buffers, and a bursty host's pause) never came.
    const uint64_t latency = 2 * uint64_t{engine.input_buffer} +
                             frames_between(0, engine.shared->input_latency_ns.load(), engine.input_rate);
    away = away > latency ? away - latency : 0;
    if (away == 0) return 0;
  } else if (!engine.input_lost && away <= 2 * uint64_t{engine.input_buffer} + engine.input_rate / 4) {
    // A buffer's wait, twice, and a quarter second for a busy machine.
    return 0;
  }
  engine.block_receiver.channel->note_lost(away * std::max<uint64_t>(engine.input_channels_used, 1));
  engine.shared->capture_called_ns.store(0);
  return away;
}

namespace {

// The input's callbacks shut out and what they held sent; the stream, for
// the caller to let go.
AudioStreamPtr shut_input(AudioEngine& engine) {
  engine.shared->capturing.store(false);
  engine.shared->capture_until_ns.store(0);
  if (engine.input_gate) shut_gate(*engine.input_gate);
  engine.input_gate.reset();
  engine.block_receiver.channel->release_all_held();
  keep_wiring_of(engine.input_stream, engine.input_wiring);
  clear_monitor_frames(*engine.shared);
  return std::move(engine.input_stream);
}

}  // namespace

void close_input_stream(AudioEngine& engine) { close_stream(shut_input(engine)); }

void drop_output_stream(AudioEngine& engine) {
  if (engine.output_gate) shut_gate(*engine.output_gate);
  engine.output_gate.reset();
  keep_wiring_of(engine.output_stream, engine.output_wiring);
  close_stream(std::move(engine.output_stream));
}

bool drop_failed_output(AudioEngine& engine) {
  if (!engine.output_stream || !engine.output_stream->failed()) return false;
  drop_output_stream(engine);
  engine.output_lost = true;
  return true;
}

namespace {

// Lets the input go that its host ended, or that stopped delivering
// (`stalled`): the thread of such a stream may be held reading from a
// server that stopped, for as long as it stays stopped, so it is let go
// without waiting, and the next one waits until it is gone.
bool drop_input_as_lost(AudioEngine& engine, bool stalled) {
  const bool capture = engine.capture;
  if (stalled)
    engine.input_closing = close_stream_later(shut_input(engine));
  else
    close_input_stream(engine);
  if (!capture) return true;
  // No callback runs any more: its last buffer is final.
  engine.shared->capture_resumes.store(engine.shared->capture_called_ns.load() != 0);
  engine.input_lost = true;
  return true;
}

// Buffers a stream may stay silent past its latency, a busy machine's
// delay besides; the first seconds of a stream, in which it is waited for
// longer; and the wait for its first frames (a bursty source's first burst
// may come a whole period after the stream opened).
constexpr uint64_t kStallPeriods = 4;
constexpr uint64_t kStallSlackNs = 300'000'000;
constexpr uint64_t kFirstBufferWaitNs = 3'000'000'000;
constexpr uint64_t kFirstDataWaitNs = 6'000'000'000;

}  // namespace

bool drop_failed_input(AudioEngine& engine) {
  if (!engine.input_stream || !engine.input_stream->failed()) return false;
  return drop_input_as_lost(engine, false);
}

namespace {

uint64_t buffer_ns(const AudioEngine& engine) {
  return uint64_t{engine.input_buffer} * 1'000'000'000ull / std::max<uint32_t>(engine.input_rate, 1);
}

uint64_t input_stall_deadline_ns(const AudioEngine& engine) {
  const EngineShared& sh = *engine.shared;
  const uint64_t opened = engine.input_opened_ns;
  const uint64_t data = sh.input_data_ns.load();
  if (data <= opened) return opened + kFirstDataWaitNs;
  // Its next frames are due a period after the last (a burst's pause, or
  // at least a few buffers), and they are as old as the stream's latency
  // when they come. A stream in its first seconds may send a buffer and
  // then nothing for two seconds (a PulseAudio monitor source): it is
  // waited for as long.
  const uint64_t latency = sh.input_latency_ns.load();
  const uint64_t period = std::max({sh.input_period_ns.load(), latency, kStallPeriods * buffer_ns(engine)});
  return std::max(data + latency + period + kStallSlackNs, opened + kFirstBufferWaitNs);
}

}  // namespace

bool drop_stalled_input(AudioEngine& engine, uint64_t now_ns) {
  if (!engine.input_stream || !engine.capture || engine.input_stream->returns_after_stall()) return false;
  if (engine.input_opened_ns == 0 || now_ns <= input_stall_deadline_ns(engine)) return false;
  return drop_input_as_lost(engine, true);
}

bool stop_input_at(AudioEngine& engine, uint64_t key_ns) {
  if (!engine.input_stream || engine.input_lost || !engine.capture || engine.input_stream->returns_after_stall())
    return false;
  EngineShared& sh = *engine.shared;
  // A stream that tells no time of its buffers, or whose frames are in
  // past the key already: nothing to wait for.
  const uint64_t delivered = sh.capture_called_ns.load();
  if (sh.input_data_ns.load() == 0 || delivered >= key_ns) return false;
  sh.capture_until_reached.store(false);
  sh.capture_until_ns.store(key_ns);
  // The last frames before the key come at the latest as old as the
  // stream's latency, two buffers besides, and a busy machine's delay.
  engine.stop_wait_until_ns = key_ns + sh.input_latency_ns.load() + 2 * buffer_ns(engine) + kStallSlackNs;
  return true;
}

bool input_stop_due(const AudioEngine& engine, uint64_t now_ns) {
  const EngineShared& sh = *engine.shared;
  const uint64_t until = sh.capture_until_ns.load();
  return until == 0 || !engine.input_stream || engine.input_lost || sh.capture_until_reached.load() ||
         sh.capture_called_ns.load() >= until || now_ns >= engine.stop_wait_until_ns;
}

AudioEngine::~AudioEngine() {
  // A moved-from engine holds nothing.
  if (input_gate) shut_gate(*input_gate);
  if (output_gate) shut_gate(*output_gate);
  close_stream(std::move(input_stream));
  close_stream(std::move(output_stream));
}

void follow_host_periods(AudioEngine& engine) {
  const bool output = follow_period(engine.output_stream, engine.output_buffer);
  const bool input = follow_period(engine.input_stream, engine.input_buffer);
  if ((output || input) && engine.input_stream) store_monitor_prefill(engine);
}

void set_input_channels(AudioEngine& engine, uint64_t first, uint64_t count) {
  if (first == engine.input_first_channel && count == engine.input_channel_count) return;
  engine.input_first_channel = first;
  engine.input_channel_count = count;
  if (!engine.input_stream) return;
  // Other channels: a new stream, connected afresh.
  const bool capture = engine.capture;
  close_input_stream(engine);
  engine.input_wiring.reset();
  open_input_stream(engine, engine.input_device, capture);
}

namespace {

void open_output_once(AudioEngine& engine) {
  if (engine.output_off) {
    drop_output_stream(engine);
    engine.output_device_name = "None";
    return;
  }
  Lookup found = lookup_device(engine, StreamDirection::Output, engine.output_device);
  if (!found.device && !is_asio_selected())
    if (AudioHostPtr host = current_audio_host()) found.device = host->default_device(StreamDirection::Output);
  if (!found.device) {
    engine.output_error = is_asio_selected() && found.list_error ? found.list_error->text()
                                                                  : std::string("No audio output device found");
    return;
  }
  engine.output_device_name = found.device->name().value_or("");
  auto config = found.device->default_config(StreamDirection::Output);
  if (!config) {
    engine.output_error = "Output config: " + config.error().text();
    return;
  }
  const DeviceConfig& dc = config.value();
  engine.output_rate = dc.rate;
  engine.output_channels = dc.channels;

  auto gate = std::make_shared<StreamGate>();
  auto built = build_with_buffer_rule(dc, engine.requested_buffer, engine.output_buffer, engine.output_buffer_fixed,
                                      [&](const StreamConfig& sc) {
                                        return build_output_stream(*found.device, sc, dc.format, engine.shared,
                                                                   engine.output_route, gate,
                                                                   error_callback_for(engine));
                                      });
  if (built.index() == 1) {
    engine.output_error = std::get<1>(std::move(built));
    return;
  }
  AudioStreamPtr stream = std::get<0>(std::move(built));
  restore_wiring_to(*stream, *found.device, engine.output_wiring);
  follow_period(stream, engine.output_buffer);
  // A stream that does not start is no open output: say why, keep none.
  if (auto started = stream->play(); !started) {
    engine.output_error = started.error().text();
    close_stream(std::move(stream));
    return;
  }
  drop_output_stream(engine);
  engine.output_stream = std::move(stream);
  engine.output_gate = std::move(gate);
  engine.output_error.reset();
  engine.output_lost = false;
}

}  // namespace

void open_output_stream(AudioEngine& engine) {
  open_output_once(engine);
  // A server that does not answer is asked again later, as one that went
  // away is.
  if (!engine.output_stream && !engine.output_off && !audio_host_answering()) engine.output_lost = true;
}

void set_output_device_choice(AudioEngine& engine, const OutputDeviceChoice& choice) {
  if (choice == current_output_choice(engine)) return;
  using Kind = OutputDeviceChoice::Kind;
  if (choice.kind == Kind::Device && is_asio_selected()) return select_asio_output_device(engine, choice.name);
  engine.shared->playing.store(false);
  if (choice.kind == Kind::Device) {
    engine.output_off = false;
    engine.output_device = choice.name;
  } else {
    engine.output_device.reset();
    engine.output_off = choice.kind == Kind::NoOutput;
  }
  drop_output_stream(engine);
  engine.output_error.reset();
  open_output_stream(engine);
  if (engine.input_stream) open_input_stream(engine, engine.input_device, engine.capture);
}

namespace {

std::vector<std::string> device_names(StreamDirection dir) {
  if (is_asio_selected()) return asio_driver_names();
  std::vector<std::string> names;
  AudioHostPtr host = current_audio_host();
  if (!host) return names;
  auto list = devices_for(*host, dir);
  if (!list) return names;
  for (auto& d : list.value())
    if (auto n = d->name()) names.push_back(*n);
  return names;
}

}  // namespace

std::vector<std::string> list_input_device_names() { return device_names(StreamDirection::Input); }
std::vector<std::string> list_output_device_names() { return device_names(StreamDirection::Output); }

}  // namespace korvane
