#include "ui/icons.h"

namespace korvane {

namespace {

float stroke(float width, Rgba c) { return c.a == 0 ? 0.0f : width; }

}  // namespace

void draw_icon(Painter& p, Icon kind, float x, float y, Rgba c) {
  switch (kind) {
    case Icon::Plus:
      p.line({x - 6.0f, y}, {x + 6.0f, y}, stroke(2.0f, c), c);
      p.line({x, y - 6.0f}, {x, y + 6.0f}, stroke(2.0f, c), c);
      break;
    case Icon::None:
      break;
  }
}

}  // namespace korvane
