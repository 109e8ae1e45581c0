#pragma once
// The window's panels drawn with Dear ImGui: for now the main canvas over
// the whole inner area. The program hands this to AppState::draw_panels.
#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

void draw_window_panels(AppState& app, Shell& shell);

}  // namespace korvane
