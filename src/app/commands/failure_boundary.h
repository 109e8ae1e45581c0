#pragma once
// One action of the window (a command, a drop, a dialog's answer) either
// happens or leaves the window as it was: an exception inside it puts the
// document, its undo and redo history, the takes and the marks of the view
// back, and the user is told what failed. The window goes on.
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"

namespace korvane {

inline constexpr const char* kNoMemoryToResampleDropStatus = "Not enough memory to resample the dropped file";
inline constexpr const char* kNoMemoryToResampleStatus = "Not enough memory to resample the audio";

// What a failed action says: "Not enough memory to {action}" when memory ran
// out, "Could not {action}: {reason}" otherwise.
std::string failure_message(std::string_view action, const std::exception_ptr& failure);

// Runs step as one action; the message of a failure goes to the status, or
// to an error box when `in_box` (a file that could not be opened). Inside
// another action the step simply runs: the outer one answers for both.
void run_guarded(AppState& app, std::string_view action, const std::function<void()>& step, bool in_box = false);

// For a step of every frame, where keeping the state aside each time would
// cost more than the step: an exception is reported the same way, and the
// window goes on with what the step left.
void run_caught(AppState& app, std::string_view action, const std::function<void()>& step);

// The window lets go of `doc` (a document it replaced, an entry of its
// history, a take): inside an action it stays alive until the action ends,
// so that a failure can put it back; outside one, `after` happens now. The
// state a failure goes back to owns no document (a second owner would make
// every write copy the audio): what an action drops is handed here instead.
void keep_until_done(AppState& app, DocPtr doc, AfterAction after);
// Room for n more of them, made before the caller lets go of anything (the
// action keeps room for several from its start).
void make_room_to_keep(AppState& app, size_t n);

// The same for a take about to be dropped (its documents are moved out),
// and for all of `takes`, which it empties; they are freed after the action.
void keep_take_until_done(AppState& app, Take& take);
void keep_takes_until_done(AppState& app, std::vector<Take>& takes);

}  // namespace korvane
