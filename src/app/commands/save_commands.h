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

// What the user answered to a question before a project save.
struct SaveAnswered {
  // The work the question was asked about: nothing is saved when the
  // window holds other work since.
  std::optional<uint64_t> work;
  // What the user agreed to (kSaveReplacesChanged, kSaveWritesOverTakes).
  uint8_t agreed = 0;
};

// Saves the project at `path`. On success the window and its takes count as
// saved, the path becomes the project path and the first recent file, and
// the window closes next frame when `close_after` is set. It asks first
// before it replaces a project that another window or program saved since
// this window read or wrote it, and before it writes over files that
// another project in the folder names as its takes.
void save_project(AppState& app, const std::string& path, bool close_after, SaveAnswered answered = {});

// Notes the project file at `path` as this window has just read or written
// it: a save in place asks before it replaces another state of it.
void remember_project_seen(AppState& app, const std::string& path);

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
// a problem, or a place that belongs to a project (project/project_places.h),
// is refused with its reason, nothing written.
void save_sample_to(AppState& app, const std::filesystem::path& path, bool as_24_bit, bool close_after_save);

}  // namespace korvane
