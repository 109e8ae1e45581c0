#pragma once
// A painter that writes down what it is asked to paint, with the clip in
// force, and measures text as size/2 points per byte by size points.
// Pictures are kept by key with the number of loads and replacements.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/painter.h"

namespace korvane::testing {

class FixedMeasurer : public TextMeasurer {
 public:
  Pt measure(std::string_view text, float size, FontFace) const override {
    return {static_cast<float>(text.size()) * size / 2.0f, size};
  }
  float widest_byte(float size, FontFace) const override { return size / 2.0f; }
};

struct Shape {
  enum class Kind {
    Rect,
    Line,
    Polyline,
    Triangle,
    Circle,  // filled
    Mesh,
    Text,
    Note,
    Ring,            // circle outline
    RoundedRect,     // filled
    RoundedOutline,  // outline inside the rectangle
    ClosedPolyline,
    Polygon,  // filled
    Shadow,
    Image,
  };
  Kind kind = Kind::Rect;
  std::vector<Pt> points;  // corners, ends, centre or vertices
  UiRect rect;             // Rect, RoundedRect, RoundedOutline, Shadow, Image
  float width = 0.0f;      // stroke width; Circle radius; Text size
  float radius = 0.0f;     // Circle, Ring, corner radius
  Rgba colour;
  std::string text;        // Text, or a note's name
  FontFace face = FontFace::Inter;  // Text
  UiRect clip;
  Mesh mesh;
  ShadowStyle shadow;
  TextureHandle texture;  // Image
};

// A picture as the recording painter keeps it.
struct RecordedTexture {
  TextureHandle handle;
  std::vector<uint8_t> rgba;
  int loads = 0;         // 1 once the key was first loaded
  int replacements = 0;  // later loads under the same key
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
  void fill_circle(Pt centre, float r, Rgba c) override { add(Shape::Kind::Circle, {centre}, r, c).radius = r; }
  void circle(Pt centre, float r, float w, Rgba c) override { add(Shape::Kind::Ring, {centre}, w, c).radius = r; }
  void fill_rounded_rect(UiRect r, float radius, Rgba c) override {
    Shape& s = add(Shape::Kind::RoundedRect, {}, 0, c);
    s.rect = r;
    s.radius = radius;
  }
  void rounded_rect(UiRect r, float radius, float w, Rgba c) override {
    Shape& s = add(Shape::Kind::RoundedOutline, {}, w, c);
    s.rect = r;
    s.radius = radius;
  }
  void closed_polyline(std::span<const Pt> pts, float w, Rgba c) override {
    add(Shape::Kind::ClosedPolyline, {pts.begin(), pts.end()}, w, c);
  }
  void fill_polygon(std::span<const Pt> pts, Rgba c) override {
    add(Shape::Kind::Polygon, {pts.begin(), pts.end()}, 0, c);
  }
  void shadow(UiRect r, float radius, const ShadowStyle& style) override {
    Shape& s = add(Shape::Kind::Shadow, {}, 0, style.colour);
    s.rect = r;
    s.radius = radius;
    s.shadow = style;
  }
  TextureHandle texture(std::string_view key, uint32_t w, uint32_t h, std::span<const uint8_t> rgba) override {
    if (w == 0 || h == 0 || rgba.size() != static_cast<size_t>(w) * h * 4) return {};
    auto [it, fresh] = textures.try_emplace(std::string(key));
    RecordedTexture& t = it->second;
    if (fresh) {
      t.handle.id = textures.size();
      t.loads = 1;
    } else {
      ++t.replacements;
    }
    t.handle.width = w;
    t.handle.height = h;
    t.rgba.assign(rgba.begin(), rgba.end());
    return t.handle;
  }
  TextureHandle find_texture(std::string_view key) const override {
    auto it = textures.find(key);
    return it == textures.end() ? TextureHandle{} : it->second.handle;
  }
  void image(TextureHandle t, UiRect r) override {
    Shape& s = add(Shape::Kind::Image, {}, 0, {255, 255, 255, 255});
    s.rect = r;
    s.texture = t;
  }
  void mesh(const Mesh& m) override {
    Shape& s = add(Shape::Kind::Mesh, {}, 0, m.vertices.empty() ? Rgba{} : m.vertices[0].colour);
    s.mesh = m;
  }
  void text(Pt pos, std::string_view str, float size, FontFace face, Rgba c) override {
    Shape& s = add(Shape::Kind::Text, {pos}, size, c);
    s.text = std::string(str);
    s.face = face;
  }

  void push_clip(UiRect r) override { clips_.push_back(intersect(clips_.back(), r)); }
  void pop_clip() override { clips_.pop_back(); }
  UiRect clip() const override { return clips_.back(); }
  float pixels_per_point() const override { return ppp_; }
  const TextMeasurer& measurer() const override { return measurer_; }

  // A mark in the log, for layers painted elsewhere.
  void note(std::string name) { add(Shape::Kind::Note, {}, 0, {}).text = std::move(name); }

  // The shapes of one kind, in painting order.
  std::vector<Shape> of(Shape::Kind kind) const {
    std::vector<Shape> out;
    for (const Shape& s : shapes)
      if (s.kind == kind) out.push_back(s);
    return out;
  }

  std::vector<Shape> shapes;
  std::map<std::string, RecordedTexture, std::less<>> textures;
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
