#pragma once
// One action of the window (a command, a drop, a dialog's answer) either
// happens or leaves the window as it was: an exception inside it puts the
// document, its undo and redo history, the takes and the marks of the view
// back, and the user is told what failed. The window goes on.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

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

// Called when a document's buffers are handed on for reuse while an action
// runs: the state a failure would go back to lets go of an undo entry's
// document (the oldest entries an edit gives up to make room for its copy),
// and that entry is not brought back. Redo entries are kept until the
// action has succeeded.
void forget_guarded_doc(AppState& app, const SampleDoc* doc);

}  // namespace korvane
