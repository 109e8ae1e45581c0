#pragma once
// Drawing in GUI points, y growing downward, with premultiplied colours.
// The canvas and the other panels paint through this interface; the Dear
// ImGui adapter (ui/imgui/imgui_painter.h) puts it on the window's draw
// list, and tests record what was painted.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/fonts.h"
#include "ui/colour.h"

namespace korvane {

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
  bool operator==(const UiRect&) const = default;
};

inline UiRect intersect(const UiRect& a, const UiRect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
          a.bottom < b.bottom ? a.bottom : b.bottom};
}

struct MeshVertex {
  Pt pos;
  Rgba colour;
};

// Triangles: every three indices name one.
struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;

  // Appends a quad as two triangles, all four corners in one colour.
  void add_rect(UiRect r, Rgba c);
};

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width and height of one line of text at `size` points.
  virtual Pt measure(std::string_view text, float size, FontFace face) const = 0;
};

class Painter {
 public:
  virtual ~Painter() = default;

  virtual void fill_rect(UiRect r, Rgba c) = 0;
  virtual void line(Pt a, Pt b, float width, Rgba c) = 0;
  // An open polyline; nothing is drawn below two points.
  virtual void polyline(std::span<const Pt> points, float width, Rgba c) = 0;
  virtual void fill_triangle(Pt a, Pt b, Pt c, Rgba colour) = 0;
  virtual void fill_circle(Pt centre, float radius, Rgba c) = 0;
  virtual void mesh(const Mesh& m) = 0;
  // Text with its top-left corner at `pos`.
  virtual void text(Pt pos, std::string_view s, float size, FontFace face, Rgba c) = 0;

  // Clips everything painted until the matching pop to `r` intersected
  // with the clip in force.
  virtual void push_clip(UiRect r) = 0;
  virtual void pop_clip() = 0;
  virtual UiRect clip() const = 0;

  // Device pixels per GUI point.
  virtual float pixels_per_point() const = 0;
  virtual const TextMeasurer& measurer() const = 0;
};

// Clips a painter for the life of the scope.
class ClipScope {
 public:
  ClipScope(Painter& p, UiRect r) : p_(p) { p_.push_clip(r); }
  ~ClipScope() { p_.pop_clip(); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  Painter& p_;
};

// A dashed line from `a` to `b`: dashes `dash` long with gaps of `gap`.
void dashed_line(Painter& p, Pt a, Pt b, float width, Rgba c, float dash, float gap);

}  // namespace korvane
