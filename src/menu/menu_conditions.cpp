#include "menu/menu_conditions.h"

#include <algorithm>

#include "doc/marker_list.h"

namespace korvane {

MenuConditions doc_conditions(const SampleDoc& doc) {
  MenuConditions c;
  c.has_audio = doc.length() > 0;
  c.has_slices = !list_slices(doc).empty();
  c.has_markers = !doc.markers.empty();
  c.has_loops = !doc.loops.empty();
  c.has_plain_marker = std::any_of(doc.markers.begin(), doc.markers.end(), [](const Marker& m) { return !m.is_region(); });
  return c;
}

MenuConditions menu_conditions(const AppState& app) {
  MenuConditions c = doc_conditions(*app.doc);
  c.has_selection = app.selection && app.selection->start < app.selection->end;
  return c;
}

}  // namespace korvane
