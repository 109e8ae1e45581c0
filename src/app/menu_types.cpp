/*
 * Factory functions for each MenuEntry kind. Each starts from a default entry, a Separator that is
 * enabled and has a Plain mark, and sets only the fields its kind uses, moving the strings and
 * lists in.
 */
#include "app/menu_types.h"

#include <utility>

namespace korvane {

MenuEntry MenuEntry::item(std::string label, std::string shortcut, Command command, bool enabled) {
  MenuEntry e;
  e.kind = Kind::Item;
  e.label = std::move(label);
  e.shortcut = std::move(shortcut);
  e.command = std::move(command);
  e.enabled = enabled;
  return e;
}

MenuEntry MenuEntry::mark(CheckKind check, std::string label, std::string shortcut, Command command, bool checked,
                          bool enabled) {
  // Built on item, so a marked entry has kind Item with its check and checked state added.
  MenuEntry e = item(std::move(label), std::move(shortcut), std::move(command), enabled);
  e.check = check;
  e.checked = checked;
  return e;
}

MenuEntry MenuEntry::heading(std::string label) {
  MenuEntry e;
  e.kind = Kind::Heading;
  e.label = std::move(label);
  return e;
}

// A default-constructed entry already has kind Separator and empty fields.
MenuEntry MenuEntry::separator() { return MenuEntry{}; }

MenuEntry MenuEntry::submenu(std::string label, std::vector<MenuEntry> children, bool enabled) {
  MenuEntry e;
  e.kind = Kind::Submenu;
  e.label = std::move(label);
  e.children = std::move(children);
  e.enabled = enabled;
  return e;
}

// A Columns entry has no label and keeps the default enabled flag.
MenuEntry MenuEntry::split(std::vector<std::vector<MenuEntry>> columns) {
  MenuEntry e;
  e.kind = Kind::Columns;
  e.columns = std::move(columns);
  return e;
}

// Entries own every text and child by value, so a copy is already deep.
MenuEntry clone_menu_entry(const MenuEntry& entry) { return entry; }

}  // namespace korvane
