#include "ui/imgui/imgui_painter.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace korvane {

ImU32 to_imgui_colour(Rgba c) {
  if (c.a == 0) return IM_COL32(0, 0, 0, 0);
  auto unmul = [&](uint8_t v) {
    return static_cast<ImU32>(std::min(255.0f, static_cast<float>(v) * 255.0f / static_cast<float>(c.a) + 0.5f));
  };
  return IM_COL32(unmul(c.r), unmul(c.g), unmul(c.b), c.a);
}

ImFont* text_font(FontFace face, float points) {
  ImFont* f = font_at(face, points);
  return f ? f : ImGui::GetFont();
}

Pt ImGuiTextMeasurer::measure(std::string_view text, float size, FontFace face) const {
  // Measured at the size in points; the zoom scales width and height alike.
  ImVec2 s = text_font(face, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

void ImGuiPainter::fill_rect(UiRect r, Rgba c) {
  list_->AddRectFilled(at({r.left, r.top}), at({r.right, r.bottom}), to_imgui_colour(c));
}

void ImGuiPainter::line(Pt a, Pt b, float width, Rgba c) {
  list_->AddLine(at(a), at(b), to_imgui_colour(c), width * zoom_);
}

void ImGuiPainter::polyline(std::span<const Pt> points, float width, Rgba c) {
  if (points.size() < 2) return;
  std::vector<ImVec2> v(points.size());
  for (size_t i = 0; i < points.size(); ++i) v[i] = at(points[i]);
  list_->AddPolyline(v.data(), static_cast<int>(v.size()), to_imgui_colour(c), ImDrawFlags_None, width * zoom_);
}

void ImGuiPainter::fill_triangle(Pt a, Pt b, Pt c, Rgba colour) {
  list_->AddTriangleFilled(at(a), at(b), at(c), to_imgui_colour(colour));
}

void ImGuiPainter::fill_circle(Pt centre, float radius, Rgba c) {
  list_->AddCircleFilled(at(centre), radius * zoom_, to_imgui_colour(c));
}

void ImGuiPainter::mesh(const Mesh& m) {
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Indices are 16 bits wide: a large mesh goes in triangle by triangle,
  // letting the draw list start new vertex ranges as it fills.
  if (m.vertices.size() < 0x8000) {
    list_->PrimReserve(static_cast<int>(m.indices.size()), static_cast<int>(m.vertices.size()));
    auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (const MeshVertex& v : m.vertices) list_->PrimWriteVtx(at(v.pos), uv, to_imgui_colour(v.colour));
    for (uint32_t i : m.indices) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    return;
  }
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    list_->PrimReserve(3, 3);
    auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
    for (size_t k = 0; k < 3; ++k) {
      const MeshVertex& v = m.vertices[m.indices[t + k]];
      list_->PrimWriteVtx(at(v.pos), uv, to_imgui_colour(v.colour));
    }
    for (ImDrawIdx k = 0; k < 3; ++k) list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
  }
}

void ImGuiPainter::text(Pt pos, std::string_view s, float size, FontFace face, Rgba c) {
  list_->AddText(text_font(face, size), size * zoom_, at(pos), to_imgui_colour(c), s.data(), s.data() + s.size());
}

void ImGuiPainter::push_clip(UiRect r) { list_->PushClipRect(at({r.left, r.top}), at({r.right, r.bottom}), true); }

void ImGuiPainter::pop_clip() { list_->PopClipRect(); }

UiRect ImGuiPainter::clip() const {
  ImVec2 a = list_->GetClipRectMin();
  ImVec2 b = list_->GetClipRectMax();
  return {a.x / zoom_, a.y / zoom_, b.x / zoom_, b.y / zoom_};
}

float ImGuiPainter::pixels_per_point() const { return zoom_ * ImGui::GetIO().DisplayFramebufferScale.x; }

}  // namespace korvane
