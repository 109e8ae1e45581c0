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

bool FrameEvents::consume_close_request() {
  bool any = false;
  for (auto& e : entries_) {
    if (!e.consumed && std::holds_alternative<CloseRequest>(e.event)) {
      e.consumed = true;
      any = true;
    }
  }
  return any;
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
