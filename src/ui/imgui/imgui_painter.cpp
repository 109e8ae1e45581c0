#include "ui/imgui/imgui_painter.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/full_text.h"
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
  const ImVec2 s = full_text_size(*text_font(face, size), size, text);
  return {s.x, s.y};
}

namespace {

// A font's widest advance, found again only when its glyphs changed: a
// font with a file's worth of characters has tens of thousands of
// advances, too many to look through every frame.
float widest_advance(const ImFont& font) {
  struct Seen {
    const ImFont* font;
    const float* advances;
    int count, glyphs;
    float widest;
  };
  static std::vector<Seen> seen;  // the window's thread only
  auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.font == &font; });
  if (it == seen.end()) it = seen.insert(seen.end(), Seen{&font, nullptr, -1, -1, 0});
  if (it->advances != font.IndexAdvanceX.Data || it->count != font.IndexAdvanceX.Size ||
      it->glyphs != font.Glyphs.Size) {
    float widest = font.FallbackAdvanceX;
    for (float advance : font.IndexAdvanceX) widest = std::max(widest, advance);
    *it = Seen{&font, font.IndexAdvanceX.Data, font.IndexAdvanceX.Size, font.Glyphs.Size, widest};
  }
  return it->widest;
}

}  // namespace

float ImGuiTextMeasurer::widest_byte(float size, FontFace face) const {
  if (size != widest_size_ || face != widest_face_) {
    const ImFont* font = text_font(face, size);
    widest_ = widest_advance(*font) * size / font->FontSize;
    widest_size_ = size;
    widest_face_ = face;
  }
  return widest_;
}

float ImGuiTextMeasurer::width_at_most(std::string_view text, float size, FontFace face) const {
  return static_cast<float>(text.size()) * widest_byte(size, face) + 1.0f;
}

namespace {

// Within this of a pixel's centre an edge may fall either way once the
// rasteriser has snapped it to its grid.
constexpr float kEdgeSlack = 1.0f / 64.0f;

// A pixel's row or column from a whole number of pixels, however far off
// the window a shape reaches.
int pixel_index(float whole) {
  constexpr float kFar = 1 << 24;
  return static_cast<int>(std::clamp(whole, -kFar, kFar));
}
// The first pixel whose centre may lie at or past `edge`, and the end of
// those whose centres may lie before it; then those whose centres surely do.
int first_maybe(float edge) { return pixel_index(std::ceil(edge - 0.5f - kEdgeSlack)); }
int end_maybe(float edge) { return pixel_index(std::floor(edge - 0.5f + kEdgeSlack)) + 1; }
int first_surely(float edge) { return pixel_index(std::floor(edge - 0.5f + kEdgeSlack)) + 1; }
int end_surely(float edge) { return pixel_index(std::ceil(edge - 0.5f - kEdgeSlack)); }

}  // namespace

PixelRect ImGuiPainter::scissor() const {
  // As the OpenGL backend sets it from the command's clip, cut to the
  // framebuffer.
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 scale = io.DisplayFramebufferScale;
  const int fb_w = static_cast<int>(io.DisplaySize.x * scale.x), fb_h = static_cast<int>(io.DisplaySize.y * scale.y);
  const ImVec2 lo = list_->GetClipRectMin(), hi = list_->GetClipRectMax();
  const ImVec2 cmin{lo.x * scale.x, lo.y * scale.y}, cmax{hi.x * scale.x, hi.y * scale.y};
  if (cmax.x <= cmin.x || cmax.y <= cmin.y) return {};
  const int x = pixel_index(cmin.x), w = pixel_index(cmax.x - cmin.x);
  const int y = pixel_index(static_cast<float>(fb_h) - cmax.y), h = pixel_index(cmax.y - cmin.y);
  return pixel_intersection({x, fb_h - y - h, x + w, fb_h - y}, {0, 0, fb_w, fb_h});
}

PixelRect ImGuiPainter::pixels_within(ImVec2 a, ImVec2 b) const {
  const ImVec2 s = ImGui::GetIO().DisplayFramebufferScale;
  const ImVec2 lo = ImMin(a, b), hi = ImMax(a, b);
  return {first_maybe(lo.x * s.x), first_maybe(lo.y * s.y), end_maybe(hi.x * s.x), end_maybe(hi.y * s.y)};
}

PixelRect ImGuiPainter::pixels_touched(ImVec2 a, ImVec2 b) const {
  return pixel_intersection(pixels_within(a, b), scissor());
}

PixelRect ImGuiPainter::pixels_covered(ImVec2 a, ImVec2 b) const {
  const ImVec2 s = ImGui::GetIO().DisplayFramebufferScale;
  const ImVec2 lo = ImMin(a, b), hi = ImMax(a, b);
  return pixel_intersection(
      {first_surely(lo.x * s.x), first_surely(lo.y * s.y), end_surely(hi.x * s.x), end_surely(hi.y * s.y)}, scissor());
}

void ImGuiPainter::settle_ground() {
  if (!ground_tracked_) return;
  const int count = list_->VtxBuffer.Size;
  if (count == seen_vertices_) return;
  if (count < seen_vertices_) {
    // The list was started again under the painter: nothing is known.
    ground_ = {};
    seen_vertices_ = count;
    return;
  }
  ImVec2 lo{FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX};
  bool known = true;
  for (int i = seen_vertices_; i < count; ++i) {
    const ImVec2 p = list_->VtxBuffer[i].pos;
    known = known && !std::isnan(p.x) && !std::isnan(p.y);
    lo = ImMin(lo, p);
    hi = ImMax(hi, p);
  }
  seen_vertices_ = count;
  // Whatever its clip, a shape stays within its vertices; where one is not
  // a number, nothing is known of where it went.
  if (!known) ground_ = {};
  ground_.drawn_over(pixels_within(lo, hi));
}

void ImGuiPainter::assume_cleared_to(Rgba c) {
  if (list_->VtxBuffer.Size != 0 || c.a != 255) return;
  ground_tracked_ = true;
  seen_vertices_ = 0;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 s = io.DisplayFramebufferScale;
  ground_.filled({0, 0, static_cast<int>(io.DisplaySize.x * s.x), static_cast<int>(io.DisplaySize.y * s.y)},
                 to_imgui_colour(c));
}

void ImGuiPainter::fill_rect(UiRect r, Rgba c) {
  settle_ground();
  const ImVec2 a = at({r.left, r.top}), b = at({r.right, r.bottom});
  const ImU32 colour = to_imgui_colour(c);
  const bool opaque = (colour & IM_COL32_A_MASK) == IM_COL32_A_MASK;
  const PixelRect touched = pixels_touched(a, b);
  // A background on the same background is drawn only where it reaches off
  // it, in strips on pixel edges: the pixels come out the same. A rectangle
  // with an edge close to a pixel's centre is drawn as it is.
  if (ground_tracked_ && opaque && ground_.shows_part(touched, colour) && touched == pixels_covered(a, b)) {
    const ImVec2 s = ImGui::GetIO().DisplayFramebufferScale;
    ground_.for_each_part_off(touched, [&](const PixelRect& p) {
      list_->AddRectFilled({static_cast<float>(p.left) / s.x, static_cast<float>(p.top) / s.y},
                           {static_cast<float>(p.right) / s.x, static_cast<float>(p.bottom) / s.y}, colour);
    });
    seen_vertices_ = list_->VtxBuffer.Size;
    ground_.widened_to(touched);
    return;
  }
  list_->AddRectFilled(a, b, colour);
  if (!ground_tracked_) return;
  seen_vertices_ = list_->VtxBuffer.Size;
  ground_.drawn_over(touched);
  if (opaque) ground_.filled(pixels_covered(a, b), colour);
}

void ImGuiPainter::line(Pt a, Pt b, float width, Rgba c) {
  settle_ground();
  list_->AddLine(at(a), at(b), to_imgui_colour(c), width * zoom_);
}

void ImGuiPainter::polyline(std::span<const Pt> points, float width, Rgba c) {
  settle_ground();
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
  settle_ground();
  list_->AddCircleFilled(at(centre), radius * zoom_, to_imgui_colour(c));
}

void ImGuiPainter::circle(Pt centre, float radius, float width, Rgba c) {
  settle_ground();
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
  settle_ground();
  if (r.empty()) return;
  rounded_path(at({r.left, r.top}), at({r.right, r.bottom}), radius * zoom_);
  fill_path(to_imgui_colour(c));
}

void ImGuiPainter::rounded_rect(UiRect r, float radius, float width, Rgba c) {
  settle_ground();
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
  settle_ground();
  if (points.size() < 2) return;
  for (const Pt& p : points) list_->PathLineTo(at(p));
  list_->PathStroke(to_imgui_colour(c), ImDrawFlags_Closed, width * zoom_);
}

void ImGuiPainter::fill_polygon(std::span<const Pt> points, Rgba c) {
  settle_ground();
  if (points.size() < 3) return;
  for (const Pt& p : points) list_->PathLineTo(at(p));
  fill_path(to_imgui_colour(c));
}

void ImGuiPainter::shadow(UiRect r, float radius, const ShadowStyle& style) {
  settle_ground();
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
  settle_ground();
  if (!t.valid() || r.empty()) return;
  auto id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(t.id));
  list_->AddImage(id, at({r.left, r.top}), at({r.right, r.bottom}));
}

void ImGuiPainter::mesh(const Mesh& m) {
  settle_ground();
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
  settle_ground();
  // Drawn with the font baked nearest the size on screen; the layout still
  // measures in points, and the fonts' advances scale with their size.
  const float pixels = size * zoom_;
  ImFont* font = font_for_pixels(face, pixels);
  if (!font) font = ImGui::GetFont();
  glyph_supply().note_text(s, font);
  add_full_text(*list_, *font, pixels, at(pos), to_imgui_colour(c), s);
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
