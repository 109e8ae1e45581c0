/*
 * Draws each Icon kind with Painter primitives around a given centre. Filled icons use the colour
 * as given. Stroked icons take their line width through a helper that makes it 0 for a colour with
 * zero alpha. Loop and Link are built on a scaled design grid whose arc helpers append sampled
 * circle points to polylines. Monitor, Undo, Redo and RecordOptions are laid out directly in
 * points around the centre.
 */
#include "ui/icons.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace korvane {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Points of the Loop and Link icons are given on a 24 × 24 grid centred at
// (12, 12), drawn at 0.62 of its size; Link's are turned by −45° as well.
struct DesignGrid {
  Pt centre;
  bool turned = false;

  Pt at(float u, float v) const {
    // Example: grid point (3, 11) lands 5.58 points left of and 0.62 above the centre.
    float dx = 0.62f * (u - 12.0f), dy = 0.62f * (v - 12.0f);
    if (turned) {
      // c and s are cos and sin of −45°, rotating (dx, dy) about the centre.
      constexpr float c = 0.70710677f, s = -0.70710677f;
      const float rx = dx * c - dy * s, ry = dx * s + dy * c;
      dx = rx, dy = ry;
    }
    return {centre.x + dx, centre.y + dy};
  }
  // `steps` + 1 points of the circle about (cu, cv) of `radius` design
  // units, from angle `from` to `to` in degrees, both ends included.
  void arc(std::vector<Pt>& out, float cu, float cv, float radius, float from, float to, int steps) const {
    for (int k = 0; k <= steps; ++k) {
      // Example: from 180 to 270 in 8 steps samples every 11.25°.
      const double a = (from + (to - from) * k / steps) * kDegree;
      out.push_back(at(cu + radius * static_cast<float>(std::cos(a)), cv + radius * static_cast<float>(std::sin(a))));
    }
  }
};

// The arc samplers of the two grid icons: 8 steps of radius 4, 10 of radius 5.
void arc4(const DesignGrid& g, std::vector<Pt>& out, float cu, float cv, float from, float to) {
  g.arc(out, cu, cv, 4.0f, from, to, 8);
}
void arc5(const DesignGrid& g, std::vector<Pt>& out, float cu, float cv, float from, float to) {
  g.arc(out, cu, cv, 5.0f, from, to, 10);
}

void loop_icon(Painter& p, Pt c, Rgba col, float w) {
  const DesignGrid g{c};
  // The upper arrow runs from (3, 11) around the corner about (7, 10) to its head at (21, 6).
  std::vector<Pt> upper{g.at(3, 11)};
  arc4(g, upper, 7, 10, 180, 270);
  upper.push_back(g.at(21, 6));
  p.polyline(upper, w, col);
  const std::array<Pt, 3> upper_head{g.at(17, 2), g.at(21, 6), g.at(17, 10)};
  p.polyline(upper_head, w, col);
  // The lower arrow mirrors it: from (21, 13) around (17, 14) to its head at (3, 18).
  std::vector<Pt> lower{g.at(21, 13)};
  arc4(g, lower, 17, 14, 0, 90);
  lower.push_back(g.at(3, 18));
  p.polyline(lower, w, col);
  const std::array<Pt, 3> lower_head{g.at(7, 22), g.at(3, 18), g.at(7, 14)};
  p.polyline(lower_head, w, col);
}

void link_icon(Painter& p, Pt c, Rgba col, float w) {
  const DesignGrid g{c, true};
  // Two U shapes with their openings facing each other are joined by a bar from 8.5 to 15.5, and
  // the whole grid is turned.
  std::vector<Pt> left{g.at(9, 17), g.at(6, 17)};
  arc5(g, left, 6, 12, 90, 270);
  left.push_back(g.at(9, 7));
  p.polyline(left, w, col);
  std::vector<Pt> right{g.at(15, 7), g.at(18, 7)};
  arc5(g, right, 18, 12, -90, 90);
  right.push_back(g.at(15, 17));
  p.polyline(right, w, col);
  p.line(g.at(8.5f, 12), g.at(15.5f, 12), w, col);
}

void monitor_icon(Painter& p, Pt c, Rgba col, float w) {
  // The headband: the upper half circle, right to left in 11.25° steps.
  std::vector<Pt> band;
  for (int k = 0; k <= 16; ++k) {
    // Angles 0 to −180° with y growing downward trace the top half, centred 0.5 below c.
    const double a = -11.25 * k * kDegree;
    band.push_back({c.x + 5.0f * static_cast<float>(std::cos(a)), c.y + 0.5f + 5.0f * static_cast<float>(std::sin(a))});
  }
  p.polyline(band, w, col);
  // The two ear cups sit at the band's ends, 3.6 to 6.8 points either side of the centre.
  p.fill_rounded_rect({c.x - 6.8f, c.y - 0.5f, c.x - 3.6f, c.y + 5.0f}, 1.0f, col);
  p.fill_rounded_rect({c.x + 3.6f, c.y - 0.5f, c.x + 6.8f, c.y + 5.0f}, 1.0f, col);
}

// Undo with s = 1, Redo (its mirror image) with s = −1.
void undo_icon(Painter& p, Pt c, float s, Rgba col, float w) {
  // The path rises from (6s, 6) to (6s, 1), which is the arc's angle-0 point; that is why the loop
  // below starts at k = 1.
  std::vector<Pt> path{{c.x + 6 * s, c.y + 6}, {c.x + 6 * s, c.y + 1}};
  for (int k = 1; k <= 8; ++k) {
    // A quarter circle about (s, 1) from angle 0 to −90°, mirrored with s.
    const double a = -11.25 * k * kDegree;
    path.push_back({c.x + s * (1.0f + 5.0f * static_cast<float>(std::cos(a))),
                    c.y + 1.0f + 5.0f * static_cast<float>(std::sin(a))});
  }
  // The arc ends at (s, −4), and the line carries on to the arrow's tip side at −5s.
  path.push_back({c.x - 5 * s, c.y - 4});
  p.polyline(path, w, col);
  const std::array<Pt, 3> head{Pt{c.x - 2 * s, c.y - 7.5f}, Pt{c.x - 5.5f * s, c.y - 4}, Pt{c.x - 2 * s, c.y - 0.5f}};
  p.polyline(head, w, col);
}

void record_options_icon(Painter& p, Pt c, Rgba col, float w) {
  // Each line leaves a gap 2.6 points either side of its knob's centre, so the 2.2-radius circle
  // sits in the gap with a small space.
  p.line({c.x - 6.5f, c.y - 3.5f}, {c.x - 0.1f, c.y - 3.5f}, w, col);
  p.line({c.x + 5.1f, c.y - 3.5f}, {c.x + 6.5f, c.y - 3.5f}, w, col);
  p.circle({c.x + 2.5f, c.y - 3.5f}, 2.2f, w, col);
  p.line({c.x - 6.5f, c.y + 3.5f}, {c.x - 5.1f, c.y + 3.5f}, w, col);
  p.line({c.x + 0.1f, c.y + 3.5f}, {c.x + 6.5f, c.y + 3.5f}, w, col);
  p.circle({c.x - 2.5f, c.y + 3.5f}, 2.2f, w, col);
}

}  // namespace

void draw_icon(Painter& p, Icon kind, float x, float y, Rgba col) {
  const Pt c{x, y};
  // A colour without alpha strokes nothing.
  const auto stroke = [&](float w) { return col.a == 0 ? 0.0f : w; };
  switch (kind) {
    case Icon::Play: p.fill_triangle({c.x - 5, c.y - 7}, {c.x - 5, c.y + 7}, {c.x + 7, c.y}, col); return;
    case Icon::Pause:
      p.fill_rect({c.x - 6, c.y - 7, c.x - 2, c.y + 7}, col);
      p.fill_rect({c.x + 2, c.y - 7, c.x + 6, c.y + 7}, col);
      return;
    case Icon::Stop: p.fill_rect({c.x - 5.5f, c.y - 5.5f, c.x + 5.5f, c.y + 5.5f}, col); return;
    case Icon::Loop: loop_icon(p, c, col, stroke(1.7f)); return;
    case Icon::Monitor: monitor_icon(p, c, col, stroke(1.5f)); return;
    case Icon::Link: link_icon(p, c, col, stroke(1.7f)); return;
    case Icon::Undo: undo_icon(p, c, 1.0f, col, stroke(1.6f)); return;
    case Icon::Redo: undo_icon(p, c, -1.0f, col, stroke(1.6f)); return;
    case Icon::ToStart:
      p.fill_rounded_rect({c.x - 6, c.y - 6, c.x - 4, c.y + 6}, 1.0f, col);
      p.fill_triangle({c.x + 6.5f, c.y - 6}, {c.x + 6.5f, c.y + 6}, {c.x - 3, c.y}, col);
      return;
    case Icon::RecordOptions: record_options_icon(p, c, col, stroke(1.6f)); return;
    case Icon::Takes:
      p.rounded_rect({c.x - 7, c.y - 5.5f, c.x + 7, c.y + 5.5f}, 3.0f, stroke(1.6f), col);
      p.line({c.x + 2.5f, c.y - 5.5f}, {c.x + 2.5f, c.y + 5.5f}, stroke(1.6f), col);
      return;
    case Icon::Plus:
      p.line({c.x - 6, c.y}, {c.x + 6, c.y}, stroke(2.0f), col);
      p.line({c.x, c.y - 6}, {c.x, c.y + 6}, stroke(2.0f), col);
      return;
    case Icon::None: return;
  }
  // Any other value draws nothing.
}

}  // namespace korvane
