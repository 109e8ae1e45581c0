#pragma once
// Points and rectangles of the window shell, in desktop points (one SDL
// screen coordinate) unless a name says otherwise; Pt and UiRect are in GUI
// points, as everything drawn inside the window.
#include <limits>

namespace korvane {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool operator==(const Rect&) const = default;
};

struct Pt {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const Pt&) const = default;
};

// A rectangle by its edges, in GUI points.
struct UiRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool empty() const { return !(left < right && top < bottom); }
  // Edges included, so that a press on a button's border counts as on it.
  bool contains(Pt p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  bool operator==(const UiRect&) const = default;

  // The rectangle that holds no point: its minimum at +infinity, its
  // maximum at -infinity.
  static UiRect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {inf, inf, -inf, -inf};
  }
};

inline UiRect intersect(const UiRect& a, const UiRect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
          a.bottom < b.bottom ? a.bottom : b.bottom};
}

}  // namespace korvane
