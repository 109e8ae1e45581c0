/*
 * Owns the window's AppState for the shell: each frame runs app_update on it, and idle checks ask
 * idle_frame_due whether a frame would show change.
 */
#pragma once
// The window state as the shell's application object.
#include <memory>

#include "app/app_state.h"
#include "app/app_update.h"
#include "platform/shell.h"

namespace korvane {

class AppWindow final : public ShellApp {
 public:
  // The state must not be null, since every member dereferences it.
  explicit AppWindow(std::unique_ptr<AppState> state) : state_(std::move(state)) {}
  void update(Shell& shell) override { app_update(*state_, shell); }
  bool shows_change() override { return idle_frame_due(*state_); }
  bool opening() const override { return state_->open_job != nullptr; }
  AppState& state() { return *state_; }

 private:
  std::unique_ptr<AppState> state_;
};

}  // namespace korvane
