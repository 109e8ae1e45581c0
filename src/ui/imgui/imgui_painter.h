#pragma once
// The painter on a Dear ImGui draw list. GUI points are scaled by the
// window's zoom into ImGui's coordinates (desktop points), and premultiplied
// colours are turned into the straight alpha that ImGui blends with.
#include <functional>

#include <imgui.h>

#include "ui/painter.h"

namespace korvane {

// The straight-alpha colour ImGui draws premultiplied `c` with. A colour
// without alpha draws nothing.
ImU32 to_imgui_colour(Rgba c);

// The baked font nearest a face at a size in GUI points; null: the current
// font, scaled.
using FontLookup = std::function<ImFont*(TextFace face, float points)>;

class ImGuiTextMeasurer : public TextMeasurer {
 public:
  explicit ImGuiTextMeasurer(FontLookup fonts = {}) : fonts_(std::move(fonts)) {}
  Pt measure(std::string_view text, float size, TextFace face) const override;

 private:
  friend class ImGuiPainter;
  ImFont* font(TextFace face, float size) const;
  FontLookup fonts_;
};

class ImGuiPainter : public Painter {
 public:
  // `zoom` is desktop points per GUI point.
  ImGuiPainter(ImDrawList* list, float zoom, FontLookup fonts = {});

  void fill_rect(UiRect r, Rgba c) override;
  void line(Pt a, Pt b, float width, Rgba c) override;
  void polyline(std::span<const Pt> points, float width, Rgba c) override;
  void fill_triangle(Pt a, Pt b, Pt c, Rgba colour) override;
  void fill_circle(Pt centre, float radius, Rgba c) override;
  void mesh(const Mesh& m) override;
  void text(Pt pos, std::string_view s, float size, TextFace face, Rgba c) override;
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
