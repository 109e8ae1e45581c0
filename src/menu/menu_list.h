#pragma once
// Building entry lists without copies: a braced list would copy every
// entry, children and all, where these move them in.
#include <iterator>
#include <string>
#include <utility>

#include "app/menu_types.h"

namespace korvane {

template <class... Entries>
MenuList menu_list(Entries&&... entries) {
  MenuList list;
  list.reserve(sizeof...(Entries));
  (list.push_back(std::forward<Entries>(entries)), ...);
  return list;
}

// The groups' entries as one list, in order. The groups are moved in, not
// copied: the Tools columns are chained like this every frame.
template <class... Groups>
MenuList flatten_menu_groups(MenuList first, Groups&&... rest) {
  first.reserve(first.size() + (rest.size() + ... + 0));
  (first.insert(first.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end())), ...);
  return first;
}

// A submenu whose children `build(open.below())` makes only when `open`
// opens the submenu at `index` of its list.
template <class OpenPathT, class Build>
MenuEntry lazy_submenu(std::string label, const OpenPathT& open, size_t index, Build&& build, bool enabled = true) {
  return MenuEntry::submenu(std::move(label), open.opens(index) ? build(open.below()) : MenuList{}, enabled);
}

}  // namespace korvane
