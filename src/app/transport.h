#pragma once
// Play, pause, stop and the loop choice. The window plays nothing itself: it
// sets positions, the loop range, the speed and the transport flags that the
// output callback reads.
#include <chrono>
#include <cstdint>

#include "app/app_state.h"

namespace korvane {

// Play, or pause while playing (resume while the stop ramp runs). Play
// passes 1.0, half speed 0.5.
void play_pause(AppState& app, float speed);
// With the output set to None, lost with its server and not back yet, or
// not found at all ("No audio output device found"): says there is nothing
// to play through, leaves the transport stopped and returns true. A lost or
// missing output is tried again first.
bool refused_without_output(AppState& app);
// The not-found case alone, for Record: an output set to None or lost with
// its server still lets the input record.
bool refused_without_output_device(AppState& app);
// Every frame: streams whose server went away are let go at once, before
// anything opens a client again. A lost output stops the transport (no
// callback would finish a stop any more) and is tried again every few
// seconds until the server answers. A recording that lost its input (its
// server went away, or it stopped delivering) keeps
// what it has and goes on once the input is back, the time between kept as
// silence; when the input does not come back within kInputReturnWait, the
// recording stops. A punch-in that lost either ends, keeping what it
// captured. A server that stops answering (its calls do not come back) and
// answers again is said too. The user is told each time.
void lost_streams_step(AppState& app, Moment now);
inline constexpr std::chrono::seconds kInputReturnWait{60};
inline constexpr std::chrono::milliseconds kInputRetryEvery{400};
// The range playback starts over: the selection, else the current loop
// while looping (a loop queued and already taken becomes current), else
// the whole document.
void apply_play_range(AppState& app);
// Stop and return to the selection's start; a second stop returns to 0.
void stop_transport(AppState& app);
// Makes loop i current, or queues it after the current pass.
void select_loop(AppState& app, uint64_t index);
// The next (+1) or previous (-1) loop.
void step_loop(AppState& app, int direction);

}  // namespace korvane
