/*
 * Keeps the takes of a session: the current document is filed into `app.takes`, sorted by number,
 * while another document becomes current, and takes are switched, deleted and exported from that
 * list. `keep_timeline_as_take` moves the document's undo and redo history into the take along
 * with it. `new_take` and `switch_to_take` sync shared markers first, so the outgoing take's
 * markers reach the shared set before it is stored. `sync_shared_markers` either adopts a take's
 * edited plain markers as the shared ones or merges the shared ones into the current document,
 * carrying selection, drag and dialog indices across the change. Play-along takes are picked by
 * number and published to the engine only when their list changes.
 */
#include "app/commands/take_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app/buffer_pool.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "app/record/recorder.h"
#include "app/transport.h"
#include "takes/shared_markers.h"
#include "takes/take_export.h"

namespace korvane {

namespace {

// A null document and an empty one both count as holding no audio.
bool holds_audio(const DocPtr& doc) { return doc && doc->length() > 0; }

// Stable, so takes with equal numbers keep their order.
void sort_takes(std::vector<Take>& takes) {
  std::stable_sort(takes.begin(), takes.end(), [](const Take& a, const Take& b) { return a.number < b.number; });
}

void drop_from_play_along(AppState& app, uint32_t number) {
  std::erase(app.play_along, number);
}

// A new take starts stereo with no frames, float depth, 44100 Hz; number 7 gives "Recording 07",
// while 123 stays "Recording 123".
SampleDoc empty_take_doc(uint32_t number) {
  SampleDoc doc = new_sample_doc();
  doc.title = fmt::format("Recording {:02}", number);
  doc.channels.assign(2, {});
  doc.rate = 44'100;
  doc.tempo = 120.0f;
  doc.depth = SampleDepth::Float32;
  return doc;
}

// Floored at 1 so the rate ratio in `switch_to_take` never divides by zero.
double rate_of(const SampleDoc& doc) { return static_cast<double>(std::max<uint32_t>(doc.rate, 1)); }

}  // namespace

// The take shares the document pointer. The stacks are cleared after the move so the new current
// document starts with no history.
void keep_timeline_as_take(AppState& app, uint32_t number) {
  Take take;
  take.overview = take_overview(app.doc->channels);
  take.undo = std::move(app.undo_stack);
  take.redo = std::move(app.redo_stack);
  app.undo_stack.clear();
  app.redo_stack.clear();
  take.doc = app.doc;
  take.number = number;
  take.modified = app.modified;
  app.takes.push_back(std::move(take));
  sort_takes(app.takes);
}

// While recording freely, the take is cut: recording stops, a new take is made if something was
// recorded (the nested call then takes the normal path), and recording restarts into the new
// document.
void new_take(AppState& app) {
  if (app.recording && !app.punch_in) {
    stop_recording(app);
    if (holds_audio(app.doc)) new_take(app);
    start_recording(app);
    return;
  }
  if (app.punch_in || app.triggered) {
    set_status(app, "Stop recording first");
    return;
  }
  if (!holds_audio(app.doc)) {
    set_status(app, "Record or load something first, then start a new take");
    return;
  }
  EngineShared& e = app.shared();
  e.playing = false;
  sync_shared_markers(app);
  keep_shared_markers_until_done(app);
  // The first take kept seeds the shared markers from this document's plain markers, at its rate.
  if (app.takes.empty()) {
    app.shared_markers = plain_markers_of(app.doc->markers);
    app.shared_markers_rate = app.doc->rate;
  }
  // The outgoing document is stored under `current_take`, then the counter gives the next number.
  // After loading take 1 with the counter at 4, take 1 is stored and the new one is 5.
  keep_timeline_as_take(app, app.current_take);
  app.take_row_selected = false;
  app.show_takes = true;
  app.take_counter += 1;
  app.current_take = app.take_counter;

  app.doc = std::make_shared<SampleDoc>(empty_take_doc(app.current_take));
  app.selection.reset();
  app.selected_item.reset();
  app.modified = false;
  app.synced_markers.clear();
  e.position = 0.0;
  app.view_start = 0;
  // 220500 frames, five seconds at the new document's 44100 Hz.
  app.view_len = 220'500;
  publish_document_to_engine(e, app.doc);
  set_status_owned(app, fmt::format("Take {}: the earlier takes are in the panel on the right. Double-click one to "
                                    "load it",
                                    app.current_take));
}

void switch_to_take(AppState& app, uint64_t index) {
  if (app.recording || app.triggered || app.punch_in) {
    set_status(app, "Stop recording first");
    return;
  }
  if (index >= app.takes.size()) return;
  EngineShared& e = app.shared();
  const bool was_playing = e.playing.load();
  const double old_rate = rate_of(*app.doc);
  // The position kept is the start of a non-empty selection, else the playhead, in frames of the
  // old rate.
  const double kept_pos = app.selection && app.selection->end > app.selection->start
                              ? static_cast<double>(app.selection->start)
                              : e.position.load();

  sync_shared_markers(app);
  keep_shared_markers_until_done(app);
  // `index` refers to the list before the outgoing take is pushed, so the loaded take is taken out
  // first.
  Take loaded = std::move(app.takes[index]);
  app.takes.erase(app.takes.begin() + static_cast<ptrdiff_t>(index));
  drop_from_play_along(app, loaded.number);
  app.take_row_selected = false;
  keep_timeline_as_take(app, app.current_take);
  app.current_take = loaded.number;

  const SampleDoc& ld = *loaded.doc;
  std::vector<Marker> merged =
      merge_shared_markers(app.shared_markers, app.shared_markers_rate, ld.length(), ld.rate, ld.markers);
  // The loaded document is copied only when merging the shared markers changes it.
  if (!markers_equal(merged, ld.markers)) {
    SampleDoc& doc = make_doc_unique(loaded.doc);
    doc.markers = merged;
    stamp_marks_change(doc);
  }
  app.synced_markers = std::move(merged);

  app.doc = std::move(loaded.doc);
  app.undo_stack = std::move(loaded.undo);
  app.redo_stack = std::move(loaded.redo);
  app.modified = loaded.modified;
  app.selection.reset();
  app.selected_item.reset();
  clamp_view(app.view_start, app.view_len, app.doc->length());
  publish_document_to_engine(e, app.doc);
  // Frames are scaled by the rate ratio so the same time stays in view. From 48000 to 44100 Hz the
  // ratio is 0.91875, and position 96000 becomes 88200, both two seconds.
  const double ratio = rate_of(*app.doc) / old_rate;
  app.view_start *= ratio;
  app.view_len *= ratio;
  clamp_view(app.view_start, app.view_len, app.doc->length());
  e.position = std::clamp(kept_pos * ratio, 0.0, static_cast<double>(app.doc->length()));

  // Play resumes only if it was playing and the loaded take has audio.
  if (was_playing && holds_audio(app.doc)) {
    e.loop_on = app.loop_on;
    apply_play_range(app);
  } else {
    e.playing = false;
  }
  set_status_owned(app, fmt::format("Loaded take {}", app.current_take));
}

// `number` is a take number, not an index. The current take is not in the list, so it cannot be
// deleted here.
void delete_take(AppState& app, uint64_t number) {
  const auto it = std::find_if(app.takes.begin(), app.takes.end(), [&](const Take& t) { return t.number == number; });
  if (it == app.takes.end()) return;
  // Handed over while the take is still in the list, before it is erased.
  keep_take_until_done(app, *it);
  app.takes.erase(it);
  drop_from_play_along(app, static_cast<uint32_t>(number));
  app.take_row_selected = false;
  set_status_owned(app, fmt::format("Deleted take {}", number));
}

// Export needs at least one kept take. The current take is exported with the kept ones, all
// ordered by number.
void export_takes(AppState& app, CommandGui& gui) {
  if (app.takes.empty()) {
    set_status(app, "There are no takes to export yet");
    return;
  }
  FolderDialogRequest request;
  request.title = "Export takes to folder";
  const auto folder = gui.file_dialogs().pick_folder(request);
  if (!folder) return;
  std::vector<TakeToExport> entries;
  for (const Take& t : app.takes) entries.push_back({t.number, t.doc});
  entries.push_back({app.current_take, app.doc});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TakeToExport& a, const TakeToExport& b) { return a.number < b.number; });
  const TakeExportResult result = export_takes_to_folder(entries, *folder);
  if (result.failure) {
    show_error(app, fmt::format("Could not export take {}: {}", result.failure->first, result.failure->second));
    return;
  }
  set_status_owned(app, fmt::format("Exported {} take{}", result.written, result.written == 1 ? "" : "s"));
}

namespace {

// Compares only the non-region markers, in order, skipping regions on both sides. The lists are
// equal only when both run out together.
bool plain_markers_equal(const std::vector<Marker>& a, const std::vector<Marker>& b) {
  auto ia = a.begin(), ib = b.begin();
  while (true) {
    while (ia != a.end() && ia->is_region()) ++ia;
    while (ib != b.end() && ib->is_region()) ++ib;
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (!same_marker(*ia, *ib)) return false;
    ++ia, ++ib;
  }
}

// A marker index held across a change of the list from `before` to `after`.
void carry_index(std::optional<uint64_t>& index, const std::vector<Marker>& before, const std::vector<Marker>& after) {
  // The index becomes that of the same entry in `after`, or none when it is gone there.
  if (index) index = same_entry_in(before, *index, after);
}

void carry_marker_indices(AppState& app, const std::vector<Marker>& before, const std::vector<Marker>& after) {
  carry_index(app.selected_item, before, after);
  carry_index(app.context_item, before, after);
  const CanvasDrag d = app.drag_kind;
  if (d == CanvasDrag::MoveMarker || d == CanvasDrag::MoveRegion || d == CanvasDrag::MoveRegionBoundary) {
    // A boundary drag holds the entry that starts at the boundary as well.
    std::optional<uint64_t> held = app.drag_item, next = app.drag_grab[0];
    carry_index(held, before, after);
    if (d == CanvasDrag::MoveRegionBoundary) carry_index(next, before, after);
    // A drag whose entry, or boundary neighbour, cannot be found after the change is dropped.
    if (held && next) {
      app.drag_item = *held;
      if (d == CanvasDrag::MoveRegionBoundary) app.drag_grab[0] = *next;
    } else {
      app.drag_kind = CanvasDrag::None;
    }
  }
  if (app.dialog)
    if (auto* edit = std::get_if<Dialog::EditMarker>(&app.dialog->kind)) {
      std::optional<uint64_t> held = edit->index;
      carry_index(held, before, after);
      // An open marker edit follows its entry, and closes when the entry is gone.
      if (held)
        edit->index = *held;
      else
        app.dialog.reset();
    }
}

}  // namespace

void sync_shared_markers(AppState& app) {
  // Markers are shared only between kept takes, not while recording, and only for a document with
  // audio.
  if (app.takes.empty() || app.recording || app.triggered || app.punch_in || !holds_audio(app.doc)) {
    app.marker_alignment = {};
    return;
  }
  // A drag step from where the sync last settled: only what it moved is
  // looked at, as a drag changes the document on every frame.
  switch (follow_marks_step(app.marks_step, app.marker_alignment, *app.doc, app.shared_markers_rate,
                            app.shared_markers, app.synced_markers)) {
    // After a plain step nothing is stamped, so the next call syncs again.
    case StepFollowed::TookPlain: return;
    case StepFollowed::Settled:
      // Recording the document and revision lets `sync_shared_markers_if_changed` skip until the
      // document changes.
      app.marker_sync_doc = app.doc;
      app.marker_sync_revision = app.doc->revision;
      return;
    case StepFollowed::No: break;
  }
  app.marker_alignment = {};
  keep_shared_markers_until_done(app);
  const std::vector<Marker>& own = app.doc->markers;
  // A difference from what was last synced means the user edited this take's plain markers.
  if (!plain_markers_equal(own, app.synced_markers)) {
    // The user changed this take's plain markers: they become the shared ones.
    app.shared_markers = plain_markers_of(own);
    app.shared_markers_rate = app.doc->rate;
    app.synced_markers = clone_markers(own);
    app.marker_alignment = sync_alignment(*app.doc);
    return;
  }
  std::vector<Marker> merged =
      merge_shared_markers(app.shared_markers, app.shared_markers_rate, app.doc->length(), app.doc->rate, own);
  // When the merge adds nothing, the document is left as it is.
  if (same_entries(merged, own)) {
    // Placed already: the list keeps its own order, so that nothing moves
    // under a selected entry.
    if (!markers_equal(app.synced_markers, own)) app.synced_markers = clone_markers(own);
    app.marker_sync_doc = app.doc;
    app.marker_sync_revision = app.doc->revision;
    // Alignment is kept only when the shared markers are at this rate and match this take's plain
    // markers.
    if (app.shared_markers_rate == app.doc->rate && plain_markers_equal(app.shared_markers, own))
      app.marker_alignment = sync_alignment(*app.doc);
    return;
  }
  // Indices are carried before the list is replaced. `make_doc_unique` keeps kept takes that share
  // the document pointer unchanged.
  carry_marker_indices(app, own, merged);
  SampleDoc& doc = make_doc_unique(app.doc);
  keep_marks_until_done(app);
  doc.markers = merged;
  stamp_marks_change(doc);
  app.synced_markers = std::move(merged);
  publish_document_to_engine(app.shared(), app.doc);
}

void sync_shared_markers_if_changed(AppState& app) {
  // The weak pointer matches only while the document last settled is still current and unrevised.
  if (app.marker_sync_doc.lock() == app.doc && app.doc && app.doc->revision == app.marker_sync_revision) return;
  sync_shared_markers(app);
}

std::vector<DocPtr> play_along_docs(const AppState& app) {
  std::vector<DocPtr> docs;
  for (const Take& t : app.takes)
    if (std::find(app.play_along.begin(), app.play_along.end(), t.number) != app.play_along.end() &&
        holds_audio(t.doc))
      docs.push_back(t.doc);
  return docs;
}

void publish_play_along_takes(AppState& app) {
  std::vector<DocPtr> docs = play_along_docs(app);
  EngineShared& e = app.shared();
  // Takes sound only while recording started at once, playback is not linked and some play-along
  // take has audio. The flag is set on every call, while the list is republished only when it
  // changed.
  const bool sounds = app.recording && app.rec_mode == RecStartMode::Now && !app.linked_playback && !docs.empty();
  if (docs != app.published_play_along) {
    publish_play_along_list_to_engine(e, std::make_shared<const PlayAlongList>(docs));
    app.published_play_along = std::move(docs);
  }
  e.play_takes_along = sounds;
}

}  // namespace korvane
