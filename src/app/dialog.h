#pragma once
// The dialog a window shows, at most one at a time. Variants join as the
// dialogs are built.
#include <string>
#include <utility>
#include <variant>

namespace korvane {

struct Dialog {
  // Shows the message split into a headline and details at the first ": ".
  struct Error {
    std::string message;
  };

  // "Save before quitting?" when the window closes with unsaved audio.
  struct SaveBeforeQuit {};

  std::variant<Error, SaveBeforeQuit> kind;
};

// The headline and the details of an error message (details may be empty).
inline std::pair<std::string, std::string> split_error_message(const std::string& message) {
  auto at = message.find(": ");
  if (at == std::string::npos) return {message, {}};
  return {message.substr(0, at), message.substr(at + 2)};
}

}  // namespace korvane
