#pragma once
// Small vector icons centred on a point, in one colour, painted anew every
// frame. Kinds keep their stored numbers; a kind without a drawing paints
// nothing.
#include <cstdint>

#include "ui/painter.h"

namespace korvane {

enum class Icon : uint8_t {
  None = 0,
  Play = 2,
  Pause = 3,
  Stop = 4,
  Loop = 5,
  Monitor = 9,
  Link = 10,
  Undo = 11,
  Redo = 12,
  ToStart = 13,
  RecordOptions = 14,
  Takes = 15,
  Plus = 16,
};

// Paints `kind` centred at (x, y). A fully transparent colour gives strokes
// of no width.
void draw_icon(Painter& painter, Icon kind, float x, float y, Rgba colour);

}  // namespace korvane
