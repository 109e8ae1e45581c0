#pragma once
// The window's panels drawn with Dear ImGui: the two toolbar rows at the
// top, the status row at the bottom and the main canvas between them.
#include <functional>

#include "app/app_state.h"
#include "platform/shell.h"
#include "ui/main_canvas.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"

namespace korvane {

// Paints the panels into `painter` over `area` (GUI points), inside the
// GUI frame the shell has begun, with this frame's pointer record; then
// shows the cursor and tooltip the canvas asked for through `feedback` and
// asks the shell for the next frame when the canvas wants one. Tests paint
// into a recording painter.
void draw_window_panels(AppState& app, Shell& shell, Painter& painter, UiRect area, CanvasLayers& layers,
                        PointerTracker& pointer, PointerFeedback& feedback);

// Shows the cursor and tooltip a panel asked for in `frame`, and asks for
// the next frame when it wants one.
void show_pointer_feedback(const PointerFrame& frame, PointerFeedback& feedback, Shell& shell);

// The central panel alone over `area`: the canvas with this frame's
// pointer record, its cursor, tooltip and repaint.
void central_panel_contents(AppState& app, Shell& shell, Painter& painter, UiRect area, CanvasLayers& layers,
                            PointerTracker& pointer, PointerFeedback& feedback);

// Cursors and tooltips through ImGui.
class ImGuiPointerFeedback : public PointerFeedback {
 public:
  void set_cursor(CursorShape shape) override;
  void show_tooltip(const std::string& text) override;
};

// The program's AppState::draw_panels: the panels on ImGui's background
// draw list, pictures in OpenGL textures that live as long as the returned
// function, that is as long as the window state holding it.
std::function<void(AppState&, Shell&)> imgui_window_panels();

}  // namespace korvane
