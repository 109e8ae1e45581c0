#pragma once
// One action of the window (a command, a drop, a dialog's answer) either
// happens or leaves the window as it was: an exception inside it puts the
// document, its undo and redo history, the takes and the marks of the view
// back, and the user is told what failed. The window goes on.
#include <exception>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/app_state.h"

namespace korvane {

inline constexpr const char* kNoMemoryToResampleDropStatus = "Not enough memory to resample the dropped file";
inline constexpr const char* kNoMemoryToResampleStatus = "Not enough memory to resample the audio";

// The words of an action, as text or made only once the action failed
// (building them costs allocations a failure may no longer have).
class ActionName {
 public:
  ActionName(std::string_view words) : words_(words) {}
  ActionName(const char* words) : words_(words) {}
  ActionName(const std::string& words) : words_(words) {}
  template <class Make>
    requires std::is_invocable_r_v<std::string, const Make&>
  ActionName(const Make& make)
      : make_(&make), call_([](const void* m) { return (*static_cast<const Make*>(m))(); }) {}
  std::string text() const { return call_ ? call_(make_) : std::string(words_); }

 private:
  std::string_view words_;
  const void* make_ = nullptr;
  std::string (*call_)(const void*) = nullptr;
};

// The message as one line on standard error as well, for whoever started
// the window from a terminal (the status goes on to the next message). It
// is written straight from the text, since memory may be short.
void write_error_line(std::string_view message) noexcept;

// What a failed action says: "Not enough memory to {action}" when memory ran
// out, "Could not {action}: {reason}" otherwise.
std::string failure_message(std::string_view action, const std::exception_ptr& failure);

// Runs step as one action; the message of a failure goes to the status, or
// to an error box when `in_box` (a file that could not be opened). Inside
// another action the step simply runs and the outer one puts the window
// back, but a failure is told in the words of the innermost action, the one
// the user took.
void run_guarded_step(AppState& app, const ActionName& action, void (*step)(void*), void* context, bool in_box);

template <class Step>
void run_guarded(AppState& app, const ActionName& action, Step&& step, bool in_box = false) {
  run_guarded_step(
      app, action, [](void* s) { (*static_cast<std::remove_reference_t<Step>*>(s))(); },
      const_cast<void*>(static_cast<const void*>(&step)), in_box);
}

// Runs `make`, which builds something beside the window's state: false
// when memory ran out for it, and what it made is gone.
template <class Make>
bool made_in_memory(Make&& make) {
  try {
    make();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// For a step of every frame, where keeping the state aside each time would
// cost more than the step: an exception is reported the same way, and the
// window goes on with what the step left.
void run_caught_step(AppState& app, std::string_view action, void (*step)(void*), void* context);

template <class Step>
void run_caught(AppState& app, std::string_view action, Step&& step) {
  run_caught_step(
      app, action, [](void* s) { (*static_cast<std::remove_reference_t<Step>*>(s))(); },
      const_cast<void*>(static_cast<const void*>(&step)));
}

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
// Called before an action replaces the markers shared between takes (or
// the list they were last synced with): a failure of the action puts them
// back. A drag step's in-place update of the one or two markers it moved
// needs no call: the next sync sets right what a failure left half done.
void keep_shared_markers_until_done(AppState& app);

// Called before a step changes the marks of the window's document in place,
// with no copy and no undo entry (a drag's step, a marker added during a
// recording, a sync of the shared markers), once the document is the
// window's own: the marks it held when the action started are kept, so that
// a failure of the action puts them back. A document copied during the
// action needs nothing: a failure drops it. The loops, the downbeat and the
// stamps are kept, and of the markers the whole list, or only the entries
// at `entries` for a step that changes those and leaves the list's order
// (a step then costs what it moves).
void keep_marks_until_done(AppState& app);
void keep_marks_until_done(AppState& app, std::span<const uint64_t> entries);

}  // namespace korvane
