/*
 * Keeps AppState's open popup menu in step with the menu buttons: activating a button closes its
 * own menu if that one is open, and otherwise builds the entries for that kind and opens it below
 * the button.
 */
#include "menu/menu_open.h"

#include "menu/menu_builders.h"

namespace korvane {

bool menu_open_of_kind(const AppState& app, MenuKind kind) { return app.open_menu && app.open_menu->kind == kind; }

void toggle_menu_from_button(AppState& app, MenuKind kind, UiRect button) {
  MenuList entries = build_menu_of_kind(app, kind);
  if (menu_open_of_kind(app, kind)) {
    app.open_menu.reset();
    return;
  }
  app.menu_anchor = button;
  app.open_menu = OpenMenu{std::move(entries), {}, {}, {button.left, button.bottom + 4.0f}, kind};
}

}  // namespace korvane
