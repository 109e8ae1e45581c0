#pragma once
// The painter on a Dear ImGui draw list. GUI points are scaled by the
// window's zoom into ImGui's coordinates (desktop points), and premultiplied
// colours are turned into the straight alpha that ImGui blends with.
#include <imgui.h>

#include "ui/imgui/painted_ground.h"
#include "ui/painter.h"

namespace korvane {

// The straight-alpha colour ImGui draws premultiplied `c` with. A colour
// without alpha draws nothing.
ImU32 to_imgui_colour(Rgba c);

// Text is set in the window's baked font nearest the face and size, or in
// ImGui's current font where the window's set is not installed.
ImFont* text_font(FontFace face, float points);

class ImGuiTextMeasurer : public TextMeasurer {
 public:
  Pt measure(std::string_view text, float size, FontFace face) const override;
  // Every byte taken as the font's widest glyph: no glyph lookups per text.
  float width_at_most(std::string_view text, float size, FontFace face) const override;
  float widest_byte(float size, FontFace face) const override;

 private:
  // The widest advance at the size last asked about, in points.
  mutable FontFace widest_face_ = FontFace::Inter;
  mutable float widest_size_ = -1.0f;
  mutable float widest_ = 0.0f;
};

// Where the painter keeps its pictures across frames. The OpenGL store
// (gl_texture_store.h) is the window's; a handle's id is what ImGui's draw
// list is given as the texture.
class TextureStore {
 public:
  virtual ~TextureStore() = default;
  virtual TextureHandle load(std::string_view key, uint32_t width, uint32_t height,
                             std::span<const uint8_t> rgba) = 0;
  virtual TextureHandle find(std::string_view key) const = 0;
};

class ImGuiPainter : public Painter {
 public:
  // `zoom` is desktop points per GUI point. Without a store no picture is
  // loaded and none is painted.
  ImGuiPainter(ImDrawList* list, float zoom, TextureStore* textures = nullptr)
      : list_(list), zoom_(zoom), textures_(textures), seen_vertices_(list->VtxBuffer.Size) {}

  // The list, with nothing on it yet, is drawn first over a window cleared
  // to opaque `c`: from here on a fill over what shows its colour already
  // is drawn only where it reaches off it (painted_ground.h). Without this
  // call every shape is put on the list as asked.
  void assume_cleared_to(Rgba c);

  void fill_rect(UiRect r, Rgba c) override;
  void line(Pt a, Pt b, float width, Rgba c) override;
  void polyline(std::span<const Pt> points, float width, Rgba c) override;
  void fill_triangle(Pt a, Pt b, Pt c, Rgba colour) override;
  void fill_circle(Pt centre, float radius, Rgba c) override;
  void circle(Pt centre, float radius, float width, Rgba c) override;
  void fill_rounded_rect(UiRect r, float radius, Rgba c) override;
  void rounded_rect(UiRect r, float radius, float width, Rgba c) override;
  void closed_polyline(std::span<const Pt> points, float width, Rgba c) override;
  void fill_polygon(std::span<const Pt> points, Rgba c) override;
  void shadow(UiRect r, float radius, const ShadowStyle& style) override;
  TextureHandle texture(std::string_view key, uint32_t width, uint32_t height,
                        std::span<const uint8_t> rgba) override;
  TextureHandle find_texture(std::string_view key) const override;
  void image(TextureHandle t, UiRect r) override;
  void mesh(const Mesh& m) override;
  void text(Pt pos, std::string_view s, float size, FontFace face, Rgba c) override;
  void push_clip(UiRect r) override;
  void pop_clip() override;
  UiRect clip() const override;
  float pixels_per_point() const override;
  const TextMeasurer& measurer() const override { return measurer_; }

 private:
  ImVec2 at(Pt p) const { return {p.x * zoom_, p.y * zoom_}; }
  // Puts the outline of a rounded rectangle (desktop points) on the path.
  void rounded_path(ImVec2 a, ImVec2 b, float radius);
  // Fills the path as a convex polygon, turned clockwise first: ImGui's
  // anti-aliased fringe grows outward only on clockwise outlines.
  void fill_path(ImU32 colour);
  // Brings the ground up to date with what was put on the list since the
  // last look: each call of the painter's is one shape to keep clear of.
  void settle_ground();
  // The framebuffer pixels whose centres a rectangle of desktop points may
  // cover; those within the current clip; and those it surely covers there.
  PixelRect pixels_within(ImVec2 a, ImVec2 b) const;
  PixelRect pixels_touched(ImVec2 a, ImVec2 b) const;
  PixelRect pixels_covered(ImVec2 a, ImVec2 b) const;
  PixelRect scissor() const;

  ImDrawList* list_;
  float zoom_;
  TextureStore* textures_;
  ImGuiTextMeasurer measurer_;
  PaintedGround ground_;
  bool ground_tracked_ = false;
  int seen_vertices_;
};

}  // namespace korvane
