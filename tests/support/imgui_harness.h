#pragma once
// Real Dear ImGui frames in tests, without a window or a renderer.
//
// The test program has one ImGui context, made on first use: the window's
// fonts baked at kGuiZoom, the font atlas built, no ini file. Each frame
// feeds the events of the harness's shell into ImGui through the same
// ImGuiInputFeed the program can use, begins ImGui's frame, draws, and ends
// it with ImGui::Render (the draw data stays readable until the next frame).
//
// Widgets:
//   ImGuiHarness gui;
//   bool clicked = false;
//   gui.widgets = [&] {
//     ImGui::SetNextWindowPos({0, 0});
//     ImGui::Begin("w");
//     clicked |= ImGui::Button("OK");
//     ImGui::End();
//   };
//   gui.frame();                 // lay out once to learn where things are
//   gui.click({20, 30});         // a press frame, then a release frame
//   EXPECT_TRUE(clicked);
//
// Whole window frames (app_update with the shell, the panels painted into
// a recording painter):
//   AppGuiHarness gui(app);
//   gui.frame();
//   gui.painter.shapes ...       // what the last frame painted
//   gui.click(gui.window_point({300, 40}));   // a GUI point, zoomed
//
// Pointer positions are window coordinates (desktop points), as the shell
// gives them; shapes are in GUI points: window_point converts.
#include <functional>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "platform/fake_shell.h"
#include "ui/imgui/imgui_input.h"
#include "ui/main_canvas.h"
#include "ui/recording_painter.h"

struct ImDrawData;

namespace korvane::testing {

// Makes the program's ImGui context current, creating it on the first call.
void use_imgui_context();

// The fake shell whose GUI frame is real: begin_gui_frame feeds the events
// nobody consumed into ImGui and starts ImGui's frame (once per frame).
class ImGuiShell : public FakeShell {
 public:
  void begin_gui_frame() override;
  GuiStackMark gui_stack_mark() const override { return imgui_stack_mark(); }
  void close_gui_to(const GuiStackMark& mark) override { imgui_close_to(mark); }

  bool frame_begun = false;
  ImGuiInputFeed input;
};

class ImGuiHarness {
 public:
  // `display`: the window's inner size in desktop points.
  explicit ImGuiHarness(Vec2 display = {1167, 610});
  virtual ~ImGuiHarness();
  ImGuiHarness(const ImGuiHarness&) = delete;
  ImGuiHarness& operator=(const ImGuiHarness&) = delete;

  // ImGui calls of each frame, made after ImGui's frame has begun.
  std::function<void()> widgets;

  // One frame with the events pushed to shell.frame_events since the last,
  // which are then cleared.
  void frame();

  // Each runs frames of its own, after any events already pushed.
  void move(Vec2 pos);                  // one frame
  void click(Vec2 pos, int button = 1);  // move and press, then release
  void press(Vec2 pos, int button = 1);  // one frame
  void release(Vec2 pos, int button = 1);
  // A key by its logical code and position (USB HID usage id): a press
  // frame, then a release frame.
  void key(int32_t logical, uint32_t physical, Modifiers mods = {});
  void type(const std::string& text);  // one frame

  // Where GUI point `p` lies in window coordinates.
  Vec2 window_point(Pt p) const { return {p.x * shell.zoom(), p.y * shell.zoom()}; }
  // The last frame's draw data.
  const ImDrawData* draw_data() const;

  ImGuiShell shell;

 protected:
  // The frame's body. The default begins the GUI frame and calls widgets.
  virtual void run_frame();
};

// Records what the canvas asked the window to show, frame by frame.
class RecordingFeedback : public PointerFeedback {
 public:
  void set_cursor(CursorShape shape) override { cursor = shape; }
  void show_tooltip(const std::string& text) override { tooltip = text; }
  // Of the last frame (the harness clears them before each).
  CursorShape cursor = CursorShape::Default;
  std::string tooltip;
};

// The window's frame: app_update runs against the shell, and its panels
// (draw_window_panels) are painted into `painter`, whose shapes are cleared
// every frame and whose pictures stay, as in the window.
// The harness installs AppState::draw_panels.
class AppGuiHarness : public ImGuiHarness {
 public:
  // `app` outlives the harness.
  explicit AppGuiHarness(AppState& app, Vec2 display = {1167, 610});
  ~AppGuiHarness() override;

  AppState& app;
  RecordingPainter painter;
  // The canvas layers the panels paint with: the window's own by default.
  std::unique_ptr<CanvasLayers> layers = std::make_unique<CanvasLayers>();
  PointerTracker pointer;
  RecordingFeedback feedback;
  // Only the central panel, over the whole window: the canvas tests place
  // their pointer by the canvas's own layout.
  bool canvas_only = false;

 protected:
  void run_frame() override;
};

}  // namespace korvane::testing
