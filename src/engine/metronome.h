#pragma once
// The metronome: the last stage of each rendered buffer. Counts beats by the
// play position, by a free-running preview count or by the recording clock,
// sounds a 30 ms click on each, and drives the play-along takes while a
// recording runs without playback.
#include <cstdint>

#include "engine/engine_shared.h"
#include "engine/render_state.h"
#include "tempo/tempo_map.h"

namespace korvane {

// What the document stage of the same buffer leaves for the click.
struct ClickInputs {
  bool clicks_active = false;     // metronome on, or counting in
  bool playing_at_start = false;  // `playing` as read at the buffer's start
  double doc_rate = 44100.0;      // 44,100 when no document was available
  const double* positions = nullptr;  // play position of each rendered frame
  uint64_t position_count = 0;
  const PlayAlongList* takes = nullptr;
};

void render_clicks(EngineShared& shared, float* buffer, uint64_t len, uint64_t channels, double rate,
                   RenderState& state, const ClickInputs& in) noexcept;

// Whole beat number of a beat position: floor, saturating; NaN is beat 0.
int64_t whole_beat(double beat) noexcept;
// Plain grid: the first beat of every bar (negative beats included).
bool plain_accent(int64_t beat, uint32_t beats_per_bar) noexcept;
// Tempo map: the first beat of a bar of the segment that holds the beat.
bool map_accent(const TempoMap& map, int64_t beat) noexcept;

}  // namespace korvane
