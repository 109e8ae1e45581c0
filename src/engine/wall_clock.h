#pragma once
// The system's precise wall-clock time as Unix seconds; 0 before 1970.
#include <time.h>

namespace korvane {

inline double wall_clock_unix_seconds() noexcept {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace korvane
