// Every shortcut a menu shows is read back as keys and pressed in the full
// window: the keyboard step must run the entry's own command.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "app/keyboard_shortcuts.h"
#include "app_fixture_for_menus.h"
#include "menu/menu_builders.h"
#include "platform/keys.h"

namespace korvane {
namespace {

// The key press a shortcut text names ("Ctrl+Shift+V", "Shift+Ctrl+Del",
// "PgUp"): modifiers in any order, then one key. None when a part is no
// modifier or key name.
std::optional<KeyEvent> chord_of(const std::string& text) {
  static const std::map<std::string, int32_t> kNamed = {
      {"Del", keys::kDelete}, {"Ins", keys::kInsert}, {"Home", keys::kHome},   {"End", keys::kEnd},
      {"PgUp", keys::kPageUp}, {"PgDn", keys::kPageDown}, {"Left", keys::kLeft}, {"Right", keys::kRight},
      {"Up", keys::kUp},       {"Down", keys::kDown},     {"F2", keys::kF2},     {"Space", keys::kSpace},
      {",", keys::kComma},     {".", keys::kPeriod}};
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, '+');) parts.push_back(part);
  if (parts.empty()) return std::nullopt;
  KeyEvent key{0, 0, {}, true, false};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    bool& flag = parts[i] == "Ctrl" ? key.mods.ctrl : parts[i] == "Shift" ? key.mods.shift : key.mods.alt;
    if ((parts[i] != "Ctrl" && parts[i] != "Shift" && parts[i] != "Alt") || flag) return std::nullopt;
    flag = true;
  }
  const std::string& name = parts.back();
  if (auto it = kNamed.find(name); it != kNamed.end()) {
    key.logical = it->second;
  } else if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    key.logical = std::tolower(static_cast<unsigned char>(name[0]));
  } else {
    return std::nullopt;
  }
  return key;
}

void for_each_item(const MenuList& list, const std::function<void(const MenuEntry&)>& fn) {
  for (const MenuEntry& e : list) {
    if (e.kind == MenuEntry::Kind::Item) fn(e);
    for_each_item(e.children, fn);
    for (const MenuList& column : e.columns) for_each_item(column, fn);
  }
}

// Whether pressing the shortcut of `item` in a full window runs its command.
// The S key switches the display itself, without a command.
::testing::AssertionResult shortcut_runs(const MenuEntry& item) {
  const std::optional<KeyEvent> key = chord_of(item.shortcut);
  if (!key) return ::testing::AssertionFailure() << "\"" << item.shortcut << "\" names no keys";
  MenuWindow w;
  FrameEvents events;
  events.push(*key);
  read_keyboard(w.app, events, false);
  const bool switched = w.app.display != DisplayMode::Waveform;
  if (w.app.commands.size() == 1 && w.app.commands.front() == item.command) return ::testing::AssertionSuccess();
  if (w.app.commands.empty() && switched && item.command.kind == CommandKind::SetDisplay)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << item.shortcut << "\" runs " << w.app.commands.size()
                                       << " commands, not the entry's";
}

TEST(MenuShortcuts, ChordsAreReadInAnyOrderAndTyposNameNoKeys) {
  struct Case {
    const char* text;
    std::optional<Modifiers> mods;  // none: no keys
    int32_t key = 0;
  };
  const Case cases[] = {
      {"Shift+Ctrl+Del", Modifiers{.shift = true, .ctrl = true}, keys::kDelete},
      {"Ctrl+Shift+Del", Modifiers{.shift = true, .ctrl = true}, keys::kDelete},
      {"Ctrl+Alt+Shift+V", Modifiers{.shift = true, .ctrl = true, .alt = true}, 'v'},
      {"Ctrl+,", Modifiers{.ctrl = true}, keys::kComma},
      {"PgDn", Modifiers{}, keys::kPageDown},
      {"Shift+Crtl+Del", std::nullopt},
      {"Ctrl+Ctrl+V", std::nullopt},
      {"Ctrl+Delete", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto key = chord_of(c.text);
    ASSERT_EQ(key.has_value(), c.mods.has_value());
    if (!key) continue;
    EXPECT_EQ(key->mods, *c.mods);
    EXPECT_EQ(key->logical, c.key);
  }
}

// A shortcut shown next to another command than its keys run fails, as one
// whose keys run nothing.
TEST(MenuShortcuts, AMismatchFails) {
  EXPECT_FALSE(shortcut_runs(MenuEntry::item("Delete", "Shift+Ctrl+Del", CommandKind::Delete)));
  EXPECT_FALSE(shortcut_runs(MenuEntry::item("Paste", "Ctrl+Alt+V", CommandKind::PasteInsert)));
  EXPECT_TRUE(shortcut_runs(MenuEntry::item("Delete", "Shift+Ctrl+Del", CommandKind::DeleteAtCursor)));
}

TEST(MenuShortcuts, EveryShownShortcutRunsItsEntry) {
  MenuWindow w;
  w.with_regions();
  w.app.context_item = 0;
  const MenuList menus[] = {build_menu_bar(w.app), build_canvas_context_menu(w.app), build_edit_menu(w.app),
                            build_tools_menu(*w.app.doc, 1.0f, 0), build_snap_menu(w.app)};
  size_t shown = 0;
  for (const MenuList& menu : menus)
    for_each_item(menu, [&](const MenuEntry& item) {
      if (item.shortcut.empty()) return;
      ++shown;
      EXPECT_TRUE(shortcut_runs(item)) << item.label;
    });
  EXPECT_GT(shown, 0u);
}

}  // namespace
}  // namespace korvane
