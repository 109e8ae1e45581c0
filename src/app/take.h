#pragma once
// One kept take: its audio with its own edit history, set aside beside the
// take on the timeline.
#include <cstdint>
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

}  // namespace korvane
