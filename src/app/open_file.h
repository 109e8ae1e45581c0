#pragma once
// Opening a file named on the command line or chosen to open. For now it
// reads audio files into a new document titled after the file's stem; side
// files and projects join it with the file commands.
#include <string>

#include "app/app_state.h"

namespace korvane {

// Replaces the window's document with the file's audio and hands it to the
// engine; a failure opens the error dialog and keeps the document.
void open_file(AppState& app, const std::string& path);

}  // namespace korvane
