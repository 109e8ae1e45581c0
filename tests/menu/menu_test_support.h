#pragma once
// Finding menu entries by their labels, for the builder and layout tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "app/menu_types.h"

namespace korvane::testing {

// The entry reached by following labels through submenus (and through the
// columns of a Columns entry); null when there is none.
inline const MenuEntry* find_entry(const MenuList& list, std::initializer_list<std::string> labels) {
  const MenuList* cur = &list;
  const MenuEntry* found = nullptr;
  for (const std::string& label : labels) {
    found = nullptr;
    std::vector<const MenuEntry*> flat;
    for (const MenuEntry& e : *cur) {
      if (e.kind == MenuEntry::Kind::Columns) {
        for (const MenuList& column : e.columns)
          for (const MenuEntry& c : column) flat.push_back(&c);
      } else {
        flat.push_back(&e);
      }
    }
    for (const MenuEntry* e : flat)
      if (e->label == label && e->kind != MenuEntry::Kind::Heading) found = e;
    if (!found) return nullptr;
    cur = &found->children;
  }
  return found;
}

inline std::vector<std::string> labels_of(std::span<const MenuEntry> list) {
  std::vector<std::string> out;
  for (const MenuEntry& e : list) out.push_back(e.kind == MenuEntry::Kind::Separator ? "-" : e.label);
  return out;
}

}  // namespace korvane::testing
