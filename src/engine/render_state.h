#pragma once
// What one output stream's renderer keeps between buffers. Made with the
// stream, on the window's thread, so every table and list it needs already
// has its room when the audio thread starts using it.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "tempo/tempo_map.h"

namespace korvane {

// Wall-clock time in Unix seconds (0 before 1970). Tests hand in their own.
using WallClock = double (*)() noexcept;

// One precomputed click of each pitch at one output rate.
struct ClickTables {
  double rate = 0.0;  // 0: no tables, clicks are computed as they sound
  std::vector<float> accent;
  std::vector<float> plain;
};

inline constexpr float kAccentClickHz = 1600.0f;
inline constexpr float kPlainClickHz = 1000.0f;
// Frames a render call handles at once unless the state is made for more.
inline constexpr uint64_t kDefaultRenderFrames = 4096;

struct RenderState {
  RenderState();
  // A fresh state for an output stream at `rate`; `max_frames` sizes the
  // per-buffer position list (longer buffers are rendered in pieces).
  explicit RenderState(double rate, uint64_t max_frames = kDefaultRenderFrames);

  std::optional<double> past_end_position;
  double tape_gain = 0.0;
  double monitor_phase = 0.0;
  int64_t beat_index = 0;
  double frames_to_beat = 0.0;
  int64_t next_beat = 0;
  uint64_t click_frame = std::numeric_limits<uint64_t>::max();  // the largest: no click yet
  uint64_t click_length = 0;
  TempoMapPtr tempo_map;
  double clock_frames = 0.0;
  double takes_clock = 0.0;
  float click_hz = kPlainClickHz;
  bool monitor_running = false;
  bool beat_known = false;

  // Play position of each frame of the current buffer while clicks are
  // active; its capacity never changes on the audio thread.
  std::vector<double> positions;
  ClickTables clicks;
  WallClock wall_clock;
  // The wall clock as the piece being rendered began, read before any of
  // its work: a stamp taken later would be late by however long the thread
  // was held up rendering.
  double piece_wall = 0.0;
};

// Click length in output frames: 30 ms, truncated.
uint64_t click_length_at(double rate);
// Sample `frame` of a click at `hz`: 0.45 sin(2 pi f t) e^(-140 t), in floats.
float click_sample(float hz, uint64_t frame, double rate) noexcept;
ClickTables make_click_tables(double rate);

}  // namespace korvane
