#pragma once
// The window's takes: keeping the timeline as a take and starting afresh,
// loading, deleting and exporting takes, the plain markers all takes share,
// and the takes heard along with the timeline.
#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "app/command_gui.h"

namespace korvane {

void new_take(AppState& app);
void switch_to_take(AppState& app, uint64_t index);
// Deletes the kept take with this number; nothing when there is none.
void delete_take(AppState& app, uint64_t number);
void export_takes(AppState& app, CommandGui& gui);

// Carries plain marker changes of the timeline into the shared markers, and
// the shared markers into the timeline. The document's own order stays while
// it holds the entries already; a list that changes keeps the selected
// entry (and the one a drag, the context menu or the marker dialog holds)
// on the same entry, or lets go of it where the entry is gone.
void sync_shared_markers(AppState& app);
// The frame's sync: nothing while the document is the one the last sync
// found settled, at the same revision.
void sync_shared_markers_if_changed(AppState& app);

// In take order: the documents of the takes chosen to play along that hold
// audio.
std::vector<DocPtr> play_along_docs(const AppState& app);
// Hands the play-along documents to the engine when they changed, and says
// whether they sound during the recording.
void publish_play_along_takes(AppState& app);

// The current document as a kept take (with the window's undo history,
// which the window gives up), inserted in number order.
void keep_timeline_as_take(AppState& app, uint32_t number);

}  // namespace korvane
