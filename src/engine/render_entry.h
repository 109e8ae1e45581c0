#pragma once
// The output callbacks' entry into the playback renderer. Until the renderer
// is part of the build, a stand-in renders silence with the renderer's own
// state record and signature, so the streams run end to end.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "engine/engine_shared.h"

#if __has_include("engine/renderer.h")
#include "engine/renderer.h"
#define KORVANE_HAS_RENDERER 1
#else
namespace korvane {

struct RenderState {
  std::optional<double> past_end_position;
  double tape_gain = 0.0;
  double monitor_phase = 0.0;
  int64_t beat_index = 0;
  double frames_to_beat = 0.0;
  int64_t next_beat = 0;
  uint64_t click_frame = std::numeric_limits<uint64_t>::max();
  uint64_t click_length = 0;
  TempoMapPtr tempo_map;
  double clock_frames = 0.0;
  double takes_clock = 0.0;
  float click_hz = 1000.0f;
  bool monitor_running = false;
  bool beat_known = false;
};

inline void render_output(EngineShared&, float*, uint64_t, uint64_t, double, RenderState&) noexcept {}

}  // namespace korvane
#endif
