#include "ui/imgui/imgui_painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/glyph_supply.h"

namespace korvane {

ImU32 to_imgui_colour(Rgba c) {
  const Rgba s = straight_alpha(c);
  return IM_COL32(s.r, s.g, s.b, s.a);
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

float ImGuiTextMeasurer::widest_byte(float size, FontFace face) const {
  if (size != widest_size_ || face != widest_face_) {
    const ImFont* font = text_font(face, size);
    float widest = font->FallbackAdvanceX;
    for (float advance : font->IndexAdvanceX) widest = std::max(widest, advance);
    widest_ = widest * size / font->FontSize;
    widest_size_ = size;
    widest_face_ = face;
  }
  return widest_;
}

float ImGuiTextMeasurer::width_at_most(std::string_view text, float size, FontFace face) const {
  return static_cast<float>(text.size()) * widest_byte(size, face) + 1.0f;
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
  const Pt corners[] = {a, b, c};
  fill_polygon(corners, colour);
}

void ImGuiPainter::fill_circle(Pt centre, float radius, Rgba c) {
  list_->AddCircleFilled(at(centre), radius * zoom_, to_imgui_colour(c));
}

void ImGuiPainter::circle(Pt centre, float radius, float width, Rgba c) {
  list_->AddCircle(at(centre), radius * zoom_, to_imgui_colour(c), 0, width * zoom_);
}

void ImGuiPainter::rounded_path(ImVec2 a, ImVec2 b, float radius) {
  const float r = std::clamp(radius, 0.0f, std::min(b.x - a.x, b.y - a.y) * 0.5f);
  constexpr float pi = 3.14159265358979f;
  if (r < 0.5f) {
    list_->PathLineTo(a);
    list_->PathLineTo({b.x, a.y});
    list_->PathLineTo(b);
    list_->PathLineTo({a.x, b.y});
  } else {
    list_->PathArcTo({a.x + r, a.y + r}, r, pi, 1.5f * pi);
    list_->PathArcTo({b.x - r, a.y + r}, r, 1.5f * pi, 2.0f * pi);
    list_->PathArcTo({b.x - r, b.y - r}, r, 0.0f, 0.5f * pi);
    list_->PathArcTo({a.x + r, b.y - r}, r, 0.5f * pi, pi);
  }
  // Where a side is no longer than its corners (a pill), neighbouring arcs
  // meet in one point; a repeated point would bend ImGui's fringe.
  ImVector<ImVec2>& path = list_->_Path;
  auto same = [](ImVec2 p, ImVec2 q) { return std::fabs(p.x - q.x) < 1e-3f && std::fabs(p.y - q.y) < 1e-3f; };
  int kept = path.Size > 0 ? 1 : 0;
  for (int i = 1; i < path.Size; ++i)
    if (!same(path[i], path[kept - 1])) path[kept++] = path[i];
  if (kept > 1 && same(path[kept - 1], path[0])) --kept;
  path.Size = kept;
}

void ImGuiPainter::fill_path(ImU32 colour) {
  ImVector<ImVec2>& path = list_->_Path;
  // Twice the signed area, y growing downward: positive runs clockwise.
  float area = 0.0f;
  for (int i = 0; i < path.Size; ++i) {
    const ImVec2& p = path[i];
    const ImVec2& q = path[(i + 1) % path.Size];
    area += p.x * q.y - q.x * p.y;
  }
  if (area < 0.0f) std::reverse(path.begin(), path.end());
  list_->PathFillConvex(colour);
}

void ImGuiPainter::fill_rounded_rect(UiRect r, float radius, Rgba c) {
  if (r.empty()) return;
  rounded_path(at({r.left, r.top}), at({r.right, r.bottom}), radius * zoom_);
  fill_path(to_imgui_colour(c));
}

void ImGuiPainter::rounded_rect(UiRect r, float radius, float width, Rgba c) {
  if (r.empty() || !(width > 0.0f)) return;
  if (width * 2.0f >= std::min(r.width(), r.height())) {
    fill_rounded_rect(r, radius, c);
    return;
  }
  // The stroke is centred on its path: half a width in from the edge, with
  // the corner arcs shrunk alike so that the outer edge keeps `radius`.
  // ImGui draws a stroke thinner than a pixel one pixel wide (fainter), so
  // the path goes in by at least half a pixel.
  const float w = width * zoom_;
  const float h = std::max(w, 1.0f) / 2.0f;
  const ImVec2 a = at({r.left, r.top}), b = at({r.right, r.bottom});
  rounded_path({a.x + h, a.y + h}, {b.x - h, b.y - h}, std::max(radius * zoom_ - h, 0.0f));
  list_->PathStroke(to_imgui_colour(c), ImDrawFlags_Closed, w);
}

void ImGuiPainter::closed_polyline(std::span<const Pt> points, float width, Rgba c) {
  if (points.size() < 2) return;
  for (const Pt& p : points) list_->PathLineTo(at(p));
  list_->PathStroke(to_imgui_colour(c), ImDrawFlags_Closed, width * zoom_);
}

void ImGuiPainter::fill_polygon(std::span<const Pt> points, Rgba c) {
  if (points.size() < 3) return;
  for (const Pt& p : points) list_->PathLineTo(at(p));
  fill_path(to_imgui_colour(c));
}

void ImGuiPainter::shadow(UiRect r, float radius, const ShadowStyle& style) {
  // The layers overlap and fade out anyway: their edges need no
  // anti-aliased fringe, and three segments make a corner smooth enough.
  // Without either a shadow would cost as much as everything it falls
  // under (a menu of thirty rows).
  const ImDrawListFlags flags = list_->Flags;
  list_->Flags &= ~ImDrawListFlags_AntiAliasedFill;
  constexpr int kQuarter = IM_DRAWLIST_ARCFAST_SAMPLE_MAX / 4;
  for (const ShadowLayer& layer : shadow_layers(r, radius, style)) {
    const ImVec2 a = at({layer.rect.left, layer.rect.top}), b = at({layer.rect.right, layer.rect.bottom});
    const float k = std::clamp(layer.radius * zoom_, 0.0f, std::min(b.x - a.x, b.y - a.y) * 0.5f);
    list_->_PathArcToFastEx({a.x + k, a.y + k}, k, 2 * kQuarter, 3 * kQuarter, kQuarter / 3);
    list_->_PathArcToFastEx({b.x - k, a.y + k}, k, 3 * kQuarter, 4 * kQuarter, kQuarter / 3);
    list_->_PathArcToFastEx({b.x - k, b.y - k}, k, 0, kQuarter, kQuarter / 3);
    list_->_PathArcToFastEx({a.x + k, b.y - k}, k, kQuarter, 2 * kQuarter, kQuarter / 3);
    list_->PathFillConvex(to_imgui_colour(layer.colour));
  }
  list_->Flags = flags;
}

TextureHandle ImGuiPainter::texture(std::string_view key, uint32_t width, uint32_t height,
                                    std::span<const uint8_t> rgba) {
  return textures_ ? textures_->load(key, width, height, rgba) : TextureHandle{};
}

TextureHandle ImGuiPainter::find_texture(std::string_view key) const {
  return textures_ ? textures_->find(key) : TextureHandle{};
}

void ImGuiPainter::image(TextureHandle t, UiRect r) {
  if (!t.valid() || r.empty()) return;
  auto id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
  list_->AddImage(id, at({r.left, r.top}), at({r.right, r.bottom}));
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
  // Drawn with the font baked nearest the size on screen; the layout still
  // measures in points, and the fonts' advances scale with their size.
  const float pixels = size * zoom_;
  ImFont* font = font_for_pixels(face, pixels);
  if (!font) font = ImGui::GetFont();
  glyph_supply().note_text(s);
  list_->AddText(font, pixels, at(pos), to_imgui_colour(c), s.data(), s.data() + s.size());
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
