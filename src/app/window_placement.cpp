/*
 * Picks where a new window opens from the other linked windows, and builds the description handed
 * to the shell: a fixed name, size and minimum size, plus a position only when a peer gave one.
 */
#include "app/window_placement.h"

#include "app/app_update.h"

namespace korvane {

PlacementRequest choose_placement(const std::vector<LinkPeer>& peers) {
  const LinkPeer* best = nullptr;
  for (const auto& p : peers) {
    if (!p.position) continue;
    if (!best || p.pid >= best->pid) best = &p;
  }
  if (!best) return {};
  return {1, best->position->x + kPlacementStep, best->position->y + kPlacementStep};
}

WindowDescription window_description(const PlacementRequest& placement, RgbaImage icon) {
  WindowDescription d;
  d.app_name = "Korvane";
  d.title = "Korvane";
  d.app_id = "Korvane";
  d.inner_size = {1167.0f, 610.0f};
  d.min_inner_size = {kMinWindowWidth, kMinWindowHeight};
  // Only a request marked placed == 1 carries a position.
  if (placement.placed == 1) d.outer_position = Vec2{placement.x, placement.y};
  d.icon = std::move(icon);
  return d;
}

}  // namespace korvane
