#pragma once
// The window's halves of packaging a project, exporting one region and
// closing: which dialog shows, which name it offers, where the project
// really goes and when the user is asked first.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "app/command_gui.h"

namespace korvane {

// The document, or a take, is modified and holds audio.
bool has_unsaved_audio(const AppState& app);

// "Package project": saves in place, or asks where without a project path.
void package_project(AppState& app, FileDialogs& dialogs, bool close_after);
// "Package project as...": a project called S is S.korvane in a folder S.
void save_project_dialog(AppState& app, FileDialogs& dialogs, bool close_after);

// The name offered for exporting [start, end): the trimmed name of the slice
// with exactly those ends, else "{title} selection".
std::string region_export_name(const SampleDoc& doc, uint64_t start, uint64_t end);
// Asks for a WAV path and writes [start, end) there.
void export_region_wav(AppState& app, FileDialogs& dialogs, uint64_t start, uint64_t end, const std::string& name);
// Writes [start, end) of the document to path as a WAV file in its depth;
// "Stop recording first" instead while the input is captured.
void write_region_wav(AppState& app, const std::filesystem::path& path, uint64_t start, uint64_t end);

// The Close action: ends a recording or punch-in (keeping it), then asks to
// save first when audio would be lost.
void close_window(AppState& app, CommandGui& gui);

}  // namespace korvane
