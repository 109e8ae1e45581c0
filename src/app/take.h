#pragma once
// One kept take: its audio with its own edit history, set aside beside the
// take on the timeline.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/undo.h"
#include "doc/sample_doc.h"
#include "takes/take_overview.h"

namespace korvane {

struct Take {
  TakeOverview overview;  // empty when the take holds no audio
  std::vector<UndoEntry> undo;
  std::vector<UndoEntry> redo;
  DocPtr doc;
  uint32_t number = 0;
  bool modified = false;  // changed since the project was last saved or loaded
};

// What a window's document belongs to besides its audio: the file or
// project it was opened from or saved as, and the project's other takes.
struct HeldWork {
  std::optional<std::filesystem::path> project_path, sample_path;
  std::vector<Take> takes;
  uint32_t current_take = 1, take_counter = 1;
  std::vector<Marker> shared_markers, synced_markers;
  uint32_t shared_markers_rate = 44'100;
};

}  // namespace korvane
