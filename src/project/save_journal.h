#pragma once
// A project save changes several files, the takes and the project text, and
// must land as a whole. Every file is first written under its temporary name
// beside its place; then a journal naming the takes is written, which is the
// instant the save counts as made; only then are the files renamed into
// place and the journal removed. A save stopped before the journal leaves the
// previous project untouched and some temporary files, which the next open or
// save removes; a save stopped after it is completed by the next open or
// save. Either way the folder opens as one project, never a mix.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The temporary names: the project file's, its extension replaced by
// "korvane.tmp"; a take file's, with ".korvane.tmp" added; and the journal's,
// the project's extension replaced by "korvane.journal".
std::string project_temp_path(const std::string& project);
std::filesystem::path take_temp_path(const std::filesystem::path& target);
std::string project_journal_path(const std::string& project);

// The non-empty pieces of a stored take path between its slashes.
std::vector<std::string> take_path_pieces(const std::string& file);

// A stored take path ("Audio Files/Take 3.wav") inside the project folder;
// none when a piece of it ("..", a leading "/") would leave the folder.
std::optional<std::filesystem::path> take_path_inside(const std::filesystem::path& folder, const std::string& file);

// Writes the journal for the takes' stored paths. After it returns without
// an error the save is made, whatever stops it afterwards.
std::optional<std::string> commit_save_journal(const std::string& project, const std::vector<std::string>& takes);

// Renames the takes' and the project's temporary files into place and
// removes the journal: the last steps of a save, and of one completed later.
std::optional<std::string> finish_save(const std::string& project, const std::vector<std::string>& takes);

// Completes a save of the project that was stopped after its journal, then
// removes the temporary files that stopped saves left beside the project
// and in its audio folder. Done before every open and save of a project.
std::optional<std::string> settle_project_folder(const std::string& project);

// Tests stop a saving process after each step that changes the folder.
using SaveStepHook = void (*)();
void set_save_step_hook(SaveStepHook hook);
void save_step_done();

}  // namespace korvane
