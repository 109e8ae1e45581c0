#pragma once
// What the command dispatcher needs of the GUI around the window: the
// system clipboard, window commands, redraw requests and the file dialogs.
// The program hands in its shell's; tests hand in a recording fake.
#include <string>

#include "platform/file_dialogs.h"

namespace korvane {

class CommandGui {
 public:
  virtual ~CommandGui() = default;
  // Puts text on the system clipboard.
  virtual void set_clipboard_text(const std::string& text) = 0;
  // Closes the window after this frame.
  virtual void close_window() = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual void request_redraw() = 0;
  virtual FileDialogs& file_dialogs() = 0;
};

}  // namespace korvane
