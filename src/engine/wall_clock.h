#pragma once
// The system's precise wall-clock time as Unix seconds; 0 before 1970.
#include <time.h>

#include <cstdint>

#include "platform/audio_host.h"

namespace korvane {

inline double wall_clock_unix_seconds() noexcept {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The wall-clock time of an instant on the audio clock (audio_clock_now_ns).
// The two clocks are read side by side, so a callback preempted between
// taking its instant and stamping it (a loaded machine) moves no stamp.
inline double wall_clock_at(uint64_t audio_ns) noexcept {
  const uint64_t now = audio_clock_now_ns();
  const double wall = wall_clock_unix_seconds();
  if (audio_ns == 0) return wall;
  const uint64_t d = now > audio_ns ? now - audio_ns : audio_ns - now;
  const double seconds = static_cast<double>(d / 1000000000u) + static_cast<double>(d % 1000000000u) / 1e9;
  return now > audio_ns ? wall - seconds : wall + seconds;
}

}  // namespace korvane
