/*
 * Reads the frame's Enter and Escape presses and runs the open dialog through the program's draw
 * hook. The dialog is moved out of AppState before the hook runs, so the hook may open a
 * replacement in the empty slot. It is moved back afterwards only if the frame kept it open and
 * nothing else took the slot. A throw from the hook puts the dialog back and is rethrown.
 */
#include "app/dialogs/dialog_frame.h"

#include <utility>

#include "app/app_state.h"
#include "platform/keys.h"

namespace korvane {

namespace {

// The keypad's Enter key.
constexpr int32_t kKeypadEnter = keys::from_position(88);

template <class Match>
bool any_press(const FrameEvents& events, Match match) {
  for (const auto& e : events.entries())
    if (const auto* k = std::get_if<KeyEvent>(&e.event); k && k->pressed && match(k->logical)) return true;
  return false;
}

}  // namespace

bool enter_pressed(const FrameEvents& events) {
  return any_press(events, [](int32_t key) { return key == keys::kReturn || key == kKeypadEnter; });
}

bool escape_pressed(const FrameEvents& events) {
  return any_press(events, [](int32_t key) { return key == keys::kEscape; });
}

void show_dialogs(AppState& app, Shell& shell) {
  if (!app.dialog) {
    // With no dialog open the flag is cleared, so the next marker dialog opening takes its own
    // undo step.
    app.dialog_undo_taken = false;
    return;
  }
  Dialog dialog = std::move(*app.dialog);
  app.dialog.reset();
  DialogFrame frame;
  frame.enter = enter_pressed(shell.events());
  frame.escape = escape_pressed(shell.events());
  try {
    if (app.draw_dialog) app.draw_dialog(app, shell, dialog, frame);
  } catch (...) {
    // What failed is told; the dialog stays for the user to try again.
    if (!app.dialog) app.dialog = std::move(dialog);
    throw;
  }
  // The Software update window decides on Escape itself.
  const bool own_escape = std::holds_alternative<Dialog::SoftwareUpdate>(dialog.kind);
  if (frame.keep_open && !own_escape && frame.escape && !frame.toolkit_popup_open) frame.keep_open = false;
  // A dialog opened during the frame keeps the slot, and the one just drawn is dropped.
  if (frame.keep_open && !app.dialog) app.dialog = std::move(dialog);
}

}  // namespace korvane
