// A frame that draws what the window shows already is left out; one whose
// draw data, clear colour or textures differ in anything is drawn.
#include "platform/drawn_frame.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace korvane {
namespace {

// Holds one draw list with a single filled rectangle and an ImDrawData pointing at it, so each
// test can redraw the list and ask DrawnFrame whether the frame matches the one it saw last.
class DrawnFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context = ImGui::CreateContext();
    // The list takes the context's shared data, so the context is created before the list and
    // destroyed after it in TearDown.
    list = IM_NEW(ImDrawList)(ImGui::GetDrawListSharedData());
    data.Valid = true;
    data.CmdLists = &list;
    data.CmdListsCount = 1;
    data.DisplaySize = ImVec2(640, 480);
    data.FramebufferScale = ImVec2(1, 1);
    draw(IM_COL32(10, 20, 30, 255));
  }
  void TearDown() override {
    IM_DELETE(list);
    ImGui::DestroyContext(context);
  }
  // Each call starts the list afresh, so frames differ only in colour or right edge. The totals
  // are set again because ImDrawData keeps them apart from the list.
  void draw(ImU32 colour, float right = 100.0f) {
    list->_ResetForNewFrame();
    list->PushClipRectFullScreen();
    list->AddRectFilled(ImVec2(10, 10), ImVec2(right, 50), colour);
    data.TotalVtxCount = list->VtxBuffer.Size;
    data.TotalIdxCount = list->IdxBuffer.Size;
  }

  ImGuiContext* context = nullptr;
  ImDrawList* list = nullptr;
  ImDrawData data;
  const ImVec4 clear{0.1f, 0.2f, 0.3f, 1.0f};
  DrawnFrame drawn;
};

TEST_F(DrawnFrameTest, TheSameFrameAgainIsLeftOut) {
  // A fresh DrawnFrame has seen no frame, so its first comparison reports a change.
  EXPECT_FALSE(drawn.repeats(data, clear)) << "the first frame";
  EXPECT_TRUE(drawn.repeats(data, clear));
  draw(IM_COL32(10, 20, 30, 255));
  EXPECT_TRUE(drawn.repeats(data, clear)) << "drawn again alike";
}

TEST_F(DrawnFrameTest, AnyChangeIsDrawn) {
  ASSERT_FALSE(drawn.repeats(data, clear));
  draw(IM_COL32(10, 20, 31, 255));
  EXPECT_FALSE(drawn.repeats(data, clear)) << "a colour";
  draw(IM_COL32(10, 20, 31, 255), 101.0f);
  EXPECT_FALSE(drawn.repeats(data, clear)) << "a corner";
  // Only the clear colour differs here; the draw data is the same as in the previous call.
  EXPECT_FALSE(drawn.repeats(data, ImVec4(0.1f, 0.2f, 0.4f, 1.0f))) << "the clear colour";
  data.DisplaySize = ImVec2(641, 480);
  EXPECT_FALSE(drawn.repeats(data, ImVec4(0.1f, 0.2f, 0.4f, 1.0f))) << "the size";
  // The texture note is a free function, not a call on drawn, yet the next comparison still
  // reports a change.
  note_gui_texture_change();
  EXPECT_FALSE(drawn.repeats(data, ImVec4(0.1f, 0.2f, 0.4f, 1.0f))) << "a picture";
  // After forget, the same frame counts as new once and then repeats again.
  drawn.forget();
  EXPECT_FALSE(drawn.repeats(data, ImVec4(0.1f, 0.2f, 0.4f, 1.0f))) << "the window's pixels lost";
  EXPECT_TRUE(drawn.repeats(data, ImVec4(0.1f, 0.2f, 0.4f, 1.0f)));
}

}  // namespace
}  // namespace korvane
