#pragma once
// Files dropped on the window: opened like a file from the open dialog, or,
// with Shift or Alt held, put into the document as one undoable edit.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

inline constexpr const char* kDropUndoLabel = "Drop sample";

// Handles the dropped paths in order. Shift appends each file's audio at
// the end; Alt alone replaces as much audio at the selection's start (else
// the play position) as the file brings. A window without audio, or no
// modifier, opens the file. While a recording or punch-in runs nothing acts
// and the window says "Stop recording first": opening would throw the
// recording away.
void handle_dropped_files(AppState& app, const std::vector<std::string>& paths, Modifiers mods);

}  // namespace korvane
