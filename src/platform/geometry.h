#pragma once
// Points and rectangles of the window shell, in desktop points (one SDL
// screen coordinate) unless a name says otherwise.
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

}  // namespace korvane
