#pragma once
// A painter that writes down what it is asked to paint, with the clip in
// force, and measures text as size/2 points per byte by size points.
#include <string>
#include <vector>

#include "ui/painter.h"

namespace korvane::testing {

class FixedMeasurer : public TextMeasurer {
 public:
  Pt measure(std::string_view text, float size, FontFace) const override {
    return {static_cast<float>(text.size()) * size / 2.0f, size};
  }
};

struct Shape {
  enum class Kind { Rect, Line, Polyline, Triangle, Circle, Mesh, Text, Note };
  Kind kind = Kind::Rect;
  std::vector<Pt> points;  // corners, ends, centre or vertices
  UiRect rect;             // Rect
  float width = 0.0f;      // Line and Polyline width, Circle radius, Text size
  Rgba colour;
  std::string text;        // Text, or a note's name
  UiRect clip;
  Mesh mesh;
};

class RecordingPainter : public Painter {
 public:
  explicit RecordingPainter(UiRect clip = {-1e6f, -1e6f, 1e6f, 1e6f}, float ppp = 1.0f) : ppp_(ppp) {
    clips_.push_back(clip);
  }

  void fill_rect(UiRect r, Rgba c) override {
    Shape& s = add(Shape::Kind::Rect, {}, 0, c);
    s.rect = r;
  }
  void line(Pt a, Pt b, float w, Rgba c) override { add(Shape::Kind::Line, {a, b}, w, c); }
  void polyline(std::span<const Pt> pts, float w, Rgba c) override {
    add(Shape::Kind::Polyline, {pts.begin(), pts.end()}, w, c);
  }
  void fill_triangle(Pt a, Pt b, Pt c, Rgba col) override { add(Shape::Kind::Triangle, {a, b, c}, 0, col); }
  void fill_circle(Pt centre, float r, Rgba c) override { add(Shape::Kind::Circle, {centre}, r, c); }
  void mesh(const Mesh& m) override {
    Shape& s = add(Shape::Kind::Mesh, {}, 0, m.vertices.empty() ? Rgba{} : m.vertices[0].colour);
    s.mesh = m;
  }
  void text(Pt pos, std::string_view str, float size, FontFace, Rgba c) override {
    add(Shape::Kind::Text, {pos}, size, c).text = std::string(str);
  }
  void push_clip(UiRect r) override { clips_.push_back(intersect(clips_.back(), r)); }
  void pop_clip() override { clips_.pop_back(); }
  UiRect clip() const override { return clips_.back(); }
  float pixels_per_point() const override { return ppp_; }
  const TextMeasurer& measurer() const override { return measurer_; }

  // A mark in the log, for layers painted elsewhere.
  void note(std::string name) { add(Shape::Kind::Note, {}, 0, {}).text = std::move(name); }

  std::vector<Shape> shapes;
  size_t clip_depth() const { return clips_.size(); }

 private:
  Shape& add(Shape::Kind kind, std::vector<Pt> points, float width, Rgba colour) {
    Shape& s = shapes.emplace_back();
    s.kind = kind;
    s.points = std::move(points);
    s.width = width;
    s.colour = colour;
    s.clip = clips_.back();
    return s;
  }
  std::vector<UiRect> clips_;
  float ppp_;
  FixedMeasurer measurer_;
};

}  // namespace korvane::testing
