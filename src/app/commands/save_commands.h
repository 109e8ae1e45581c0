#pragma once
// Saving the window's work: the whole project (takes, markers, settings) or
// the current sample as a WAV file with its side file. Both report through
// the status line and the error dialog and leave the window modified unless
// everything was written.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "platform/file_dialogs.h"
#include "project/stored_records.h"

namespace korvane {

// The window's settings as a project stores them; "playhead" is the engine's
// play position, read once.
Settings settings_from_app(const AppState& app);

// Saves the project at `path`. On success the window and its takes count as
// saved, the path becomes the project path and the first recent file, and
// the window closes next frame when `close_after` is set.
void save_project(AppState& app, const std::string& path, bool close_after);

// "Save sample as...": asks for a WAV path, writes the current document
// (24-bit integer samples when `as_24_bit`, else by its depth) and its side
// file.
// When the chooser cannot be shown at all, the window says why and offers
// to save without it (app/dialogs/save_fallback.h).
void save_sample_as(AppState& app, FileDialogs& dialogs, bool as_24_bit, bool close_after_save);
// Why a sample cannot be saved at `path` (a name that opens as Korvane's
// markers file or a project, not as audio); none when it can.
std::optional<std::string> sample_name_problem(const std::filesystem::path& path);
// Its writing part: the document and its side file at `path`; a name with
// a problem is refused with its reason, nothing written.
void save_sample_to(AppState& app, const std::filesystem::path& path, bool as_24_bit, bool close_after_save);

}  // namespace korvane
