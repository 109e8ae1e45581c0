/*
 * Lets a frame's own steps claim events by marking entries consumed rather than removing them, so
 * each event is claimed at most once and the entries keep their order. consume_key takes only the
 * first exact match. The shortcut, text and close-request forms use consume_if and take every
 * match. consume_drops gathers every drop's path.
 */
#include "platform/shell.h"

namespace korvane {

bool FrameEvents::consume_key(int32_t logical, Modifiers mods) {
  for (auto& e : entries_) {
    if (e.consumed) continue;
    const auto* key = std::get_if<KeyEvent>(&e.event);
    if (key && key->pressed && key->logical == logical && key->mods == mods) {
      e.consumed = true;
      return true;
    }
  }
  return false;
}

bool matches_shortcut(const KeyEvent& key, int32_t logical, Modifiers asked) {
  if (!key.pressed || key.logical != logical) return false;
  const Modifiers& held = key.mods;
  // Ctrl must agree both ways, while Alt and Shift need only be present when asked: asked {ctrl}
  // with held {ctrl, shift} matches, but asked {} with held {ctrl} does not.
  return held.ctrl == asked.ctrl && (!asked.alt || held.alt) && (!asked.shift || held.shift);
}

bool FrameEvents::consume_shortcut(int32_t logical, Modifiers asked) {
  return consume_if([&](const ShellEvent& ev) {
    const auto* key = std::get_if<KeyEvent>(&ev);
    return key && matches_shortcut(*key, logical, asked);
  });
}

bool FrameEvents::consume_text(std::string_view text) {
  return consume_if([&](const ShellEvent& ev) {
    const auto* t = std::get_if<TextEvent>(&ev);
    return t && t->text == text;
  });
}

bool FrameEvents::consume_close_request() {
  return consume_if([](const ShellEvent& ev) { return std::holds_alternative<CloseRequest>(ev); });
}

std::vector<std::string> FrameEvents::consume_drops() {
  std::vector<std::string> paths;
  for (auto& e : entries_) {
    if (e.consumed) continue;
    if (auto* drop = std::get_if<DropEvent>(&e.event)) {
      e.consumed = true;
      paths.push_back(drop->path);
    }
  }
  return paths;
}

}  // namespace korvane
