#pragma once
// The contents of the window's popup menus: pure functions of the window
// state and the document, run every frame while their menu is open so that
// every enabled and checked state shows the state of that frame.
#include <span>

#include "app/app_state.h"
#include "app/menu_types.h"
#include "menu/menu_conditions.h"

namespace korvane {

// Which submenus a build fills. By default every one (the whole tree);
// given an open menu's submenu path, only the submenus along it: the
// others keep no children until the pointer opens them, when the next
// frame's build fills them. Nothing reads a closed submenu's children, and
// the menu bar would otherwise build some two hundred entries a frame.
class OpenPath {
 public:
  OpenPath() = default;
  explicit OpenPath(std::span<const size_t> path) : path_(path), all_(false) {}
  // Whether the submenu at `index` of this list gets its children.
  bool opens(size_t index) const { return all_ || (!path_.empty() && path_[0] == index); }
  // The path inside that submenu.
  OpenPath below() const { return all_ || path_.empty() ? *this : OpenPath(path_.subspan(1)); }

 private:
  std::span<const size_t> path_;
  bool all_ = true;
};

// The menu of the "File" button: File, Format, Edit, Tools, Regions, View,
// Snap, Select and Zoom as submenus (11 entries).
MenuList build_menu_bar(const AppState& app, OpenPath open = {});
// With `with_recent` the list ends with the recent files (the menu bar's
// File submenu); the canvas context menu leaves them out.
MenuList build_file_menu(const AppState& app, bool with_recent, OpenPath open = {});
MenuList build_format_menu(const SampleDoc& doc);
// The Edit button's menu and the Edit submenus.
MenuList build_edit_menu(const AppState& app, OpenPath open = {});

// One Columns entry of two columns. Flag 0 (the Tools button and the menu
// bar) puts Channels under Time in the first column; flag 1 (the context
// menu) makes Channels head the second column.
MenuList build_tools_menu(const SampleDoc& doc, float varispeed, int flag);
// The same from the facts of the window (menu_conditions), which it keeps
// across frames.
MenuList build_tools_menu(const MenuConditions& conditions, float varispeed, int flag);
MenuList build_regions_menu(const AppState& app, OpenPath open = {});
MenuList build_view_menu(const AppState& app, OpenPath open = {});
MenuList build_snap_menu(const AppState& app);

// The canvas context menu: the commands of the context item, when it names
// an entry of the marker list, then the window's menus as nine entries.
MenuList build_canvas_context_menu(const AppState& app, OpenPath open = {});

// The entries of an open menu of `kind`, as its builder makes them.
MenuList build_menu_of_kind(const AppState& app, MenuKind kind, OpenPath open = {});

}  // namespace korvane
