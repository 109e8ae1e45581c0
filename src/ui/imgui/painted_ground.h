#pragma once
// Where a draw list is known to show one opaque colour with nothing drawn
// over it since: a fill of that colour needs drawing only off it. Without a
// graphics card each filled pixel costs the processor, and the window's
// panels lie on the window's own ground (the window, the central panel and
// the lanes are each filled with the background). Rectangles are in
// framebuffer pixels, half-open.
#include <algorithm>
#include <cstdint>

namespace korvane {

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PixelRect&) const = default;
  bool empty() const { return right <= left || bottom <= top; }
  int64_t area() const { return empty() ? 0 : int64_t{right - left} * (bottom - top); }
  bool overlaps(const PixelRect& r) const {
    return !empty() && !r.empty() && r.left < right && left < r.right && r.top < bottom && top < r.bottom;
  }
};

inline PixelRect pixel_intersection(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

class PaintedGround {
 public:
  // Every pixel of `r` now shows opaque `colour`.
  void filled(const PixelRect& r, uint32_t colour);
  // Something was drawn somewhere within `r`: the ground keeps the largest
  // part of itself clear of it.
  void drawn_over(const PixelRect& r);
  // Whether part of `r` shows `colour` already.
  bool shows_part(const PixelRect& r, uint32_t colour) const { return colour == colour_ && ground_.overlaps(r); }
  // Calls `f` with each part of `r` off the ground: at most four
  // rectangles, which with the ground make up `r`.
  template <class F>
  void for_each_part_off(const PixelRect& r, F f) const {
    const PixelRect in = pixel_intersection(r, ground_);
    if (in.empty()) {
      if (!r.empty()) f(r);
      return;
    }
    const PixelRect parts[] = {{r.left, r.top, r.right, in.top},
                               {r.left, in.top, in.left, in.bottom},
                               {in.right, in.top, r.right, in.bottom},
                               {r.left, in.bottom, r.right, r.bottom}};
    for (const PixelRect& p : parts)
      if (!p.empty()) f(p);
  }
  // `r` was filled with the ground's colour off the ground.
  void widened_to(const PixelRect& r) {
    if (r.area() > ground_.area()) ground_ = r;
  }

 private:
  PixelRect ground_;
  uint32_t colour_ = 0;
};

}  // namespace korvane
