#include "platform/atlas_shelves.h"

namespace korvane {

std::optional<AtlasSpot> AtlasShelves::place(int w, int h) {
  const int pw = w + 1, ph = h + 1;
  if (w <= 0 || h <= 0 || pw > width_) return std::nullopt;
  // The lowest shelf tall enough and not much taller, with room left.
  Shelf* best = nullptr;
  for (Shelf& s : shelves_)
    if (s.height >= ph && s.height <= ph + ph / 4 + 2 && s.x + pw <= width_ && (!best || s.height < best->height))
      best = &s;
  if (!best) {
    if (bottom_ + ph > limit_) return std::nullopt;
    shelves_.push_back({bottom_, ph, 0});
    bottom_ += ph;
    best = &shelves_.back();
  }
  const AtlasSpot at{best->x, best->y};
  best->x += pw;
  return at;
}

}  // namespace korvane
