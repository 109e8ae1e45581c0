// The takes strip in whole window frames: rows clicked, double-clicked and
// right-clicked, the play-along switch, the new-take button, and the row
// selection dropped by a click elsewhere.
#include "ui/imgui/takes_list.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/audio_system.h"
#include "support/imgui_harness.h"
#include "window/window_layers.h"
#include "ui/takes_strip.h"

namespace korvane {
namespace {

using testing::AppGuiHarness;

// Each take is stereo at 44100 Hz with 4410 frames per unit of its number, so take n lasts n
// tenths of a second: take 1 shows "0.10 s" and take 3 shows "0.30 s", as the painting test
// expects.
DocPtr take_doc(uint32_t number) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->title = "Recording 0" + std::to_string(number);
  doc->rate = 44100;
  doc->channels.assign(2, std::vector<float>(4410 * number, 0.25f));
  stamp_audio_change(*doc);
  return doc;
}

struct TakesListTest : ::testing::Test {
  TakesListTest() {
    // Both host factories return null, so no audio device is opened while the strip is driven.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    // Takes 1 and 2 are kept in the list, and take 3 sits on the timeline, so the strip shows
    // three rows and the heading counts 3.
    for (uint32_t n : {1u, 2u}) {
      Take t;
      t.doc = take_doc(n);
      t.overview = take_overview(t.doc->channels);
      t.number = n;
      app.takes.push_back(std::move(t));
    }
    app.doc = take_doc(3);
    // Both the current take and the counter are 3, so a new take started from the strip is
    // numbered 4.
    app.current_take = app.take_counter = 3;
    app.show_takes = true;
    gui.layers = std::make_unique<WindowCanvasLayers>();
    gui.canvas_only = true;
    // One frame lays out the strip, so the first click of a test already lands on its rows.
    gui.frame();
  }

  // GUI points of the strip's list, as the window is 1167 points wide.
  float strip_left() const { return 1167.0f / kGuiZoom - 232.0f; }
  UiRect row(size_t i) const {
    // The strip's layout is rebuilt from the window's 1167 by 610 pixels divided by the zoom,
    // giving GUI points; rows are indexed from 0 from the top.
    const TakesStripLayout l = takes_strip_layout({strip_left(), 0, 1167.0f / kGuiZoom, 610.0f / kGuiZoom});
    return take_row_rect(l.list.left, l.list.right, l.list.top, i);
  }
  // A point 150 and 50 GUI points into the row, turned into window pixels for the harness's
  // clicks.
  Vec2 in_row(size_t i) const { return gui.window_point({row(i).left + 150, row(i).top + 50}); }
  Vec2 on_switch(size_t i) const {
    // The centre of the row's play-along switch.
    const UiRect s = take_switch_rect(row(i));
    return gui.window_point({(s.left + s.right) / 2, (s.top + s.bottom) / 2});
  }

  AppState app;
  AppGuiHarness gui{app};
};

TEST_F(TakesListTest, PaintsTheHeadingAndOneRowPerTake) {
  std::vector<std::string> texts;
  for (const auto& s : gui.painter.of(testing::Shape::Kind::Text)) texts.push_back(s.text);
  for (const char* t : {"TAKES  3", "Take 1", "Take 2", "Take 3", "0.10 s", "0.20 s", "0.30 s"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
}

TEST_F(TakesListTest, ClickSelectsAKeptRowAndAClickElsewhereDropsIt) {
  // Row index 1 holds take 2, so its number is recorded along with the selection.
  gui.click(in_row(1));
  EXPECT_TRUE(app.take_row_selected);
  EXPECT_EQ(app.take_row_number, 2u);
  // Clicking the timeline's own take records its number but leaves nothing selected.
  gui.click(in_row(2));  // the timeline's row
  EXPECT_FALSE(app.take_row_selected);
  EXPECT_EQ(app.take_row_number, 3u);
  gui.click(in_row(0));
  ASSERT_TRUE(app.take_row_selected);
  gui.click(gui.window_point({300, 200}));  // on the waveform
  EXPECT_FALSE(app.take_row_selected);
}

TEST_F(TakesListTest, SwitchFlipsPlayingAlongWithoutSelecting) {
  gui.click(on_switch(1));
  // play_along holds take numbers, not row indices: row 1 gives {2}.
  EXPECT_EQ(app.play_along, (std::vector<uint32_t>{2}));
  EXPECT_FALSE(app.take_row_selected);
  gui.click(on_switch(1));
  EXPECT_TRUE(app.play_along.empty());
}

TEST_F(TakesListTest, DoubleClickLoadsAndPlusStartsANewTake) {
  gui.click(in_row(0));
  // Two clicks on the same row make a double click, which loads take 1; the frame after it lets
  // the window title follow.
  gui.click(in_row(0));
  gui.frame();
  EXPECT_EQ(app.current_take, 1u);
  EXPECT_EQ(app.doc->title, "Recording 01");
  EXPECT_EQ(gui.shell.logged("title").back(), "title Korvane \u2013 Recording 01");

  const TakesStripLayout l = takes_strip_layout({strip_left(), 0, 1167.0f / kGuiZoom, 610.0f / kGuiZoom});
  // A point 14 points in from the new-take button's top-left corner; the new take takes the next
  // number, 4.
  gui.click(gui.window_point({l.new_take_button.left + 14, l.new_take_button.top + 14}));
  gui.frame();
  EXPECT_EQ(app.current_take, 4u);
  EXPECT_EQ(app.takes.size(), 3u);
}

TEST_F(TakesListTest, ContextMenuAsksBeforeDeleting) {
  // The 3 is passed as the click's button argument; this click opens the row's context menu.
  gui.click(in_row(1), 3);
  gui.frame();  // the menu takes its size
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  ImGuiWindow* popup = g.OpenPopupStack[0].Window;
  ASSERT_NE(popup, nullptr);
  // The second of its two items, "Delete take...".
  const float line = ImGui::GetTextLineHeight(), gap = g.Style.ItemSpacing.y;
  const Vec2 item{popup->Pos.x + popup->Size.x / 2, popup->Pos.y + g.Style.WindowPadding.y + line + gap + line / 2};
  ASSERT_LT(item.y, popup->Pos.y + popup->Size.y);
  gui.click(item);
  gui.frame();
  ASSERT_TRUE(app.dialog);
  const auto* confirm = std::get_if<Dialog::Confirm>(&app.dialog->kind);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->command.kind, CommandKind::DeleteTake);
  // Row index 1 yields index 2 because the command carries the take's number.
  EXPECT_EQ(confirm->command.index, 2u);  // the second row's take, by its number
}

}  // namespace
}  // namespace korvane
