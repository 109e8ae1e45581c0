#include "app/commands/undo_redo.h"

#include <algorithm>
#include <utility>

#include "app/commands/capture_rule.h"
#include "app/commands/edit_frame.h"
#include "app/positions.h"

namespace korvane {

namespace {

// The view shows (nearly) all of the sample, so it should show all of the
// restored one too.
bool shows_whole_sample(const AppState& app) {
  if (app.doc->channels.empty()) return true;
  const double l = static_cast<double>(app.doc->length());
  return l < 17 || (app.view_start <= 0.5 && app.view_len >= 0.99 * l);
}

// Swaps in the entry's document and keeps the replaced one on `other`.
void swap_in(AppState& app, UndoEntry entry, std::vector<UndoEntry>& other) {
  const bool whole = shows_whole_sample(app);
  std::optional<float> bpm_now, varispeed_now;
  if (entry.window_bpm) {
    bpm_now = app.bpm;
    app.bpm = *entry.window_bpm;
  }
  if (entry.varispeed) {
    varispeed_now = app.varispeed;
    app.varispeed = *entry.varispeed;
  }
  other.push_back(UndoEntry{entry.label, std::move(app.doc), entry.selection, bpm_now, varispeed_now});
  app.doc = std::move(entry.doc);
  // The entry's audio comes back with its own generation: caches of the
  // samples are rebuilt only when the step changed the audio. A fresh
  // revision is written only into a document nobody else holds: one the
  // engine has not let go of yet is not copied for it (Undo stays a swap of
  // references), and what follows revisions is told directly instead.
  if (app.doc.use_count() == 1) stamp_marks_change(*app.doc);
  app.marker_sync_doc.reset();
  app.disinterleaved_revision.reset();
  if (whole) {
    app.view_start = 0;
    app.view_len = std::max<double>(static_cast<double>(app.doc->length()), 16);
  }
}

}  // namespace

bool undo(AppState& app) {
  if (app.undo_stack.empty()) return false;
  UndoEntry entry = std::move(app.undo_stack.back());
  app.undo_stack.pop_back();
  const Selection restored = entry.selection;
  swap_in(app, std::move(entry), app.redo_stack);

  app.selection = restored;
  app.selected_item.reset();
  if (app.selection) {
    if (app.doc->channels.empty()) {
      app.selection = SampleRange{0, 0};
    } else {
      app.selection = clamp_selection(app.selection, app.doc->length());
      clamp_view(app);
      const auto [start, end] = *app.selection;
      const double s = static_cast<double>(start);
      if (start < end && (s < app.view_start || s > app.view_start + app.view_len)) {
        app.view_start = s - 0.1 * app.view_len;
        clamp_view(app);
      }
    }
  }
  finish_edit(app);
  return true;
}

bool redo(AppState& app) {
  if (app.redo_stack.empty()) return false;
  UndoEntry entry = std::move(app.redo_stack.back());
  app.redo_stack.pop_back();
  // Back onto the undo stack without trimming: it only returns what undo took.
  swap_in(app, std::move(entry), app.undo_stack);
  finish_edit(app);
  return true;
}

void begin_undoable_edit(AppState& app, std::string label) {
  // While the input is captured the change goes into the recording itself,
  // as a marker added then does: an entry on top of "Record" or "Punch in"
  // would hold half a take, and undo would bring that back.
  const bool keep = !capturing_input(app) && (audio_bytes(*app.doc) <= kLargeAudioBytes || app.undo_large);
  if (keep) push_undo_snapshot(app, std::move(label));
  clear_undo_history(app, app.redo_stack);
}

WindowTempoBefore::WindowTempoBefore(const AppState& app)
    : bpm_(app.bpm), varispeed_(app.varispeed), newest_(app.undo_stack.empty() ? nullptr : app.undo_stack.back().doc.get()) {}

void WindowTempoBefore::keep(AppState& app, bool varispeed_too) const {
  if (app.undo_stack.empty() || app.undo_stack.back().doc.get() == newest_) return;
  app.undo_stack.back().window_bpm = bpm_;
  if (varispeed_too) app.undo_stack.back().varispeed = varispeed_;
}

}  // namespace korvane
