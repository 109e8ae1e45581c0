#pragma once
// Cycles of a JACK server that never reached a client. The server's frame
// clock moves on by a period every cycle it runs; when the client's process
// was stopped (a debugger, a suspended machine, a swap storm) or the server
// skipped it, the next cycle that reaches the client starts further on than
// where the last one ended. A cycle that only comes late starts where the
// last one ended and counts nothing.
#include <jack/types.h>

#include <cstdint>
#include <optional>

namespace korvane {

// Frames between the end of the last cycle the client saw (`expected`, the
// start of the cycle it should see next; none before its first) and the
// start of this one, on the server's 32-bit frame clock, which wraps. A
// start before the expected one (a clock that began again) counts nothing.
inline uint32_t jack_frames_skipped(std::optional<jack_nframes_t> expected, jack_nframes_t start) {
  if (!expected) return 0;
  const uint32_t ahead = static_cast<uint32_t>(start - *expected);
  return ahead < 0x80000000u ? ahead : 0;
}

}  // namespace korvane
