#pragma once
// What the command dispatcher needs of the GUI around the window: the
// system clipboard, window commands, redraw requests and the file dialogs.
// The program hands in its shell's; tests hand in a recording fake.
#include <functional>
#include <string>
#include <utility>

#include "platform/file_dialogs.h"
#include "platform/shell.h"

namespace korvane {

class CommandGui {
 public:
  virtual ~CommandGui() = default;
  // Puts text on the system clipboard.
  virtual void set_clipboard_text(const std::string& text) = 0;
  // Closes the window after this frame.
  virtual void close_window() = 0;
  virtual void set_always_on_top(bool on) = 0;
  // The window's geometry this frame, and the commands that change it.
  virtual const WindowFacts& window_facts() const = 0;
  virtual void unmaximize() = 0;
  virtual void set_min_inner_size(Vec2 size) = 0;
  virtual void set_inner_size(Vec2 size) = 0;
  virtual void set_outer_position(Vec2 pos) = 0;
  virtual void request_redraw() = 0;
  virtual FileDialogs& file_dialogs() = 0;
};

// The program's GUI context: window commands, redraws and the system
// clipboard through the shell.
class ShellCommandGui final : public CommandGui {
 public:
  ShellCommandGui(Shell& shell, FileDialogs& dialogs) : shell_(shell), dialogs_(dialogs) {}

  void set_clipboard_text(const std::string& text) override { shell_.set_clipboard_text(text); }
  void close_window() override { shell_.close(); }
  void set_always_on_top(bool on) override { shell_.set_always_on_top(on); }
  const WindowFacts& window_facts() const override { return shell_.facts(); }
  void unmaximize() override { shell_.unmaximize(); }
  void set_min_inner_size(Vec2 size) override { shell_.set_min_inner_size(size); }
  void set_inner_size(Vec2 size) override { shell_.set_inner_size(size); }
  void set_outer_position(Vec2 pos) override { shell_.set_outer_position(pos); }
  void request_redraw() override { shell_.request_repaint(); }
  FileDialogs& file_dialogs() override { return dialogs_; }

 private:
  Shell& shell_;
  FileDialogs& dialogs_;
};

}  // namespace korvane
