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
// the shared markers into the timeline.
void sync_shared_markers(AppState& app);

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
