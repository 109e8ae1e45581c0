// The menu bar and its File, Format, Edit, Select and Zoom menus.
#include <algorithm>
#include <string>

#include "io/path_names.h"
#include "menu/menu_builders.h"
#include "menu/menu_conditions.h"
#include "menu/menu_list.h"
#include "project/utf8_text.h"

namespace korvane {

namespace {

using K = CommandKind;
using E = MenuEntry;

// The first three entries gray out without a selection and the four region entries without slices;
// "Select zoomed part" is always enabled.
MenuList build_select_menu(const MenuConditions& c) {
  return menu_list(
      E::item("Deselect", "Up", K::Deselect, c.has_selection),
      E::item("Select before current selection", "", K::SelectBefore, c.has_selection),
      E::item("Select after current selection", "", K::SelectAfter, c.has_selection),
      E::item("Select zoomed part", "Ctrl+A", K::SelectZoomed),
      E::item("Select previous region", "Left", K::SelectPreviousRegion, c.has_slices),
      E::item("Select next region", "Right", K::SelectNextRegion, c.has_slices),
      E::item("Go to previous region", "Shift+Ctrl+Left", K::GoToPreviousRegion, c.has_slices),
      E::item("Go to next region", "Shift+Ctrl+Right", K::GoToNextRegion, c.has_slices));
}

// Reads no state, so every entry is enabled; this is why the menu bar's lambda for it captures
// nothing.
MenuList build_zoom_menu() {
  return menu_list(
      E::item("Zoom in 2x", "PgUp", K::ZoomIn),
      E::item("Zoom out 2x", "PgDn", K::ZoomOut),
      E::item("Zoom out full", "Home", K::ZoomFull),
      E::item("Zoom on selection", "End", K::ZoomToSelection),
      E::item("Zoom on left of selection", "Ctrl+Left", K::ZoomOnSelectionLeft),
      E::item("Zoom on right of selection", "Ctrl+Right", K::ZoomOnSelectionRight));
}

// The file name of a recent entry; empty when the path has none ("/",
// a path ending in ".."). Bytes that are no UTF-8 show as U+FFFD.
std::string recent_label(const std::string& path) { return utf8_lossy(path_file_name(path).value_or("")); }

// Lists the newest step first. Each entry carries its stack index, so a stack of three shows
// stack[2], stack[1], stack[0] with indices 2, 1, 0. An empty stack gives one disabled
// placeholder; the Edit menu also disables this submenu in that case.
MenuList build_undo_history(const AppState& app) {
  const auto& stack = app.undo_stack;
  if (stack.empty()) return {E::item("(empty)", "", K::Undo, false)};
  MenuList list;
  list.reserve(stack.size());
  // The test uses i before it is decremented, so the body sees size-1 down to 0 and the unsigned
  // index never wraps.
  for (size_t i = stack.size(); i-- > 0;) list.push_back(E::item(stack[i].label, "", Command::with_index(K::UndoTo, i)));
  return list;
}

}  // namespace

// Each index argument must equal the submenu's position in this list, counting separators (File 0,
// Format 1, Edit 3, Tools 4, ... Zoom 10), because OpenPath matches it against the flat index in
// the open path. The lambdas capture by reference and run inside lazy_submenu before this function
// returns.
MenuList build_menu_bar(const AppState& app, OpenPath open) {
  // app.doc must not be null.
  const SampleDoc& doc = *app.doc;
  return menu_list(
      lazy_submenu("File", open, 0, [&](OpenPath p) { return build_file_menu(app, true, p); }),
      lazy_submenu("Format", open, 1, [&](OpenPath) { return build_format_menu(doc); }),
      E::separator(),
      lazy_submenu("Edit", open, 3, [&](OpenPath p) { return build_edit_menu(app, p); }),
      lazy_submenu("Tools", open, 4, [&](OpenPath) { return build_tools_menu(menu_conditions(app), app.varispeed, 0); }),
      lazy_submenu("Regions", open, 5, [&](OpenPath p) { return build_regions_menu(app, p); }),
      E::separator(),
      lazy_submenu("View", open, 7, [&](OpenPath p) { return build_view_menu(app, p); }),
      lazy_submenu("Snap", open, 8, [&](OpenPath) { return build_snap_menu(app); }),
      lazy_submenu("Select", open, 9, [&](OpenPath) { return build_select_menu(menu_conditions(app)); }),
      lazy_submenu("Zoom", open, 10, [](OpenPath) { return build_zoom_menu(); }));
}

// The indices 8 and 12 of Export regions and About are their flat positions, counting the
// separators at 7, 9 and 11. "Export regions" is disabled without slices; the packaging and
// display exports are disabled without audio.
MenuList build_file_menu(const AppState& app, bool with_recent, OpenPath open) {
  const MenuConditions c = menu_conditions(app);
  MenuList list = menu_list(
      E::item("New", "", K::New),
      E::item("Save sample as...", "Ctrl+S", K::SaveSampleAs),
      E::item("Save sample as 24Bit .wav file...", "", K::SaveSampleAs24Bit),
      E::item("Load sample...", "Ctrl+O", K::LoadSample),
      E::item("Package project", "Ctrl+Shift+S", K::PackageProject, c.has_audio),
      E::item("Package project as...", "", K::PackageProjectAs, c.has_audio),
      E::item("Export takes...", "", K::ExportTakes, !app.takes.empty()),
      E::separator(),
      lazy_submenu(
          "Export regions", open, 8,
          [](OpenPath) {
            // Options 0 and 1 of ExportRegions tell the two targets apart.
            return menu_list(E::item("For common use...", "", Command::with_option(K::ExportRegions, 0)),
                             E::item("For sampler use...", "", Command::with_option(K::ExportRegions, 1)));
          },
          c.has_slices),
      E::separator(),
      E::item("Preferences...", "Ctrl+,", K::Preferences),
      E::separator(),
      lazy_submenu("About", open, 12,
                   [](OpenPath) {
                     return menu_list(E::item("About Korvane", "", K::About),
                                      E::item("Check for updates...", "", K::CheckForUpdates));
                   }),
      E::item("Export display as...", "", K::ExportDisplay, c.has_audio));
  if (!with_recent) return list;
  // Reserves room for the heading plus one row per recent file, or for one placeholder: 3 files
  // add 4 rows, and none adds 2.
  list.reserve(list.size() + 1 + std::max<size_t>(app.recent_files.size(), 1));
  list.push_back(E::heading("Recent projects"));
  for (const std::string& path : app.recent_files)
    list.push_back(E::item(recent_label(path), "", Command::open_file(path)));
  if (app.recent_files.empty()) list.push_back(E::item("(none)", "", K::New, false));
  return list;
}

// Both groups are Choice rows. A depth other than the two listed, or a channel count other than 1
// or 2, leaves every row of that group unchecked.
MenuList build_format_menu(const SampleDoc& doc) {
  constexpr CheckKind kChoice = CheckKind::Choice;
  return menu_list(
      E::item("Edit properties...", "F2", K::EditProperties),
      E::heading("Precision"),
      E::mark(kChoice, "16Bit int", "", Command::with_option(K::SetPrecision, 0), doc.depth == SampleDepth::Int16),
      E::mark(kChoice, "32Bit float", "", Command::with_option(K::SetPrecision, 1), doc.depth == SampleDepth::Float32),
      E::heading("Channels"),
      E::mark(kChoice, "Mono", "", K::ConvertToMono, doc.channels.size() == 1),
      E::mark(kChoice, "Stereo", "", K::ConvertToStereo, doc.channels.size() == 2));
}

// can_undo gates both Undo and its history submenu, which sits at flat index 1; a held clipboard
// enables the three paste entries.
MenuList build_edit_menu(const AppState& app, OpenPath open) {
  const MenuConditions c = menu_conditions(app);
  const bool can_undo = !app.undo_stack.empty();
  const bool clip = app.clipboard.has_value();
  return menu_list(
      E::item("Undo", "Ctrl+Z", K::Undo, can_undo),
      lazy_submenu("Undo history", open, 1, [&](OpenPath) { return build_undo_history(app); }, can_undo),
      E::mark(CheckKind::Checkbox, "Enable undo for large samples", "", K::ToggleUndoLarge, app.undo_large),
      E::separator(),
      E::item("Cut", "Ctrl+X", K::Cut, c.has_selection),
      E::item("Copy", "Ctrl+C", K::Copy, c.has_selection),
      E::separator(),
      E::item("Paste insert", "Ctrl+V", K::PasteInsert, clip),
      E::item("Paste replace", "Ctrl+Shift+V", K::PasteReplace, clip),
      E::item("Paste mix", "Ctrl+Alt+Shift+V", K::PasteMix, clip),
      E::separator(),
      E::item("Clear", "Shift+Del", K::Clear, c.has_selection),
      E::item("Delete", "Del", K::Delete, c.has_selection),
      E::item("Trim", "Ctrl+Del", K::Trim, c.has_selection),
      E::item("Delete part after loop", "Alt+Del", K::DeleteAfterLoop, c.has_loops),
      E::item("Insert silence", "Ins", K::InsertSilence, c.has_selection),
      E::separator(),
      E::mark(CheckKind::Checkbox, "Click-free (smooth) editing", "C", K::ToggleSmoothEditing, app.smooth));
}

}  // namespace korvane
