#pragma once
// Free space of the font atlas below the glyphs baked at start, handed out
// in shelves: rows of glyphs of about one height, one shelf under the other.
// Glyphs of one font size are about one height, so little is lost.
#include <optional>
#include <vector>

namespace korvane {

struct AtlasSpot {
  int x = 0, y = 0;
};

class AtlasShelves {
 public:
  // Space `width` pixels wide from row `top` down to row `limit` (excluded).
  AtlasShelves(int width = 0, int top = 0, int limit = 0) : width_(width), top_(top), bottom_(top), limit_(limit) {}

  // A place for a `w` by `h` glyph, with a pixel of space right of and
  // below it so that filtering never reads a neighbour; none when the
  // space is full.
  std::optional<AtlasSpot> place(int w, int h);

  // The first row below every shelf.
  int bottom() const { return bottom_; }
  int top() const { return top_; }
  int limit() const { return limit_; }
  void set_limit(int limit) { limit_ = limit; }

 private:
  struct Shelf {
    int y, height, x;
  };
  int width_, top_, bottom_, limit_;
  // Only shelves with room for a glyph as wide as they are tall: a full
  // file's worth of full shelves would be searched for every glyph.
  std::vector<Shelf> shelves_;
};

}  // namespace korvane
