/*
 * Tracks the largest rectangle known to show one colour: drawing over it shrinks it, and a fill at
 * least as large as what remains replaces it.
 */
#include "ui/imgui/painted_ground.h"

namespace korvane {

void PaintedGround::filled(const PixelRect& r, uint32_t colour) {
  drawn_over(r);
  if (r.area() >= ground_.area()) {
    ground_ = r;
    colour_ = colour;
  }
}

void PaintedGround::drawn_over(const PixelRect& r) {
  if (!ground_.overlaps(r)) return;
  const PixelRect& g = ground_;
  // Strips of the ground to the left of, right of, above and below r; each one alone is clear of
  // r.
  const PixelRect parts[] = {{g.left, g.top, r.left, g.bottom},
                             {r.right, g.top, g.right, g.bottom},
                             {g.left, g.top, g.right, r.top},
                             {g.left, r.bottom, g.right, g.bottom}};
  PixelRect best;
  for (const PixelRect& p : parts)
    if (p.area() > best.area()) best = p;
  ground_ = best;
}

}  // namespace korvane
