#pragma once
// Taking changes back and redoing them. Each swaps a whole document from one
// stack with the current one and keeps the replaced document on the other.
#include <string>
#include <vector>

#include "app/app_state.h"

namespace korvane {

// The window's work around its document (app/take.h), as an open that
// replaces it keeps it for Undo.
HeldWork held_work_of(const AppState& app);
// Whether undoing (or redoing) the entries of `stack` from `down_to` up
// brings other work into the window.
bool brings_other_work(const std::vector<UndoEntry>& stack, size_t down_to);

// An entry that carries work (an open) brings it back with its document,
// and keeps the window's on the other stack. False when there is nothing to
// undo.
bool undo(AppState& app);
// False when there is nothing to redo.
bool redo(AppState& app);

// The undo guard of changes made straight to the document (drags, tempo,
// dialogs): a snapshot under `label` unless the audio is large and undo for
// large samples is off, or the input is captured. Either way the redo stack goes, since what it holds
// no longer follows from the current document.
void begin_undoable_edit(AppState& app, std::string label);

// For a command that sets the window's tempo from the document: taken
// before it runs, `keep` ties the tempo the window had to the undo entry the
// command left (if it left one), so that undo puts that tempo back and redo
// the command's. With `varispeed_too`, the varispeed is tied to it as well
// (Bake in varispeed sets it back to 1).
class WindowTempoBefore {
 public:
  explicit WindowTempoBefore(const AppState& app);
  void keep(AppState& app, bool varispeed_too = false) const;

 private:
  float bpm_;
  float varispeed_;
  const SampleDoc* newest_;  // the newest undo entry's document before the command
};

}  // namespace korvane
