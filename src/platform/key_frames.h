#pragma once
// The keyboard's events as Dear ImGui 1.86 must see them: it reads once a
// frame which keys are down and with which modifiers, applies the frame's
// typed text before any key, and a text field acts on one key a frame
// (the first of Enter, Escape, Ctrl+A, Ctrl+V, ...). Ctrl+V and Enter
// landing in one slow frame would close the field without the paste;
// text typed after an arrow key would go in before it moves the cursor.
// Here a frame takes the events up to and including the first key the
// toolkit acts on; the rest wait, in order, for the next frames. A key's
// release never shares the frame of its press, so that a quick tap still
// shows as pressed.
#include <cstdint>
#include <vector>

#include "platform/shell.h"

namespace korvane {

struct KeyboardStep {
  enum class Kind : uint8_t { Press, Release, Text };
  Kind kind = Kind::Text;
  uint32_t key = 0;  // the key's position (USB HID usage id)
  Modifiers mods;    // held with a press
};

// Whether the toolkit acts on a press of the key at `position` with `mods`
// (an editing or moving key, or a shortcut), rather than taking the
// text it types.
bool toolkit_acts_on(uint32_t position, Modifiers mods);

// Which of a frame's keyboard events, oldest first (those held over from
// the last frames first), the frame takes; the others wait for the next.
std::vector<bool> keyboard_steps_taken(const std::vector<KeyboardStep>& steps);

}  // namespace korvane
