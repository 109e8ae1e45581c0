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

std::vector<ShadowLayer> shadow_layers(UiRect r, float radius, const ShadowStyle& style) {
  std::vector<ShadowLayer> layers;
  if (r.empty() || style.colour.a == 0) return layers;
  const float spread = std::isfinite(style.spread) ? style.spread : 0.0f;
  const UiRect shape{r.left + style.offset.x - spread, r.top + style.offset.y - spread,
                     r.right + style.offset.x + spread, r.bottom + style.offset.y + spread};
  const float shape_radius = std::max(radius + spread, 0.0f);
  const float blur = std::isfinite(style.blur) ? std::max(style.blur, 0.0f) : 0.0f;
  // About one layer per two points of fade: enough for a smooth edge at the
  // sizes the window uses, few enough to stay cheap.
  const int count = blur > 0.0f ? std::clamp(static_cast<int>(std::ceil(blur / 2.0f)), 1, 12) : 1;
  // Each layer lets (1 - a) of what is beneath show through; `count` of
  // them together cover as much as the colour's own alpha.
  const float alpha = static_cast<float>(style.colour.a) / 255.0f;
  const float layer_alpha = 1.0f - std::pow(1.0f - alpha, 1.0f / static_cast<float>(count));
  const Rgba colour = count == 1 ? style.colour : scale_colour(style.colour, layer_alpha / alpha);
  for (int i = 0; i < count; ++i) {
    // From just inside the grown edge to blur / 2 outside it.
    const float grow = count == 1 ? 0.0f : -blur / 2.0f + blur * static_cast<float>(i + 1) / static_cast<float>(count);
    const UiRect layer{shape.left - grow, shape.top - grow, shape.right + grow, shape.bottom + grow};
    if (layer.empty()) continue;
    layers.push_back({layer, std::max(shape_radius + grow, 0.0f), colour});
  }
  return layers;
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
