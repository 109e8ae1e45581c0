#include "platform/key_frames.h"

#include <algorithm>

namespace korvane {

namespace {

// The positions of the keys the toolkit's fields act on whatever the
// modifiers: Enter, Escape, Backspace, Tab, Insert, Home, Page Up, Delete,
// End, Page Down, the arrows and the keypad's Enter.
constexpr uint32_t kEditingKeys[] = {40, 41, 42, 43, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 88};
// The letters of its shortcuts (A, C, V, X, Y, Z) and Space: text unless
// Ctrl or Super is held.
constexpr uint32_t kShortcutKeys[] = {4, 6, 25, 27, 28, 29, 44};

}  // namespace

bool toolkit_acts_on(uint32_t position, Modifiers mods) {
  if (std::find(std::begin(kEditingKeys), std::end(kEditingKeys), position) != std::end(kEditingKeys)) return true;
  return (mods.ctrl || mods.super) &&
         std::find(std::begin(kShortcutKeys), std::end(kShortcutKeys), position) != std::end(kShortcutKeys);
}

std::vector<bool> keyboard_steps_taken(const std::vector<KeyboardStep>& steps) {
  std::vector<bool> taken(steps.size(), false);
  std::vector<uint32_t> pressed;
  for (size_t i = 0; i < steps.size(); ++i) {
    const KeyboardStep& s = steps[i];
    if (s.kind == KeyboardStep::Kind::Release &&
        std::find(pressed.begin(), pressed.end(), s.key) != pressed.end())
      continue;
    taken[i] = true;
    if (s.kind != KeyboardStep::Kind::Press) continue;
    pressed.push_back(s.key);
    // The modifiers stay as this key had them to the frame's end.
    if (toolkit_acts_on(s.key, s.mods)) break;
  }
  return taken;
}

}  // namespace korvane
