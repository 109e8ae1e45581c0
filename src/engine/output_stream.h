#pragma once
// The output stream: per-buffer clocks and start stamps, rendering through
// render_output into a float scratch, routing to the chosen device channels
// and conversion to the device's sample format.
#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/renderer.h"
#include "engine/stream_gate.h"
#include "platform/audio_host.h"

namespace korvane {

// A run of device channels as one code: first × 2 + (width − 1).
using OutputRoute = std::shared_ptr<std::atomic<uint64_t>>;

struct ChannelRun {
  uint64_t first = 0;
  uint64_t width = 2;
  bool operator==(const ChannelRun&) const = default;
};

// The route of a code on a device of `channels` channels; a run that does
// not fit falls back to the first one or two channels.
ChannelRun fit_output_route(uint64_t code, uint64_t channels);

struct OutputCallbackState {
  RenderState render;
  std::vector<float> scratch;  // room made when the stream is built
  std::shared_ptr<EngineShared> shared;
  OutputRoute route;
  uint64_t channels = 0;
  double rate = 0.0;
  bool was_playing = false;
  uint64_t last_playback_ns = 0;
  StreamGatePtr gate = std::make_shared<StreamGate>();
};

// A fresh state for a stream; `buffer_hint` sizes the scratch (frames).
OutputCallbackState make_output_callback_state(std::shared_ptr<EngineShared> shared, OutputRoute route,
                                               uint64_t channels, double rate, uint64_t buffer_hint);

void output_callback_f64(OutputCallbackState& st, double* data, size_t len, const OutputTiming& timing) noexcept;
void output_callback_f32(OutputCallbackState& st, float* data, size_t len, const OutputTiming& timing) noexcept;
void output_callback_i32(OutputCallbackState& st, int32_t* data, size_t len, const OutputTiming& timing) noexcept;
void output_callback_i16(OutputCallbackState& st, int16_t* data, size_t len, const OutputTiming& timing) noexcept;
void output_callback_u16(OutputCallbackState& st, uint16_t* data, size_t len, const OutputTiming& timing) noexcept;

// Builds (does not start) an output stream in the device's format, or
// returns the error text. Errors of the running stream go to `on_error`.
std::variant<AudioStreamPtr, std::string> build_output_stream(AudioDevice& device, const StreamConfig& config,
                                                              SampleFormat format, std::shared_ptr<EngineShared> shared,
                                                              OutputRoute route, StreamGatePtr gate,
                                                              StreamErrorCallback on_error);

}  // namespace korvane
