#include "app/commands/edit_frame.h"

#include <algorithm>

#include "app/commands/capture_rule.h"
#include "app/commands/failure_boundary.h"

namespace korvane {

bool edits_allowed(const AppState& app) { return !capturing_input(app); }

bool keeps_undo(const AppState& app) {
  return app.undo_large || !app.doc || audio_bytes(*app.doc) <= kLargeAudioBytes;
}

namespace {

// The undo entry (or giving up undo) and redo cleared; then `unique` makes the
// document the edit's own (a copy of its audio with `copies`).
template <class Unique>
SampleDoc& begin_edit_with(AppState& app, std::string label, Unique&& unique, bool copies = false) {
  const bool undo = keeps_undo(app);
  if (undo) {
    push_undo_snapshot(app, std::move(label));
  } else {
    give_up_undo_history(app, app.undo_stack);
    set_status(app, kUndoOffStatus);
  }
  if (undo && copies && app.doc && audio_bytes(*app.doc) >= kMakeAheadBytes) {
    // The redo history of a long document is the memory its copy is written
    // into, mapped in already: fresh memory instead would cost the edit many
    // times the copy and hold a third copy of the audio meanwhile. A failure
    // does not bring it back.
    give_up_undo_history(app, app.redo_stack);
  } else {
    // Without undo nothing brings an older document back: keep no memory
    // for one (the redo history is freed once the edit has succeeded).
    clear_undo_history(app, app.redo_stack, undo ? AfterAction::reuse : AfterAction::free);
  }
  SampleDoc& doc = unique();
  if (!undo) app.spare_buffers.clear();
  return doc;
}

}  // namespace

SampleDoc& begin_edit(AppState& app, std::string label, const ChannelCopy* copy, uint64_t grow_by,
                      const ChannelRangeCopy* ranged) {
  return begin_edit_with(
      app, std::move(label),
      [&]() -> SampleDoc& { return make_doc_unique_reusing(app.doc, app.spare_buffers, copy, grow_by, ranged); }, true);
}

SampleDoc& begin_edit_with_audio(AppState& app, std::string label, ChannelBuffers audio) {
  return begin_edit_with(app, std::move(label),
                         [&]() -> SampleDoc& { return make_doc_unique_with_audio(app.doc, std::move(audio)); });
}

SampleDoc& begin_marks_edit(AppState& app, std::string label) {
  return begin_edit_with(app, std::move(label), [&]() -> SampleDoc& { return make_doc_unique(app.doc); });
}

void clamp_view(double& view_start, double& view_len, uint64_t length) {
  if (length == 0) return;
  const double l = static_cast<double>(length);
  view_len = std::min(std::max(view_len, std::min(l, 16.0)), std::max(l, 16.0));
  view_start = std::min(std::max(view_start, 0.0), std::max(l - view_len, 0.0));
}

void finish_edit(AppState& app) {
  app.modified = true;
  const uint64_t length = app.doc->length();
  app.selection = clamp_selection(app.selection, length);
  if (!app.doc->channels.empty()) clamp_view(app.view_start, app.view_len, length);
  hand_document_to_engine(app);
}

namespace {

// Documents the engine let go of: their audio goes to the spare buffers,
// unless undo is off for the current document (nothing would come back).
void keep_released(AppState& app, std::vector<DocPtr>& released) {
  const AfterAction after = keeps_undo(app) ? AfterAction::reuse : AfterAction::free;
  make_room_to_keep(app, released.size());
  for (auto& d : released) keep_until_done(app, std::move(d), after);
}

}  // namespace

void hand_document_to_engine(AppState& app) {
  std::vector<DocPtr> released;
  publish_document_to_engine(app.shared(), app.doc, &released);
  keep_released(app, released);
}

void collect_engine_leftovers(AppState& app) {
  // A document the engine let go of may have stayed here while an undo
  // entry still held it; once that entry is gone its memory is reused.
  std::vector<DocPtr> released;
  collect_retired(app.shared(), &released);
  keep_released(app, released);
}

}  // namespace korvane
