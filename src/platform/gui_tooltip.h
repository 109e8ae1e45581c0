#pragma once
// Tooltips as the window shows them: a long text wraps at a reading width
// instead of running across the screen in one line.
#include <imgui.h>

#include <string>
#include <string_view>

#include "platform/toolkit_text.h"

namespace korvane {

// The widest a tooltip's line runs, in the current font's sizes.
inline constexpr float kTooltipWrapEms = 28.0f;

inline void wrapped_tooltip(std::string_view text) {
  // Names in it keep their characters above U+FFFF.
  const std::string held = may_need_stand_ins(text) ? to_toolkit_text(text) : std::string();
  if (!held.empty()) text = held;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTooltipWrapEms);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace korvane
