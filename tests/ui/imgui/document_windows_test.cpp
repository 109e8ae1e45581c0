// The windows that change the document, on real ImGui frames.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "dialog_gui.h"
#include "platform/gui_style.h"
#include "ui/theme_visuals.h"

namespace korvane {
namespace {

using DocumentWindows = DialogGui;

// The number fields a person drags show the theme's hovered outline as
// every other field does, in either theme.
TEST_F(DocumentWindows, DraggedNumberFieldsShowTheirHoveredOutline) {
  load(1, 1000);
  const ImGuiStyle stock = ImGui::GetStyle();
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    apply_theme_style(window_theme_visuals(), dark, kGuiZoom);
    const GuiColour hover = theme_visuals(dark).hovered.bg_stroke.colour;
    const auto hovered_outlines = [&] {
      int n = 0;
      const ImDrawData* data = gui.draw_data();
      for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == IM_COL32(hover.r, hover.g, hover.b, hover.a);
      return n;
    };
    for (auto [dialog, field] : {std::pair{Dialog{Dialog::SampleProperties{}}, "Sample rate"},
                                 std::pair{Dialog{Dialog::InsertSilence{}}, "Length"}}) {
      SCOPED_TRACE(field);
      open(dialog);
      gui.move({5, 5});
      const int idle = hovered_outlines();
      gui.move(control(field));
      EXPECT_GT(hovered_outlines(), idle);
      app.dialog.reset();
      gui.frame();
    }
  }
  apply_theme_style(std::nullopt, true, 1.0f);
  ImGui::GetStyle() = stock;
}

// A choice from a drop-down list shows in its box in the very next frame,
// which the window draws without waiting for more input.
TEST_F(DocumentWindows, AChoiceFromAListIsShownAtOnce) {
  load(1, 1000);
  open(Dialog{Dialog::InsertSilence{}});
  gui.click(control("##unit"));
  gui.frame();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  const ImGuiWindow* list = g.OpenPopupStack[0].Window;
  ASSERT_TRUE(list);
  // "Bars", "Beats", "Seconds": the middle row.
  const float row = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  const Vec2 beats{list->InnerRect.Min.x + 10, list->InnerRect.Min.y + ImGui::GetStyle().WindowPadding.y + row * 1.5f};
  gui.shell.log.clear();
  gui.click(beats);
  ASSERT_TRUE(open_as<Dialog::InsertSilence>());
  EXPECT_EQ(open_as<Dialog::InsertSilence>()->unit, 1u);
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  EXPECT_NE(std::find(gui.shell.log.begin(), gui.shell.log.end(), "repaint"), gui.shell.log.end());
}

TEST_F(DocumentWindows, EscapeWithTheUnitListOpenClosesOnlyTheList) {
  load(1, 1000);
  open(Dialog{Dialog::InsertSilence{}});
  gui.click(control("##unit"));
  gui.frame();
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  escape();
  EXPECT_TRUE(open_as<Dialog::InsertSilence>()) << "the list closes, not the window";
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  escape();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->length(), 1000u);
}

TEST_F(DocumentWindows, InsertWithEnterInsertsFourBars) {
  load(2, 1000);
  app.selection = SampleRange{10, 20};
  open(Dialog{Dialog::InsertSilence{}});
  enter();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->length(), 1000u + 352'800u);
}

TEST_F(DocumentWindows, AmpSlidersDoubleClickBackToOneAndApply) {
  load(2, 100, 0.25f);
  open(Dialog{Dialog::Amp{}});
  EXPECT_EQ(painted_count("100%"), 3u);
  EXPECT_TRUE(painted("Left / Right"));
  const Vec2 left = control("Left");
  gui.click({left.x, left.y - 80});  // near the top: a large gain
  ASSERT_TRUE(open_as<Dialog::Amp>());
  EXPECT_GT(open_as<Dialog::Amp>()->left, 3.0f);
  // A double click high on the slider whose second press is held over a
  // frame, as a hand holds it: the gain stays at 100% until the release.
  const Vec2 high{left.x, left.y - 60};
  gui.click(high);
  gui.press(high);
  ASSERT_TRUE(open_as<Dialog::Amp>());
  EXPECT_EQ(open_as<Dialog::Amp>()->left, 1.0f);
  gui.frame();
  EXPECT_EQ(open_as<Dialog::Amp>()->left, 1.0f);
  gui.release(high);
  ASSERT_TRUE(open_as<Dialog::Amp>());
  EXPECT_EQ(open_as<Dialog::Amp>()->left, 1.0f);
  gui.frame();
  EXPECT_EQ(painted_count("100%"), 3u);

  const Vec2 right = control("Right");
  gui.click({right.x, right.y - 80});
  const float gain = open_as<Dialog::Amp>()->right;
  gui.click(control("Apply"));
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->channels[0][0], 0.25f);
  EXPECT_FLOAT_EQ(app.doc->channels[1][0], 0.25f * gain);
  EXPECT_EQ(app.undo_stack.back().label, "Amp");
}

// A person's double-click on a frame slowed to longer than the gap between
// the clicks: the first release and the second press land in one frame.
TEST_F(DocumentWindows, AmpDoubleClickWhoseReleaseAndPressShareAFrame) {
  load(1, 100, 0.25f);
  open(Dialog{Dialog::Amp{}});
  const Vec2 left = control("Left");
  const Vec2 high{left.x, left.y - 60};
  gui.press(high);
  ASSERT_TRUE(open_as<Dialog::Amp>());
  EXPECT_GT(open_as<Dialog::Amp>()->left, 2.0f) << "a press takes the pointer's gain";
  gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Release, high, 1, {}, {}, 1});
  gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Press, high, 1, {}, {}, 2});
  gui.frame();
  gui.frame();  // the second press, a frame after the release
  ASSERT_TRUE(open_as<Dialog::Amp>());
  EXPECT_EQ(open_as<Dialog::Amp>()->left, 1.0f);
  gui.release(high);
  gui.frame();
  ASSERT_TRUE(open_as<Dialog::Amp>());
  EXPECT_EQ(open_as<Dialog::Amp>()->left, 1.0f);
}

TEST_F(DocumentWindows, PropertiesTypedTitleAcceptedWithEnter) {
  load(1, 44100);
  open(Dialog{Dialog::SampleProperties{"", "", "", 44100, 0, 120, false, false}});
  gui.type("Bass line");
  enter();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->title, "Bass line");
  EXPECT_EQ(app.undo_stack.back().label, "Properties");
  gui.frame();
  EXPECT_EQ(gui.shell.logged("title").back(), "title Korvane \u2013 Bass line");
}

// The toolkit holds 16-bit characters: a title or comment with characters
// above U+FFFF keeps every one of them through an edit.
TEST_F(DocumentWindows, AnEditedTitleKeepsCharactersAboveTheFirstPlane) {
  load(1, 44100);
  open(Dialog{Dialog::SampleProperties{"\U0001F3B5A\U0001F600B", "note \U0001F600", "", 44100, 0, 120, false, false}});
  gui.key(keys::kEnd, 77);
  gui.type("x");
  enter();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->title, "\U0001F3B5A\U0001F600Bx");
  EXPECT_EQ(app.doc->comments, "note \U0001F600");
}

TEST_F(DocumentWindows, EscapeLeavesThePropertiesUnchanged) {
  load(1, 44100);
  open(Dialog{Dialog::SampleProperties{"", "", "", 44100, 0, 90, false, false}});
  gui.type("x");
  escape();
  EXPECT_FALSE(app.dialog);
  EXPECT_NE(app.doc->title, "x");
  EXPECT_EQ(app.bpm, 120.0f);
}

}  // namespace
}  // namespace korvane
