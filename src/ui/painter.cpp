#include "ui/painter.h"

#include <algorithm>
#include <cmath>

namespace korvane {

void Mesh::add_rect(UiRect r, Rgba c) {
  auto base = static_cast<uint32_t>(vertices.size());
  vertices.push_back({{r.left, r.top}, c});
  vertices.push_back({{r.right, r.top}, c});
  vertices.push_back({{r.right, r.bottom}, c});
  vertices.push_back({{r.left, r.bottom}, c});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
}

void dashed_line(Painter& p, Pt a, Pt b, float width, Rgba c, float dash, float gap) {
  float dx = b.x - a.x;
  float dy = b.y - a.y;
  float len = std::sqrt(dx * dx + dy * dy);
  if (!(len > 0.0f) || !(dash > 0.0f) || gap < 0.0f) return;
  float ux = dx / len;
  float uy = dy / len;
  for (float t = 0.0f; t < len; t += dash + gap) {
    float e = std::min(t + dash, len);
    p.line({a.x + ux * t, a.y + uy * t}, {a.x + ux * e, a.y + uy * e}, width, c);
  }
}

}  // namespace korvane
