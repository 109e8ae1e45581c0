#pragma once
// Drawing in GUI points, y growing downward, with premultiplied colours.
// The canvas and the other panels paint through this interface; the Dear
// ImGui adapter (ui/imgui/imgui_painter.h) puts it on the window's draw
// list, and tests record what was painted.
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "platform/fonts.h"
#include "platform/geometry.h"
#include "ui/colour.h"

namespace korvane {

// A picture kept across frames under a key: its id (0: none) and its size
// in pixels. Ids come from the painter that loaded the picture.
struct TextureHandle {
  uint64_t id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool valid() const { return id != 0; }
  bool operator==(const TextureHandle&) const = default;
};

// A soft drop shadow under a rounded shape: the shape moved by `offset`,
// grown by `spread` on every side, its edge faded out over `blur` points
// (half inside the grown edge, half outside).
struct ShadowStyle {
  Pt offset;
  float blur = 0.0f;
  float spread = 0.0f;
  Rgba colour;
  bool operator==(const ShadowStyle&) const = default;
};

// One layer of the shadow's stand-in: without a blur filter the fade is
// built from translucent rounded rectangles, each a little larger than the
// one before, so that their overlap thins out towards the outer edge.
struct ShadowLayer {
  UiRect rect;
  float radius = 0.0f;
  Rgba colour;
};

// The layers that stand in for the shadow of `r` with corner `radius`,
// innermost first. Together they reach the shadow's colour inside the
// faded edge; with no blur there is one layer. An empty rectangle or a
// colour without alpha gives none.
std::vector<ShadowLayer> shadow_layers(UiRect r, float radius, const ShadowStyle& style);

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
  // A width the text never exceeds, for deciding cheaply that something
  // lies out of view; measuring is always a correct answer.
  virtual float width_at_most(std::string_view text, float size, FontFace face) const {
    return measure(text, size, face).x;
  }
  // A width per byte that no text exceeds (n bytes never measure more than
  // n times it, nor does width_at_most give more, but for one point), for
  // bounding texts not at hand; infinity when unknown.
  virtual float widest_byte(float, FontFace) const { return std::numeric_limits<float>::infinity(); }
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
  // A circle outline whose stroke is centred on `radius`.
  virtual void circle(Pt centre, float radius, float width, Rgba c) = 0;
  // Corners are rounded by `radius`, at most half the shorter side.
  virtual void fill_rounded_rect(UiRect r, float radius, Rgba c) = 0;
  // A rounded outline that lies inside `r`: the stroke's outer edge runs
  // along the rectangle's edge and its corners along the `radius` arcs. A
  // rectangle too small for two strokes is filled.
  virtual void rounded_rect(UiRect r, float radius, float width, Rgba c) = 0;
  // A closed line through the points; nothing below two points.
  virtual void closed_polyline(std::span<const Pt> points, float width, Rgba c) = 0;
  // A filled convex polygon, in either winding; nothing below three points.
  // Concave outlines are not supported (the icons and marks need none).
  virtual void fill_polygon(std::span<const Pt> points, Rgba c) = 0;
  // The soft shadow of a rounded rectangle (see ShadowStyle). Painted before
  // the shape it falls from.
  virtual void shadow(UiRect r, float radius, const ShadowStyle& style) = 0;
  virtual void mesh(const Mesh& m) = 0;
  // Text with its top-left corner at `pos`.
  virtual void text(Pt pos, std::string_view s, float size, FontFace face, Rgba c) = 0;

  // Pictures. `texture` loads premultiplied RGBA pixels (rows top first,
  // width × height × 4 bytes) under `key`, or replaces the picture already
  // kept under it, and returns its handle; the id of a key never changes.
  // Pixels of the wrong length load nothing and give an invalid handle.
  // `find_texture` gives the picture kept under `key` without loading
  // anything (invalid when there is none), so that a caller whose picture
  // has not changed only paints it again. Pictures live as long as the
  // painter's store (the window), not the frame.
  virtual TextureHandle texture(std::string_view key, uint32_t width, uint32_t height,
                                std::span<const uint8_t> rgba) = 0;
  virtual TextureHandle find_texture(std::string_view key) const = 0;
  // Paints the whole picture stretched over `r`, untinted.
  virtual void image(TextureHandle t, UiRect r) = 0;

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
