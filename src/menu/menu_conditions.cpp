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

// The window's document through its marks index, which keeps what takes a
// look at every mark from one frame to the next until the marks change: an
// open menu asks on every frame.
MenuConditions menu_conditions(const AppState& app) {
  const SampleDoc& doc = *app.doc;
  const MarksIndex& index = app.marks_index.of(app.doc);
  MenuConditions c;
  c.has_audio = doc.length() > 0;
  c.has_slices = index.has_slices(doc);
  c.has_markers = !doc.markers.empty();
  c.has_loops = !doc.loops.empty();
  c.has_plain_marker = index.plain_count() > 0;
  c.has_selection = app.selection && app.selection->start < app.selection->end;
  return c;
}

}  // namespace korvane
