#pragma once
// The project file: a JSON record beside a folder "Audio Files" that holds one
// WAV file per take. Writing puts every file under a temporary name first and
// moves them into place only after a journal marked the save as made (see
// save_journal.h), so a failed or killed save leaves the previous project
// whole or the new one. Reading recognises the older single-file form too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "doc/sample_doc.h"
#include "doc/thread_pool.h"
#include "io/read_cancel.h"
#include "io/result.h"
#include "project/save_journal.h"
#include "project/stored_records.h"

namespace korvane {

inline constexpr std::string_view kProjectFormat = "korvane-project";
inline constexpr uint32_t kProjectVersion = 2;
inline constexpr std::string_view kAudioFolderName = "Audio Files";

// One take as the window holds it.
struct ProjectTake {
  uint32_t number = 0;
  DocPtr doc;
};

// What a project is saved from.
struct ProjectSave {
  std::vector<ProjectTake> kept_takes;  // in the window's order
  ProjectTake current;                  // the take on the timeline
  uint32_t take_counter = 0;
  std::optional<SharedMarkers> shared_markers;  // none without kept takes
  Settings settings;
};

// How a save went.
struct ProjectSaveOutcome {
  // The text for "Could not save the project: {}": the save was not made
  // and the previous project stands.
  std::optional<std::string> failed;
  // Made, but these of its files are not in place yet; the next open or
  // save of the project puts them there.
  std::optional<std::string> left_to_tidy;
  // Takes saved without audio that name again the file they could not read
  // when the project was opened.
  std::vector<uint32_t> kept_references;
};

// Makes the folder of a project at `path` and its audio folder; the text for
// "Could not save the project: {}" when that fails.
std::optional<std::string> make_project_folder(const std::string& path);

// Writes the take files and the project file at `path` into its folder,
// made and locked by the caller.
ProjectSaveOutcome write_project(const std::string& path, const ProjectSave& save, const ProjectFolderLock& lock);

// The same, making the folder and waiting for its lock here.
ProjectSaveOutcome write_project(const std::string& path, const ProjectSave& save);

// A take's stored path, "Audio Files/Take 3.wav"; a repeated take number gets
// its own file ("Audio Files/Take 3 (2).wav") so no take overwrites another.
std::string take_file_text(uint32_t number, uint32_t repeat = 1);

// The takes of a save in the order they are written (by number, those of
// one number in the window's order), each with the stored path its audio is
// written to; none for a take without audio.
struct TakeToWrite {
  ProjectTake take;
  std::optional<std::string> stored;
};
std::vector<TakeToWrite> takes_to_write(const std::vector<ProjectTake>& kept, const ProjectTake& current);

struct LoadedTake {
  uint32_t no = 0;
  SampleDoc doc;
};

struct LoadedProject {
  SampleDoc doc;  // the take on the timeline
  Settings settings;
  std::vector<LoadedTake> takes;  // every other take, in file order
  std::optional<SharedMarkers> shared_markers;
  uint32_t current = 0;
  uint32_t max_take = 0;
  bool current_form = true;  // false for the older single-file form
  // Takes that open without audio, each with the reason: a file missing,
  // a link, a FIFO, a device or a folder in its place ("Take {} is missing
  // its audio file ({}): {}"), a file that is no audio we can read ("Take
  // {} could not be read ({}): {}"), a rate no audio uses. Their documents
  // keep the stored file (SampleDoc::unread_take_file), so that a save
  // names it again.
  std::vector<std::string> missing;
};

// Reads a project from the whole file's bytes; `path` locates the take files,
// which are read on the pool's threads when one is given.
// `instead` names files to read in place of the takes the project names
// (a save a read-only folder keeps from being completed, see
// settle_project_folder_to_read). `keep` is asked before every block of
// audio, the takes' and the older form's own: false gives the whole read up
// within a block (the error kReadGivenUp), what was read freed.
Result<LoadedProject> load_project(const std::string& path, std::span<const uint8_t> bytes,
                                   ThreadPool* pool = nullptr,
                                   const std::map<std::string, std::filesystem::path>* instead = nullptr,
                                   const KeepReading& keep = {});

// The message that names every take of `missing` at once.
std::string missing_takes_text(const std::vector<std::string>& missing);

// A whole regular file's bytes (opened without waiting, see
// io/regular_file.h), or the system's error text; a file longer than
// `limit` is refused. `keep` is asked before every block is read, as
// load_project asks it.
Result<std::vector<uint8_t>> read_file_bytes(const std::string& path, uint64_t limit = UINT64_MAX,
                                             const KeepReading& keep = {});
// The same from an open descriptor, which it closes.
Result<std::vector<uint8_t>> read_fd_bytes(int fd, uint64_t limit = UINT64_MAX, const KeepReading& keep = {});

}  // namespace korvane
