/*
 * A test double standing in for both the window's shell and its creation context. Most commands
 * append a fixed or formatted line to the public log, in call order. Queries answer from public
 * fields the test sets before the call. set_zoom both logs and changes what zoom() returns.
 * pause_drawing only sets drawing_paused and the waker only counts into wakes; neither is logged.
 */
#pragma once
// A shell for tests: records every command and request in order, and lets
// the test set the window facts and the frame's events.
#include <string>
#include <vector>

#include "platform/shell.h"

namespace korvane {

// One object serves both interfaces, so a test can create the window and then drive it with the
// same fake.
class FakeShell : public Shell, public CreationContext {
 public:
  // Shell.
  void close() override { log.push_back("close"); }
  void cancel_close() override { log.push_back("cancel_close"); }
  void set_title(const std::string& t) override { log.push_back("title " + t); }
  void set_outer_position(Vec2 p) override;
  void set_inner_size(Vec2 s) override;
  void set_min_inner_size(Vec2 s) override;
  void set_always_on_top(bool on) override { log.push_back(on ? "on_top 1" : "on_top 0"); }
  void unmaximize() override { log.push_back("unmaximize"); }
  void set_clipboard_text(const std::string& text) override { log.push_back("clipboard " + text); }
  const WindowFacts& facts() const override { return window; }
  FrameEvents& events() override { return frame_events; }
  void request_repaint() override { log.push_back("repaint"); }
  void request_repaint_after(std::chrono::milliseconds delay) override;
  void request_check_after(std::chrono::milliseconds delay) override;
  float zoom() const override { return zoom_factor; }
  bool text_input_focused() const override { return text_focus; }
  void apply_theme(bool dark) override { log.push_back(dark ? "theme dark" : "theme light"); }
  void begin_gui_frame() override { log.push_back("gui_frame"); }
  // Not logged: tests read drawing_paused directly.
  void pause_drawing(bool paused) override { drawing_paused = paused; }
  bool drawing_paused = false;

  // Creation context.
  void install_fonts() override { log.push_back("fonts"); }
  void set_zoom(float z) override;
  bool system_dark() override { return dark_system; }
  RepaintWaker waker() override {
    // The waker captures this, so it must not be called after the fake is gone; each call adds one
    // to wakes.
    return [this] { ++wakes; };
  }
  void prepare_drawing() override { log.push_back("prepare drawing"); }

  // The entries of `log` that start with `prefix`.
  std::vector<std::string> logged(const std::string& prefix) const;

  // Lines such as "close", "title Name" or "size 800 600", in call order.
  std::vector<std::string> log;
  WindowFacts window;
  FrameEvents frame_events;
  float zoom_factor = 1.0f;
  bool text_focus = false;
  // Answers system_dark(): a dark system unless the test says otherwise.
  bool dark_system = true;
  int wakes = 0;
};

}  // namespace korvane
