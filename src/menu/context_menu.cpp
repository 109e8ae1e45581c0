// The canvas context menu, and the builder of each kind of open menu.
#include <iterator>
#include <string>

#include "menu/menu_builders.h"
#include "menu/menu_list.h"

namespace korvane {

namespace {

using K = CommandKind;
using E = MenuEntry;

// The twelve names of the Quick rename submenu; each becomes a rename command for the item's
// index.
constexpr const char* kQuickNames[] = {"Kick", "Snare", "Hat",   "Clap",  "Tom",    "Bass",
                                       "Vocal", "Loop", "Intro", "Verse", "Chorus", "Outro"};
// Listed in MarkerPurpose order: the loop below casts its counter to MarkerPurpose, and its bound
// of 6 is this array's length.
constexpr const char* kPurposes[] = {"Basic", "Beat", "Downbeat", "CD track", "CD index", "Single cycle"};

// Appends nine entries for a region and eight for a marker, as "Turn into marker" is for regions
// only. Each lazy submenu is given list.size() just before its push, which is the position it
// takes in the list.
void add_item_part(MenuList& list, const Marker& m, uint64_t i, const OpenPath& open) {
  const bool region = m.is_region();
  list.push_back(E::heading(!m.name.empty() ? m.name : region ? "Region" : "Marker"));
  list.push_back(E::item(region ? "Edit region" : "Edit marker", "", Command::with_index(K::EditMarker, i)));
  list.push_back(lazy_submenu("Quick rename", open, list.size(), [&](OpenPath) {
    MenuList rename;
    rename.reserve(std::size(kQuickNames));
    for (const char* name : kQuickNames) rename.push_back(E::item(name, "", Command::quick_rename(name, i)));
    return rename;
  }));
  list.push_back(E::item("Set info / purpose / trigger note...", "", Command::with_index(K::EditMarkerInfo, i)));
  list.push_back(lazy_submenu("Purpose", open, list.size(), [&](OpenPath) {
    MenuList purpose;
    purpose.reserve(std::size(kPurposes));
    // The Choice mark is on only for the purpose equal to the marker's own.
    for (uint8_t p = 0; p < 6; ++p)
      purpose.push_back(E::mark(CheckKind::Choice, kPurposes[p], "", Command::set_purpose(i, p),
                                m.purpose == static_cast<MarkerPurpose>(p)));
    return purpose;
  }));
  list.push_back(E::item("Clone as region", "", Command::with_index(K::CloneAsRegion, i)));
  if (region) list.push_back(E::item("Turn into marker", "", Command::with_index(K::TurnIntoMarker, i)));
  list.push_back(E::item(region ? "Delete region" : "Delete marker", "", Command::with_index(K::DeleteMarker, i)));
  list.push_back(E::separator());
}

}  // namespace

// The item's part comes first, and only when context_item is a valid marker index. The window's
// nine entries follow it.
MenuList build_canvas_context_menu(const AppState& app, OpenPath open) {
  MenuList list;
  list.reserve(18);  // the item's nine entries and the window's nine
  const auto& markers = app.doc->markers;
  if (app.context_item && *app.context_item < markers.size())
    add_item_part(list, markers[*app.context_item], *app.context_item, open);
  const SampleDoc& doc = *app.doc;
  // The window part starts at 9 after a region's part, 8 after a marker's, and 0 without an item.
  // Each submenu's index is `at` plus its push position; "Edit" is at+3 because File, Format and a
  // separator come before it.
  const size_t at = list.size();
  list.push_back(lazy_submenu("File", open, at, [&](OpenPath p) { return build_file_menu(app, false, p); }));
  list.push_back(lazy_submenu("Format", open, at + 1, [&](OpenPath) { return build_format_menu(doc); }));
  list.push_back(E::separator());
  list.push_back(lazy_submenu("Edit", open, at + 3, [&](OpenPath p) { return build_edit_menu(app, p); }));
  // Passes 1 as the last argument, where the Tools menu of its own kind passes 0.
  list.push_back(lazy_submenu("Tools", open, at + 4, [&](OpenPath) { return build_tools_menu(menu_conditions(app), app.varispeed, 1); }));
  list.push_back(lazy_submenu("Regions", open, at + 5, [&](OpenPath p) { return build_regions_menu(app, p); }));
  list.push_back(E::separator());
  list.push_back(lazy_submenu("View", open, at + 7, [&](OpenPath p) { return build_view_menu(app, p); }));
  list.push_back(lazy_submenu("Snap", open, at + 8, [&](OpenPath) { return build_snap_menu(app); }));
  return list;
}

// A kind the switch does not name gets an empty list.
MenuList build_menu_of_kind(const AppState& app, MenuKind kind, OpenPath open) {
  switch (kind) {
    case MenuKind::MenuBar: return build_menu_bar(app, open);
    case MenuKind::Tools: return build_tools_menu(menu_conditions(app), app.varispeed, 0);
    case MenuKind::Edit: return build_edit_menu(app, open);
    case MenuKind::Snap: return build_snap_menu(app);
    case MenuKind::Context: return build_canvas_context_menu(app, open);
  }
  return {};
}

}  // namespace korvane
