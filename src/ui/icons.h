#pragma once
// Small vector icons centred on a point, in one colour, painted anew every
// frame. Kinds keep their stored numbers; a kind without a drawing paints
// nothing.
#include <cstdint>

#include "ui/painter.h"

namespace korvane {

enum class Icon : uint8_t {
  None = 0,
  Plus = 16,
};

// Paints `kind` centred at (x, y). A fully transparent colour gives strokes
// of no width.
void draw_icon(Painter& painter, Icon kind, float x, float y, Rgba colour);

}  // namespace korvane
