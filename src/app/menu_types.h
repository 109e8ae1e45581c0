#pragma once
// The window's own popup menus as the window state holds them: the entry
// lists the menu builders produce and the open menu of the window. The
// builders, the layout and the drawing live in src/menu.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command.h"
#include "platform/geometry.h"

namespace korvane {

// The mark of an item: Plain closes the menu when chosen; Checkbox (a
// tick) and Choice (a ring, one of a group) keep it open.
enum class CheckKind : uint8_t { Plain = 0, Checkbox = 1, Choice = 2 };

// Which builder fills the open menu.
enum class MenuKind : uint8_t { MenuBar = 0, Tools = 1, Edit = 2, Snap = 3, Context = 4 };

// One entry of a menu list. Only the fields of its kind carry meaning:
// Item uses label, shortcut, command, check, checked, enabled and bold;
// Heading its label; Submenu label, children and enabled; Columns its
// columns (each inner list one column); Separator nothing.
struct MenuEntry {
  enum class Kind : uint8_t { Item, Heading, Separator, Submenu, Columns };

  Kind kind = Kind::Separator;
  std::string label;
  std::string shortcut;  // empty: none
  Command command;
  CheckKind check = CheckKind::Plain;
  bool checked = false;
  bool enabled = true;
  bool bold = false;
  std::vector<MenuEntry> children;
  std::vector<std::vector<MenuEntry>> columns;

  static MenuEntry item(std::string label, std::string shortcut, Command command, bool enabled = true);
  // A Checkbox or Choice item.
  static MenuEntry mark(CheckKind check, std::string label, std::string shortcut, Command command, bool checked,
                        bool enabled = true);
  static MenuEntry heading(std::string label);
  static MenuEntry separator();
  static MenuEntry submenu(std::string label, std::vector<MenuEntry> children, bool enabled = true);
  static MenuEntry split(std::vector<std::vector<MenuEntry>> columns);

  bool operator==(const MenuEntry&) const = default;
};

using MenuList = std::vector<MenuEntry>;

// A deep, independent copy of an entry of any kind.
MenuEntry clone_menu_entry(const MenuEntry& entry);

// The window's open menu. Entries are rebuilt every frame from the window
// state; the path says which submenus are open: element L is the index, in
// the list shown at level L, of the submenu whose children form level L+1.
struct OpenMenu {
  MenuList entries;
  std::vector<size_t> submenu_path;
  std::vector<UiRect> level_rects;  // the levels painted in the last frame
  Pt anchor;                        // where level 0 is placed
  MenuKind kind = MenuKind::MenuBar;
};

}  // namespace korvane
