/*
 * Tests how menu buttons and canvas right-clicks open menus in the app state.
 * toggle_menu_from_button opens the menu of a kind anchored just below the button. It replaces a
 * menu of another kind with a fresh one and closes a menu of its own kind.
 * open_canvas_context_menu anchors at the pointer and leaves menu_anchor empty.
 */
#include "menu/menu_open.h"

#include <gtest/gtest.h>

#include "app_fixture_for_menus.h"
#include "menu/menu_builders.h"
#include "menu_test_support.h"
#include "ui/canvas_pointer.h"

namespace korvane {
namespace {

using korvane::testing::labels_of;

TEST(MenuOpen, ButtonsToggleAndReplace) {
  MenuWindow w;
  const UiRect file{8, 6, 70, 34}, snap{500, 300, 580, 328};
  toggle_menu_from_button(w.app, MenuKind::MenuBar, file);
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_TRUE(menu_open_of_kind(w.app, MenuKind::MenuBar));
  EXPECT_FALSE(menu_open_of_kind(w.app, MenuKind::Snap));
  EXPECT_EQ(w.app.menu_anchor, file);
  // The anchor is the button's left edge and 4 points below its bottom: the File button's bottom
  // of 34 gives y 38.
  EXPECT_EQ(w.app.open_menu->anchor, (Pt{8, 38}));
  EXPECT_EQ(labels_of(w.app.open_menu->entries).front(), "File");
  // A submenu is opened here only so the next step can show that replacing the menu drops it.
  w.app.open_menu->submenu_path = {7};

  // Another button replaces the menu, with nothing of the old one kept.
  toggle_menu_from_button(w.app, MenuKind::Snap, snap);
  ASSERT_TRUE(menu_open_of_kind(w.app, MenuKind::Snap));
  EXPECT_TRUE(w.app.open_menu->submenu_path.empty());
  // Again 4 below the button's bottom: 328 + 4 = 332.
  EXPECT_EQ(w.app.open_menu->anchor, (Pt{500, 332}));
  EXPECT_EQ(labels_of(w.app.open_menu->entries).front(), "Snap off");
  // Its own button again closes it.
  toggle_menu_from_button(w.app, MenuKind::Snap, snap);
  // The same kind from the same button closes the menu instead of reopening it.
  EXPECT_FALSE(w.app.open_menu);
}

TEST(MenuOpen, ContextMenuOpensAtThePointerAndNeverToggles) {
  MenuWindow w;
  // An Edit menu is opened first so the context menu has to replace it. The loop then shows that a
  // second right-click leaves the context menu open.
  toggle_menu_from_button(w.app, MenuKind::Edit, {80, 6, 140, 34});
  for (int i = 0; i < 2; ++i) {
    open_canvas_context_menu(w.app, {400, 250});
    ASSERT_TRUE(menu_open_of_kind(w.app, MenuKind::Context));
    EXPECT_EQ(w.app.open_menu->anchor, (Pt{400, 250}));
    EXPECT_TRUE(w.app.menu_anchor.empty());
    // With an empty menu_anchor, a press at the pointer does not count as a press on a menu
    // button.
    EXPECT_FALSE(w.app.menu_anchor.contains({400, 250}));
    EXPECT_EQ(build_menu_of_kind(w.app, w.app.open_menu->kind).size(), 9u);
  }
}

}  // namespace
}  // namespace korvane
