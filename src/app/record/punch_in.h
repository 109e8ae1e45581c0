#pragma once
// The running punch-in: the input recorded so far and how far it has been
// written over the document.
#include <cstdint>
#include <vector>

#include "app/clock.h"

namespace korvane {

struct PunchInSession {
  std::vector<float> samples;  // recorded input, interleaved over `channels`
  Moment phase_started;
  double play_from = 0.0;  // where playback starts; negative for a count-in
  uint64_t punch_start = 0;
  uint64_t punch_end = 0;  // exclusive
  uint64_t channels = 1;
  uint64_t spliced_to = 0;  // recorded audio is in the document up to here
  uint64_t lost_frames = 0;  // input lost on the way, kept in `samples` as silence
  uint32_t input_rate = 44'100;
  uint32_t play_start_count = 0;
  bool open_end = false;  // recording carries on past the range and the end
  enum Phase : uint8_t { WaitingForInput = 0, Playing = 1, Closing = 2, OpenEnd = 3 };
  uint8_t phase = WaitingForInput;
};

}  // namespace korvane
