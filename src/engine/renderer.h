#pragma once
// The playback renderer: fills one output buffer with the document at the
// play position (speed, varispeed, looping, tape ramp, punch-in silence), the
// play-along takes, the monitored input and the metronome clicks. Runs on the
// output callback thread: it only tries locks, never allocates, and leaves
// the last release of a replaced document to the window (EngineShared's
// retire list).
#include <cstdint>

#include "engine/engine_shared.h"
#include "engine/render_state.h"

namespace korvane {

// Renders len interleaved samples over `channels` channels at `rate` Hz into
// a buffer the caller has filled with zeros.
void render_output(EngineShared& shared, float* buffer, uint64_t len, uint64_t channels, double rate,
                   RenderState& state) noexcept;

// Adds output frame `frame` of every take, read at `time` seconds with
// `gain`, into the buffer. A take shorter than the time adds nothing.
void mix_play_along_takes(float* buffer, uint64_t len, uint64_t channels, uint64_t frame, const PlayAlongList& takes,
                          double time, float gain) noexcept;

}  // namespace korvane
