#pragma once
// What in a folder belongs to a project: the names its save writes and
// clears beside it (journal, temporaries, lock), its audio folder, the files
// its takes are in, and the stamp of its project file as a window last read
// or wrote it. Only a project's own save writes these: a sample saved or a
// region exported never lands on one, and a project save asks before it
// writes over another project's takes or over a project another window
// saved meanwhile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// A name a project save writes or clears in a project's folders: its
// journal, the temporaries of its files (also those of earlier versions),
// its lock file; and the temporaries every other save makes.
bool is_project_save_name(std::string_view name);

// The project files in `folder` (".korvane" and ".korv" in any case), in
// name order; links and anything but a regular file are left out.
std::vector<std::filesystem::path> project_files_in(const std::filesystem::path& folder);

// The files the takes of the project file `project` name, inside its
// folder; empty when it cannot be read or is of the older single-file form.
std::vector<std::filesystem::path> take_files_of(const std::filesystem::path& project);

// Why a file that is no project's own save may not be written at `target`
// (a sample, an exported region); none when it may. `own` is the window's
// project: its audio folder is known also through a link, and its take
// files also under another name.
std::optional<std::string> project_place_problem(const std::filesystem::path& target,
                                                 const std::optional<std::filesystem::path>& own);

// A file a project save at `target` would write over: its name in the audio
// folder, and the project file that names it as a take's (empty when none
// in the folder does).
struct FileInTheWay {
  std::string file;
  std::string project;
};
// Those of `stored` (take paths as a save stores them) that are there.
std::vector<FileInTheWay> files_in_the_way(const std::filesystem::path& target,
                                           const std::vector<std::string>& stored);

// The question before a save writes over `files`, naming them and their
// projects; `folder` is the project folder's name.
std::string files_in_the_way_question(const std::string& folder, const std::vector<FileInTheWay>& files);

// The identity and state of a project file: another save, from another
// window or another program, gives it other values.
struct ProjectStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const ProjectStamp&) const = default;
};
// None when nothing is there (or it cannot be looked at).
std::optional<ProjectStamp> project_stamp(const std::string& path);

}  // namespace korvane
