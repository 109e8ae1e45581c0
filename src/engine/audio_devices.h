#pragma once
// Opening, reopening and closing the window's streams: device lookup by
// name on the current host, the device's default configuration, the input
// channel selection, the buffer request with one fallback, the monitor
// prefill and the reporting of failures. Window thread only.
#include <optional>
#include <string>
#include <vector>

#include "engine/audio_engine.h"
#include "engine/input_stream.h"

namespace korvane {

// The buffer request for a device's range: a fixed size clamped into a real
// range, else the device's default (recorded as the minimum, or 256).
struct BufferRequest {
  std::optional<uint32_t> fixed;
  uint32_t recorded = 256;
};
BufferRequest plan_buffer(const std::optional<BufferRange>& range, uint32_t requested);
BufferRequest default_buffer(const std::optional<BufferRange>& range);

// Frames the monitor queue holds before the output takes from it.
uint32_t monitor_prefill(uint32_t input_buffer, uint32_t input_rate, uint32_t output_buffer, uint32_t output_rate);

// The user's selection fitted to a device of `channels` channels.
InputSelection fit_input_selection(uint64_t first, uint64_t count, uint64_t channels);

// Gives the recorded-block channel room for kRecordedBlockSeconds of input
// at `rate` and `channels` (never shrinks it). Only while no input is open.
void make_block_room(AudioEngine& engine, uint32_t rate, uint64_t channels);

// Returns an error text, or none on success. An input open on the same
// device serves as it is, with capture turned on or off; otherwise a new
// stream is built, the recorded-block channel first getting room for
// kRecordedBlockSeconds; one built to capture counts the time from this
// call (from `asked_ns` on the audio clock, when given) to its first buffer
// as input lost before it.
std::optional<std::string> open_input_stream(AudioEngine& engine, std::optional<std::string> device, bool capture,
                                             uint64_t asked_ns = 0);
// Capture off, the input left open: returns once no block is still on its
// way (bounded), so that draining the channel afterwards takes the last one.
void end_input_capture(AudioEngine& engine);
// Capture on again after end_input_capture, for a take whose ending failed
// (no memory to finish it): the time capture was off is counted as lost.
void resume_input_capture(AudioEngine& engine);
// Once capture has ended (at `now_ns` on the audio clock): the input that
// did not come since its last buffer, kept as the channel's lost tail so
// that the take lasts as long as the time that passed. Counted when the
// input was lost; on a host that goes on after a stall (JACK) when its
// buffers stopped far longer than a buffer's wait (a stopped server);
// elsewhere what lags past the stream's latency, or, `waited` (the frames
// up to `now_ns` were waited for, stop_input_at), all of it. Returns the
// frames.
uint64_t count_input_away(AudioEngine& engine, uint64_t now_ns, bool waited = false);
// Stop's key (`key_ns`, audio clock) on a host whose input reaches us later
// than it was captured (the system host; a bursty source hands on seconds
// at once): capture goes on for the frames captured before the key that are
// still on their way, and none after it is kept. False when there is
// nothing to wait for (no input, a lost one, or a host whose buffers come
// each cycle, JACK): the stop is now.
bool stop_input_at(AudioEngine& engine, uint64_t key_ns);
// The frames up to Stop's key are in, or were waited for as long as the
// stream's latency allows (or the input was lost meanwhile).
bool input_stop_due(const AudioEngine& engine, uint64_t now_ns);
// Streams are let go off the window's thread, waiting on the server only so
// long (stream_closer.h); their callbacks are shut out first.
void close_input_stream(AudioEngine& engine);
void drop_output_stream(AudioEngine& engine);
// The output's host ended it (its server went away): it is let go and
// `output_lost` set; true when that happened now.
bool drop_failed_output(AudioEngine& engine);
// The same for the input. One that captured sets `input_lost`: capture
// stays on for the stream that replaces it, and the time from its last
// block to that stream's first is counted as lost input.
bool drop_failed_input(AudioEngine& engine);
// An input that stopped delivering while capturing, on a host whose
// streams do not come back by themselves: no frames for its measured period
// (a bursty source's pause, or a few buffers) past its latency (in its
// first seconds it is waited for longer: a server that has just started, or
// a monitor source, may send nothing for seconds, and a bursty source's
// first burst may come a period after the opening). It is let go as a
// failed one is, with `input_lost` set; true when that happened now.
bool drop_stalled_input(AudioEngine& engine, uint64_t now_ns);
// Builds the input lost while capturing again, on the same device, and
// carries on capturing into the same channel (nothing waiting in it is
// dropped, and the capture is not stamped again). Returns an error text, or
// none once it runs; `input_lost` is then cleared. Not before the lost
// stream is gone (lost_input_closed).
std::optional<std::string> reopen_lost_input(AudioEngine& engine);
// An input that stopped delivering is let go off the window's thread,
// without waiting (its thread may be held by a stopped server): true once
// it is gone, or when none is being let go.
bool lost_input_closed(const AudioEngine& engine);
// A host that sets the buffer size itself may change it while the streams
// run (a JACK server's period): the recorded sizes follow the open streams,
// and with them the monitor prefill. The window calls it every frame.
void follow_host_periods(AudioEngine& engine);
void set_input_channels(AudioEngine& engine, uint64_t first, uint64_t count);
void open_output_stream(AudioEngine& engine);
void set_output_device_choice(AudioEngine& engine, const OutputDeviceChoice& choice);
AudioDevicePtr find_asio_device(const AudioEngine& engine);
std::vector<std::string> list_input_device_names();
std::vector<std::string> list_output_device_names();

}  // namespace korvane
