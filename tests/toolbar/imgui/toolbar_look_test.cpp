// What the toolbar rows show in whole window frames on real ImGui: the
// tempo box's step buttons, the Record options button, the tooltips, and
// the tempo the box shows across undo and redo.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <vector>

#include "../../app/app_fixture.h"
#include "bpm/test_signals.h"
#include "engine/audio_system.h"
#include "platform/gui_tooltip.h"
#include "support/imgui_harness.h"
#include "toolbar/imgui/toolbar_rows.h"

namespace korvane {
namespace {

using korvane::testing::AppGuiHarness;
using korvane::testing::Shape;

struct ToolbarLook : AppFixture, ::testing::Test {
  ToolbarLook() : gui(app) {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    gui.frame();
  }
  const Shape* text(const std::string& label) const {
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Text && s.text == label) return &s;
    return nullptr;
  }
  // The step buttons' chevrons: three-point strokes 4 points either side of
  // their tip, right of the tempo's whole number.
  std::vector<const Shape*> chevrons() const {
    std::vector<const Shape*> out;
    const Shape* whole = text("120");
    if (!whole) return out;
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Polyline && s.points.size() == 3 && s.points[0].x == s.points[1].x - 4 && s.points[2].x == s.points[1].x + 4 &&
          s.points[1].x > whole->points[0].x && s.points[1].x < whole->points[0].x + 80)
        out.push_back(&s);
    std::sort(out.begin(), out.end(), [](const Shape* a, const Shape* b) { return a->points[1].y < b->points[1].y; });
    return out;
  }
  AppGuiHarness gui;
};

// The tooltip window ImGui shows this frame, if any.
ImGuiWindow* shown_tooltip() {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active && !w->Hidden) return w;
  return nullptr;
}

// Hovered, the controls of both rows show their whole tooltip inside the
// window, over everything else drawn.
TEST_F(ToolbarLook, TooltipsOfTheRowsAreDrawnWhole) {
  const float right = 1167 / kGuiZoom;
  const float status_y = (610 / kGuiZoom - 31 + 5 + 610 / kGuiZoom - 4) / 2;
  const UiRect options{app.record_options_rect.x, app.record_options_rect.y,
                       app.record_options_rect.x + app.record_options_rect.w,
                       app.record_options_rect.y + app.record_options_rect.h};
  auto centre_of = [&](const char* label) {
    const Shape* s = text(label);
    EXPECT_TRUE(s) << label;
    return s ? Pt{s->points[0].x + 4, s->points[0].y + s->width / 2} : Pt{};
  };
  struct Case {
    const char* text;
    Pt at;
  };
  const Case cases[] = {
      {"Record options", {(options.left + options.right) / 2, (options.top + options.bottom) / 2}},
      {"Time signature", centre_of("4/4")},
      {"Show or hide the list of takes", centre_of("Takes")},
      {"Hide markers and regions", {right - 14 - 11, status_y}},
      {"Tempo in BPM. Click to type. Drag or scroll for whole numbers; hold Shift for decimals.", centre_of("120")},
  };
  for (bool dark : {false, true}) {
    app.dark = dark;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      gui.move(gui.window_point(c.at));
      gui.move(gui.window_point({c.at.x + 1, c.at.y}));
      gui.frame();
      ImGuiWindow* tip = shown_tooltip();
      ASSERT_TRUE(tip);
      // A long text wraps at a reading width rather than run in one line.
      const float wrap = ImGui::GetFontSize() * kTooltipWrapEms - tip->WindowPadding.x;
      const ImVec2 size = ImGui::CalcTextSize(c.text, nullptr, false, wrap);
      EXPECT_LE(tip->Size.x, ImGui::GetFontSize() * kTooltipWrapEms + tip->WindowPadding.x + 1);
      const ImRect inner = tip->InnerClipRect;
      EXPECT_GE(inner.GetWidth() + 0.5f, size.x);
      EXPECT_GE(inner.GetHeight() + 0.5f, size.y);
      // Room around the text, as every other tooltip has.
      EXPECT_GT(tip->WindowPadding.y, 0.0f);
      EXPECT_GE(tip->Pos.x, 0.0f);
      EXPECT_GE(tip->Pos.y, 0.0f);
      EXPECT_LE(tip->Pos.x + tip->Size.x, 1167.0f);
      EXPECT_LE(tip->Pos.y + tip->Size.y, 610.0f);
      // Drawn last, over the rows and everything else.
      const ImDrawData* dd = gui.draw_data();
      ASSERT_GT(dd->CmdListsCount, 0);
      EXPECT_EQ(dd->CmdLists[dd->CmdListsCount - 1], tip->DrawList);
    }
  }
  gui.move({-100, -100});
}

TEST_F(ToolbarLook, FasterPointsUpAndSlowerDown) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    app.dark = dark;
    gui.frame();
    const auto marks = chevrons();
    ASSERT_EQ(marks.size(), 2u);
    // Screen y grows downwards: an upward chevron has its tip above its ends.
    EXPECT_LT(marks[0]->points[1].y, marks[0]->points[0].y);
    EXPECT_GT(marks[1]->points[1].y, marks[1]->points[0].y);
    // The upper one is Faster.
    const float bpm = app.bpm;
    gui.click(gui.window_point(marks[0]->points[1]));
    EXPECT_EQ(app.bpm, bpm + 1);
    app.bpm = bpm;
  }
}

TEST_F(ToolbarLook, RecordOptionsCaretIsRightOfItsIcon) {
  const UiRect button{app.record_options_rect.x, app.record_options_rect.y,
                      app.record_options_rect.x + app.record_options_rect.w,
                      app.record_options_rect.y + app.record_options_rect.h};
  ASSERT_GT(button.width(), 0.0f);
  auto inside = [&](Pt p) { return p.x > button.left && p.x < button.right && p.y > button.top && p.y < button.bottom; };
  float icon_right = -1e9f, caret_left = 1e9f, caret_right = -1e9f;
  int caret_strokes = 0;
  for (const Shape& s : gui.painter.shapes) {
    if (s.points.empty() || !inside(s.points[0])) continue;
    if (s.kind == Shape::Kind::Polyline) {
      ++caret_strokes;
      for (Pt p : s.points) caret_left = std::min(caret_left, p.x), caret_right = std::max(caret_right, p.x);
    } else if (s.kind == Shape::Kind::Line) {
      for (Pt p : s.points) icon_right = std::max(icon_right, p.x + s.width / 2);
    } else if (s.kind == Shape::Kind::Ring) {
      icon_right = std::max(icon_right, s.points[0].x + s.radius + s.width / 2);
    }
  }
  ASSERT_EQ(caret_strokes, 1);
  ASSERT_GT(icon_right, button.left);
  EXPECT_GT(caret_left, icon_right);
  EXPECT_LT(caret_right, button.right - 2);
}

// Undo and redo of a command that set the window's tempo from the document
// bring the window's tempo back with the document, as the box shows it; the
// undo of an edit that left the tempo alone leaves it alone.
TEST_F(ToolbarLook, UndoAndRedoBringTheTempoBack) {
  struct Case {
    const char* name;
    CommandKind command;
    float varispeed = 1.0f;
  };
  const Case cases[] = {
      {"Detect BPM", CommandKind::DetectBpm},
      {"Detect beats", CommandKind::DetectBeats},
      {"Bake in varispeed", CommandKind::BakeInVarispeed, 1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(ChannelBuffers{test_signals::click_train(100.0, 44100, 44100 * 12)});
    app.undo_stack.clear();
    app.redo_stack.clear();
    app.bpm = 97.0f;
    app.varispeed = c.varispeed;
    app.commands.push_back(c.command);
    gui.frame();
    gui.frame();
    const float set = app.bpm;
    ASSERT_NE(set, 97.0f) << app.status_text;
    ASSERT_FALSE(app.undo_stack.empty());
    app.commands.push_back(CommandKind::Undo);
    gui.frame();
    gui.frame();
    EXPECT_EQ(app.bpm, 97.0f);
    // The box shows the tempo at the varispeed, which undo brings back too.
    EXPECT_EQ(app.varispeed, c.varispeed);
    EXPECT_TRUE(text(std::to_string(static_cast<int>(97.0f * c.varispeed))));
    app.commands.push_back(CommandKind::Redo);
    gui.frame();
    gui.frame();
    EXPECT_EQ(app.bpm, set);
  }
  // An edit after a tempo typed into the box: its undo keeps that tempo.
  app.bpm = 131.0f;
  const size_t steps = app.undo_stack.size();
  app.commands.push_back(CommandKind::Reverse);
  gui.frame();
  ASSERT_EQ(app.undo_stack.size(), steps + 1);
  app.commands.push_back(CommandKind::Undo);
  gui.frame();
  gui.frame();
  EXPECT_EQ(app.bpm, 131.0f);
  EXPECT_TRUE(text("131"));
}

}  // namespace
}  // namespace korvane
