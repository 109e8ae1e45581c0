#pragma once
// The open popup menu inside the GUI frame: every level is a floating
// ImGui window in front of the panels, sized and placed by the menu layout,
// hit-tested by ImGui (hover, clicks, the wheel in a scrolling level) and
// painted through the Painter.
#include <functional>

#include "app/app_state.h"
#include "platform/shell.h"
#include "ui/painter.h"

struct ImDrawList;

namespace korvane {

// The painter a level paints with, given its window's draw list.
using LevelPainter = std::function<Painter&(ImDrawList*)>;

// One frame of the open menu: rebuilds its entries from the window state,
// lays out and draws every open level, pushes the command of a chosen item
// onto the frame's queue, follows the pointer through submenus and closes
// the menu on Escape, on a primary press outside its levels and its button,
// or when a Plain item was chosen. `measurer` sizes the columns.
void show_open_menu(AppState& app, Shell& shell, const LevelPainter& painter_for, const TextMeasurer& measurer);

// The program's AppState::show_open_menu: levels painted on their windows'
// draw lists, text measured with the window's fonts.
std::function<void(AppState&, Shell&)> imgui_open_menu();

}  // namespace korvane
