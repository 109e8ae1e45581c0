/*
 * Packs padded glyph rectangles into shelves, opening each new shelf at the bottom of the used
 * space while the limit allows.
 */
#include "platform/atlas_shelves.h"

namespace korvane {

std::optional<AtlasSpot> AtlasShelves::place(int w, int h) {
  const int pw = w + 1, ph = h + 1;
  if (w <= 0 || h <= 0 || pw > width_) return std::nullopt;
  // The lowest shelf tall enough and not much taller, with room left.
  auto best = shelves_.end();
  // For h = 20, ph = 21, so shelves 21 to 28 tall qualify; the shortest one with room wins.
  for (auto s = shelves_.begin(); s != shelves_.end(); ++s)
    if (s->height >= ph && s->height <= ph + ph / 4 + 2 && s->x + pw <= width_ &&
        (best == shelves_.end() || s->height < best->height))
      best = s;
  if (best == shelves_.end()) {
    if (bottom_ + ph > limit_) return std::nullopt;
    shelves_.push_back({bottom_, ph, 0});
    bottom_ += ph;
    best = shelves_.end() - 1;
  }
  const AtlasSpot at{best->x, best->y};
  best->x += pw;
  // A shelf that can no longer fit a glyph as wide as it is tall is dropped from the search.
  if (best->x + best->height > width_) shelves_.erase(best);
  return at;
}

}  // namespace korvane
