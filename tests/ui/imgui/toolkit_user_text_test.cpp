// User text shown by the toolkit's own widgets (labels, list rows, a
// list's closed preview, wrapped and coloured lines) reaches the
// toolkit with stand-ins for the characters it holds in 16 bits only, so
// that each is drawn as its own glyph instead of the replacement box.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "platform/toolkit_text.h"
#include "support/imgui_harness.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {
namespace {

using testing::ImGuiHarness;

const std::string kName = "\U0001F3B5A\U0001F600B";  // 🎵A😀B

// The text the toolkit drew in a frame of `show`, as its log took it.
std::string drawn_text(const std::function<void()>& show) {
  ImGuiHarness gui;
  std::string drawn;
  gui.widgets = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 300});
    ImGui::Begin("texts");
    ImGui::LogToBuffer();
    show();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    drawn.assign(g.LogBuffer.begin(), static_cast<size_t>(g.LogBuffer.size()));
    ImGui::LogFinish();
    ImGui::End();
  };
  gui.frame();
  return drawn;
}

struct Shown {
  const char* what;
  std::function<void(const std::string&)> show;
};

TEST(ToolkitUserText, EveryWidgetShowingANameGivesTheToolkitStandInsForCharactersAboveU16) {
  DialogFrame frame;
  const Shown cases[] = {
      {"wrapped text", [](const std::string& s) { wrapped_text(s); }},
      {"error text", [](const std::string& s) { error_text(s.c_str()); }},
      {"warning text", [](const std::string& s) { warning_text(s.c_str()); }},
      {"code text", [](const std::string& s) { code_text(s.c_str()); }},
      {"list row", [](const std::string& s) { ImGui::Selectable(ToolkitLabel(s).c_str()); }},
      {"closed list", [&](const std::string& s) {
         if (begin_dialog_combo("##list", s.c_str(), 200, frame)) ImGui::EndCombo();
       }},
      {"label in a grid", [](const std::string& s) {
         if (ImGui::BeginTable("grid", 2)) {
           grid_label(s.c_str());
           ImGui::EndTable();
         }
       }},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string drawn = drawn_text([&] { c.show("Take " + kName); });
    // No four-byte character reached the toolkit: it would have become U+FFFD.
    for (const char ch : drawn) ASSERT_LT(static_cast<unsigned char>(ch), 0xF0) << drawn;
    // Each stand-in names the character it stands for, where glyphs are looked up.
    EXPECT_NE(from_toolkit_text(drawn).find("Take " + kName), std::string::npos) << drawn;
  }
}

}  // namespace
}  // namespace korvane
