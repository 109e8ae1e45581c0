#pragma once
// Recording from the input into the window's document: starting, stopping
// and cancelling, and the per-frame poll that moves the captured blocks
// into the document under the record mode, the duration limit and the
// start trims that line the take up with what was heard.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/app_state.h"

namespace korvane {

// The Record command: stops a running recording, else starts one.
void toggle_recording(AppState& app);
// Failures open the error dialog; the window then stays idle.
void start_recording(AppState& app);
// Takes the last blocks, closes the input and finishes the document.
void stop_recording(AppState& app);
// Stop as the keys ask for it: the take ends at this moment. An input that
// hands on its frames later than it captures them (a bursty source) is
// waited for, as long as its latency, while the window goes on; a second
// Stop meanwhile ends the recording at once, at the first key.
void stop_recording_at_key(AppState& app);
// Every frame: ends a recording whose Stop waited, once the frames up to
// its key are in.
void stop_recording_when_due(AppState& app);
// Stops and undoes the recording, or ends a punch-in keeping nothing.
void cancel_recording(AppState& app);

// Once a frame (and once more at stop): drains the recorded blocks and
// applies them. Nothing unless a recording runs.
void poll_recorder(AppState& app);

// Before Stop ends capture, when the last writing of input found no memory
// (blocks are held): room in the recording's channels for all the input
// still to be written (held, or waiting in the channel, which holds at most
// its room) and a second more, made while capture runs. A Stop without the
// memory for it fails here, before capture is touched, so the recording
// goes on without a gap; with it, the writing after capture ends needs no
// more room. Changes no sample.
void make_room_for_recorded_input(AppState& app);

// Once capture has ended (at stop): the last blocks, the input lost after
// them (kept as silence at the end) and what the resampler still holds go
// into the document, all of them or (memory ran out) none.
void finish_recorded_input(AppState& app);

// The status of input lost while recording (or, `waiting`, while the
// recorder waits for its trigger and records nothing), and the note on a
// finished take's status of the input lost in it ("" when none).
// Input is lost either because the window fell behind (the block channel
// had no room) or because the audio system did not deliver it (cycles its
// server skipped, a server gone or stopped): the status names the one seen.
enum class LossCause : uint8_t { WindowBehind, AudioSystem };
// The cause of the losses told now, from the channel's count of what it
// dropped since they were last told.
LossCause loss_cause(AppState& app);
std::string lost_input_status(uint64_t frames, uint32_t rate, bool waiting = false,
                              LossCause cause = LossCause::WindowBehind);
std::string lost_input_note(uint64_t frames, uint32_t rate);
// The status's note that the recording kept the form it was recorded in,
// without the memory to `missing` ("stretch it"); empty without one.
std::string kept_as_recorded_note(const char* missing);

// Stamps new audio in `doc` (the window's document, which had audio
// generation `generation`) that changed only samples [first, end), and
// tells the caches of the samples (peak summaries, mono mix) so, that they
// bring what they hold up to date there instead of starting again.
void stamp_recorded_audio(AppState& app, SampleDoc& doc, uint64_t generation, uint64_t first,
                          uint64_t end = UINT64_MAX);

// Appends one interleaved block of `len` samples over `channels` channels
// to the document. Returns the lowest sample position it wrote.
uint64_t append_recorded_block(AppState& app, const float* block, size_t len, uint64_t channels);

// The pre-roll queue: a push keeps at most half a second of input (the
// newest block always stays); draining takes every block, oldest first.
void queue_preroll_block(AppState& app, RecordedBlock block, uint64_t frames, uint32_t input_rate);
PreRollQueue drain_preroll_blocks(AppState& app);

// Removes n samples at `position` (n > 0) or inserts -n zeros there
// (n < 0); markers at or after it move along, never before it.
void shift_recording_start(AppState& app, uint64_t position, int64_t n);

// The duration limit in frames for the document, none without one.
std::optional<uint64_t> recording_limit_frames(const RecDurationLimit& limit, uint32_t rate, uint64_t channels);

// A Started time further than this from the capture clock is not believed.
inline constexpr double kMaxLinkedOffsetSeconds = 5.0;

// The link messages of a recording to the linked window.
void send_play_to_linked_window(AppState& app);
void send_stop_to_linked_window(AppState& app);

}  // namespace korvane
