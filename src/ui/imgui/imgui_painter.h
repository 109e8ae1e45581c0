#pragma once
// The painter on a Dear ImGui draw list. GUI points are scaled by the
// window's zoom into ImGui's coordinates (desktop points), and premultiplied
// colours are turned into the straight alpha that ImGui blends with.
#include <imgui.h>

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
};

class ImGuiPainter : public Painter {
 public:
  // `zoom` is desktop points per GUI point.
  ImGuiPainter(ImDrawList* list, float zoom) : list_(list), zoom_(zoom) {}

  void fill_rect(UiRect r, Rgba c) override;
  void line(Pt a, Pt b, float width, Rgba c) override;
  void polyline(std::span<const Pt> points, float width, Rgba c) override;
  void fill_triangle(Pt a, Pt b, Pt c, Rgba colour) override;
  void fill_circle(Pt centre, float radius, Rgba c) override;
  void mesh(const Mesh& m) override;
  void text(Pt pos, std::string_view s, float size, FontFace face, Rgba c) override;
  void push_clip(UiRect r) override;
  void pop_clip() override;
  UiRect clip() const override;
  float pixels_per_point() const override;
  const TextMeasurer& measurer() const override { return measurer_; }

 private:
  ImVec2 at(Pt p) const { return {p.x * zoom_, p.y * zoom_}; }

  ImDrawList* list_;
  float zoom_;
  ImGuiTextMeasurer measurer_;
};

}  // namespace korvane
