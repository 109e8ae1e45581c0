// Dialog texts wrap at spaces only: a file name with a full stop in it
// stays whole on its line, as the toolkit's own wrapping would not keep it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "support/imgui_harness.h"
#include "ui/imgui/dialog_widgets.h"

namespace korvane {
namespace {

TEST(WrappedText, BreaksOnlyAtSpaces) {
  testing::ImGuiHarness gui;
  const std::string text = "Could not open take.wav, which the folder Audio Files.old holds: permission denied";
  gui.widgets = [&] {
    ImGui::Begin("wrap");
    // Wide enough for the longest word: lines of whole words.
    for (float width = 120.0f; width < 700.0f; width += 1.0f) {
      std::string joined;
      for (const std::string& line : wrapped_lines(text, width)) {
        EXPECT_NE(line.back(), '.') << "broken after a full stop at width " << width;
        EXPECT_LE(ImGui::CalcTextSize(line.c_str()).x, width) << line;
        joined += (joined.empty() ? "" : " ") + line;
      }
      EXPECT_EQ(joined, text) << "at width " << width;
    }
    ImGui::End();
  };
  gui.frame();
}

}  // namespace
}  // namespace korvane
