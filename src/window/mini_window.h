#pragma once
// The mini view drawn with Dear ImGui: the program's AppState::draw_mini.
#include <functional>

#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// The mini view on ImGui's background draw list over the whole window,
// with a pointer record of its own.
std::function<void(AppState&, Shell&)> imgui_mini_view();

}  // namespace korvane
