#pragma once
// Counts the clicks of a double-click from the times the display server
// stamped on the presses. The window reads its events once a frame, so on a
// slow frame a person's two clicks are read late and together; timing them
// by when they were read would take a double-click for two single clicks.
#include <array>
#include <cstdint>

namespace korvane {

class ClickCounter {
 public:
  ClickCounter(uint32_t max_gap_ms, int radius) : max_gap_ms_(max_gap_ms), radius_(radius) {}

  // A press of `button` (1-based) stamped `time_ms` by the server, at (x, y):
  // 1 for a first click, 2 for the second of a double-click, and so on.
  // The server's clock is 32 bits of milliseconds and wraps.
  int press(int button, uint32_t time_ms, int x, int y);

 private:
  struct Last {
    bool seen = false;
    uint32_t time = 0;
    int x = 0, y = 0;
    int count = 0;
  };
  static constexpr int kButtons = 16;
  uint32_t max_gap_ms_;
  int radius_;
  std::array<Last, kButtons> last_{};
};

}  // namespace korvane
