#pragma once
// The full window's toolbar rows on Dear ImGui: the top row (the left group
// with the menu buttons, Undo, Redo and the record group; then the
// transport row) and the second row (the status row with the colon command
// line). Each row's items paint through the Painter and take the pointer
// through invisible ImGui items of their panel's window.
#include "app/app_state.h"
#include "platform/shell.h"
#include "toolbar/imgui/toolbar_items.h"

namespace korvane {

// The heights of the two toolbar panels, GUI points.
inline constexpr float kTopPanelHeight = 88.0f;
inline constexpr float kBottomPanelHeight = 31.0f;

// The window split into its top, bottom and central panels.
struct PanelAreas {
  UiRect top, bottom, central;
};
PanelAreas window_panel_areas(UiRect area);

// Draws the top and bottom panels, each in a window of its own that the
// popup menus and dialogs stay in front of.
void draw_toolbar_panels(AppState& app, Shell& shell, Painter& painter, const PanelAreas& areas);

// The rows, inside their panel's window.
void top_toolbar_row(AppState& app, ToolbarUi& ui, UiRect area);
void toolbar_left_group(AppState& app, ToolbarUi& ui, float left);
void transport_toolbar(AppState& app, ToolbarUi& ui, float left);
void second_toolbar_row(AppState& app, Shell& shell, ToolbarUi& ui, UiRect area);
void status_toolbar_row(AppState& app, Shell& shell, ToolbarUi& ui, UiRect area);

// Controls of the transport row that have files of their own.
void tempo_box(AppState& app, ToolbarUi& ui);
void time_signature_box(AppState& app, ToolbarUi& ui);

}  // namespace korvane
