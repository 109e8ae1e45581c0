#pragma once
// The window's command path for the benchmarks: commands go through
// dispatch_queue (each inside the failure boundary), with a GUI that has no
// file dialogs.
#include "app/command_gui.h"
#include "app/dispatcher.h"
#include "platform/fake_shell.h"

namespace korvane::bench {

struct WindowQueue {
  FakeShell shell;
  NoFileDialogs dialogs;
  ShellCommandGui gui{shell, dialogs};

  void run(AppState& app, CommandKind kind) {
    CommandQueue q;
    q.push_back(Command{kind});
    dispatch_queue(app, q, gui);
  }
};

}  // namespace korvane::bench
