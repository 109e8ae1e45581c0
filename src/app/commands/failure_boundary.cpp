#include "app/commands/failure_boundary.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "app/commands/edit_frame.h"
#include "app/undo.h"
#include "engine/engine_shared.h"

namespace korvane {

// The part of the window an action may change and a failure puts back.
struct GuardedState {
  DocPtr doc;
  std::vector<UndoEntry> undo, redo;
  bool modified = false;
  Selection selection;
  std::optional<uint64_t> selected_item;
  double view_start = 0.0, view_len = 0.0;
  std::vector<Take> takes;
  uint32_t current_take = 0, take_counter = 0;
  std::vector<Marker> shared_markers, synced_markers;
  std::optional<std::filesystem::path> project_path, sample_path;
  float bpm = 0.0f;
  uint32_t beats_per_bar = 0;

  explicit GuardedState(const AppState& app)
      : doc(app.doc),
        undo(app.undo_stack),
        redo(app.redo_stack),
        modified(app.modified),
        selection(app.selection),
        selected_item(app.selected_item),
        view_start(app.view_start),
        view_len(app.view_len),
        takes(app.takes),
        current_take(app.current_take),
        take_counter(app.take_counter),
        shared_markers(app.shared_markers),
        synced_markers(app.synced_markers),
        project_path(app.project_path),
        sample_path(app.sample_path),
        bpm(app.bpm),
        beats_per_bar(app.beats_per_bar) {}

  void restore(AppState& app) {
    // Entries whose audio was already handed on for reuse cannot come back.
    auto kept = [](std::vector<UndoEntry>& stack) {
      std::erase_if(stack, [](const UndoEntry& e) { return !e.doc; });
      return std::move(stack);
    };
    app.undo_stack = kept(undo);
    app.redo_stack = kept(redo);
    app.modified = modified;
    app.selection = selection;
    app.selected_item = selected_item;
    app.view_start = view_start;
    app.view_len = view_len;
    app.takes = std::move(takes);
    app.current_take = current_take;
    app.take_counter = take_counter;
    app.shared_markers = std::move(shared_markers);
    app.synced_markers = std::move(synced_markers);
    app.project_path = std::move(project_path);
    app.sample_path = std::move(sample_path);
    app.bpm = bpm;
    app.beats_per_bar = beats_per_bar;
    if (app.doc != doc) {
      app.doc = std::move(doc);
      hand_document_to_engine(app);
    }
  }
};

std::string failure_message(std::string_view action, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Not enough memory to " + std::string(action);
  } catch (const std::length_error&) {
    return "Not enough memory to " + std::string(action);
  } catch (const std::exception& e) {
    return "Could not " + std::string(action) + ": " + e.what();
  } catch (...) {
    return "Could not " + std::string(action);
  }
}

namespace {

// Tells the user what failed. Memory may still be short here: a message that
// cannot be made gives way to a fixed one, and one that cannot be kept at all
// leaves the status empty rather than end the window.
void report_failure(AppState& app, const ActionName& action, const std::exception_ptr& failure, bool in_box) {
  try {
    const bool inner = !app.failed_action.empty();
    if (inner) in_box = app.failed_action_in_box;
    std::string words = inner ? std::move(app.failed_action) : action.text();
    std::string message = failure_message(words, failure);
    if (in_box)
      show_error(app, std::move(message));
    else
      set_status_owned(app, std::move(message));
  } catch (...) {
    app.status_text.clear();
    try {
      set_status_owned(app, "Not enough memory");
    } catch (...) {
    }
  }
  app.failed_action.clear();
  app.failed_action_in_box = false;
}

// Inside a running action: the innermost failing action names the failure.
void name_inner_failure(AppState& app, const ActionName& action, bool in_box) noexcept {
  if (!app.failed_action.empty()) return;
  try {
    app.failed_action = action.text();
    app.failed_action_in_box = in_box;
  } catch (...) {
    app.failed_action.clear();
  }
}

}  // namespace

void run_guarded_step(AppState& app, const ActionName& action, void (*step)(void*), void* context, bool in_box) {
  if (app.guarded) {
    try {
      step(context);
    } catch (...) {
      name_inner_failure(app, action, in_box);
      throw;
    }
    return;
  }
  std::exception_ptr failure;
  std::optional<GuardedState> before;
  app.failed_action.clear();
  try {
    before.emplace(app);
    app.guarded = &*before;
    step(context);
  } catch (...) {
    failure = std::current_exception();
  }
  app.guarded = nullptr;
  if (!failure) {
    // What only the kept state still held can serve the next copy.
    if (before)
      for (auto* stack : {&before->undo, &before->redo})
        for (UndoEntry& e : *stack)
          if (e.doc && e.doc.use_count() == 1) give_spare_buffers(app, std::move(e.doc));
    return;
  }
  // Whatever the step left half done is dropped before the message is made,
  // so that the memory it held is back.
  try {
    if (before) before->restore(app);
    before.reset();
    // The engine plays what the window shows, whatever the step had handed it.
    if (engine_document(app.shared()) != app.doc) hand_document_to_engine(app);
  } catch (...) {
    before.reset();
  }
  report_failure(app, action, failure, in_box);
}

void run_caught_step(AppState& app, std::string_view action, void (*step)(void*), void* context) {
  try {
    step(context);
  } catch (...) {
    report_failure(app, action, std::current_exception(), false);
  }
}

void forget_guarded_doc(AppState& app, const SampleDoc* doc) {
  if (!app.guarded || !doc) return;
  // Only the oldest undo entries are given up before an action ends (to
  // make room for its copy); redo stays whole until the action has
  // succeeded.
  for (UndoEntry& e : app.guarded->undo)
    if (e.doc.get() == doc) e.doc.reset();
}

}  // namespace korvane
