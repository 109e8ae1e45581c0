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

// Writes the take files and the project file at `path`. Returns the text for
// "Could not save the project: {}" on failure.
std::optional<std::string> write_project(const std::string& path, const ProjectSave& save);

// A take's stored path, "Audio Files/Take 3.wav"; a repeated take number gets
// its own file ("Audio Files/Take 3 (2).wav") so no take overwrites another.
std::string take_file_text(uint32_t number, uint32_t repeat = 1);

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
  // "Take {} is missing its audio file ({}): Not a regular file" for each
  // take whose file is a link, a FIFO, a device or a folder; such a take
  // opens without audio.
  std::vector<std::string> missing;
};

// Reads a project from the whole file's bytes; `path` locates the take files,
// which are read on the pool's threads when one is given.
Result<LoadedProject> load_project(const std::string& path, std::span<const uint8_t> bytes,
                                   ThreadPool* pool = nullptr);

// A whole file's bytes, or the system's error text.
Result<std::vector<uint8_t>> read_file_bytes(const std::string& path);

}  // namespace korvane
