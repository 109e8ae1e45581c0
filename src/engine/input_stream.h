#pragma once
// The input stream: one pass over each captured buffer converts the selected
// channels to float with the input gain, raises the input peaks, stamps the
// first capture, sends a recorded block while capturing and queues stereo
// frames for the output while monitoring.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/capture_clock.h"
#include "engine/engine_shared.h"
#include "engine/recorded_blocks.h"
#include "engine/stream_gate.h"
#include "platform/audio_host.h"

namespace korvane {

struct InputCallbackState {
  RecordedBlockSender blocks;
  std::vector<StereoFrame> monitor_scratch;  // room for 8,192 frames
  std::shared_ptr<EngineShared> shared;
  uint64_t device_channels = 1;
  uint64_t first_channel = 0;
  uint64_t channel_count = 1;
  StreamGatePtr gate = std::make_shared<StreamGate>();
  // Hosts without a cycle clock: the stream's frame count against the time,
  // and the instant the take's first frame is wanted from (0: none waits).
  CaptureClock clock;
  uint64_t start_from_ns = 0;
  bool start_waits = false;
  bool start_pads = false;  // the time to the first frame is silence
  // Frames held while the take's start waits for a lag run's verdict (by
  // their arrival they may be placed up to a burst too late), and those the
  // host said it lost between them.
  uint64_t start_held = 0;
  uint64_t start_held_lost = 0;
  // A new stream's line may move back in its first buffers (a burst handed
  // on in parts): the take was placed by the first, and its frames from
  // then on that far too late, to be left out. Since when, and the line.
  uint64_t placed_at_ns = 0;
  int64_t placed_anchor_ns = 0;
  uint64_t owed_skip = 0;
  // Blocks held back and sent since capture last turned on.
  uint64_t released_in_capture = 0;
};

struct InputSelection {
  uint64_t first = 0;
  uint64_t count = 1;
};

// Frames at `rate` from one instant to a later one on the audio clock,
// rounded; 0 when `to` is not later.
uint64_t frames_between(uint64_t from_ns, uint64_t to_ns, uint32_t rate);

InputCallbackState make_input_callback_state(RecordedBlockSender blocks, std::shared_ptr<EngineShared> shared,
                                             uint64_t device_channels, InputSelection selection);

void input_callback_f64(InputCallbackState& st, const double* data, size_t len, const InputTiming& timing) noexcept;
void input_callback_f32(InputCallbackState& st, const float* data, size_t len, const InputTiming& timing) noexcept;
void input_callback_i32(InputCallbackState& st, const int32_t* data, size_t len, const InputTiming& timing) noexcept;
void input_callback_i16(InputCallbackState& st, const int16_t* data, size_t len, const InputTiming& timing) noexcept;
void input_callback_u16(InputCallbackState& st, const uint16_t* data, size_t len, const InputTiming& timing) noexcept;

// Builds (does not start) an input stream; the selection must fit the device.
std::variant<AudioStreamPtr, std::string> build_input_stream(AudioDevice& device, const StreamConfig& config,
                                                             SampleFormat format, std::shared_ptr<EngineShared> shared,
                                                             RecordedBlockSender blocks, InputSelection selection,
                                                             StreamGatePtr gate, StreamErrorCallback on_error);

}  // namespace korvane
