#pragma once
// Punch-in and count-in: playing from a pre-roll while the punch range is
// silenced, recording the input, and writing it over the range as it
// arrives, lined up through the playback and capture clocks.
#include <cstdint>

#include "app/app_state.h"

namespace korvane {

// The PunchIn command: finishes a running punch-in, else starts one over
// the selection, or a count-in over the whole sample from its start.
void start_punch_in(AppState& app);
// Once a frame while a punch-in runs.
void advance_punch_in(AppState& app);
// Writes the recorded audio over the document up to `position`.
void splice_punch_in(AppState& app, uint64_t position);
// Ends the punch-in, the one way every ending takes (Stop, Play, Record,
// PunchIn, close, a lost output, a linked window's Play or Stop): capture
// ends, and with `splice` every block still waiting and a loss after the
// last (as silence) join the take, which is written up to where it was
// heard. Without `splice` nothing more is kept.
void finish_punch_in(AppState& app, bool splice);

// The document position whose sound was heard when the last recorded frame
// was captured; 0 while the clocks are not known.
uint64_t punch_heard_position(const AppState& app);

}  // namespace korvane
