#include "app/commands/undo_redo.h"

#include <algorithm>
#include <utility>

#include "app/commands/capture_rule.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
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

// The work an entry brings back, made before anything changes: the window's
// own, for the other stack, and a copy of the entry's takes to hold (the
// entry's stays as it is, for a failure to bring back).
struct WorkSwap {
  std::shared_ptr<const HeldWork> now;
  std::optional<HeldWork> back;
};

WorkSwap prepare_work_swap(AppState& app, const UndoEntry& entry) {
  WorkSwap swap;
  if (!entry.work) return swap;
  swap.now = std::make_shared<const HeldWork>(held_work_of(app));
  swap.back = *entry.work;
  keep_shared_markers_until_done(app);
  return swap;
}

void put_work_in_place(AppState& app, HeldWork work) {
  keep_takes_until_done(app, app.takes);
  app.takes = std::move(work.takes);
  app.project_path = std::move(work.project_path);
  app.sample_path = std::move(work.sample_path);
  app.current_take = work.current_take;
  app.take_counter = work.take_counter;
  app.shared_markers = std::move(work.shared_markers);
  app.synced_markers = std::move(work.synced_markers);
  app.shared_markers_rate = work.shared_markers_rate;
  app.play_along.clear();
  if (!app.takes.empty()) app.show_takes = true;
  ++app.work_serial;
}

// Swaps in the entry's document and keeps the replaced one on `other`.
void swap_in(AppState& app, UndoEntry entry, std::vector<UndoEntry>& other, WorkSwap work) {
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
  // Room was made on `other` before the entry left its stack: nothing here
  // allocates, so a failure cannot drop a document on the way.
  other.push_back(UndoEntry{std::move(entry.label), std::move(app.doc), entry.selection, bpm_now, varispeed_now,
                            std::move(work.now)});
  app.doc = std::move(entry.doc);
  if (work.back) put_work_in_place(app, std::move(*work.back));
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

HeldWork held_work_of(const AppState& app) {
  return HeldWork{app.project_path,  app.sample_path,    app.takes,          app.current_take,
                  app.take_counter,  app.shared_markers, app.synced_markers, app.shared_markers_rate};
}

bool brings_other_work(const std::vector<UndoEntry>& stack, size_t down_to) {
  for (size_t i = down_to; i < stack.size(); ++i)
    if (stack[i].work) return true;
  return false;
}

bool undo(AppState& app) {
  if (app.undo_stack.empty()) return false;
  app.redo_stack.reserve(app.redo_stack.size() + 1);
  WorkSwap work = prepare_work_swap(app, app.undo_stack.back());
  UndoEntry entry = std::move(app.undo_stack.back());
  app.undo_stack.pop_back();
  const Selection restored = entry.selection;
  swap_in(app, std::move(entry), app.redo_stack, std::move(work));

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
  app.undo_stack.reserve(app.undo_stack.size() + 1);
  WorkSwap work = prepare_work_swap(app, app.redo_stack.back());
  UndoEntry entry = std::move(app.redo_stack.back());
  app.redo_stack.pop_back();
  // Back onto the undo stack without trimming: it only returns what undo took.
  swap_in(app, std::move(entry), app.undo_stack, std::move(work));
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
