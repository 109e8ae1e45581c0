// Wheel, zoom gesture, middle-button drag, clicks, double clicks, the
// context menu's press and the ruler, through whole window frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>

#include "canvas_fixture.h"

namespace korvane {
namespace {

using testing::CanvasTest;

constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};

Marker named(uint64_t pos, std::optional<uint64_t> end, std::string name) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.name = std::move(name);
  return m;
}

// 10,000 samples; the view [4000, 6000) shows 2 samples a point.
struct Navigation : CanvasTest {
  void SetUp() override {
    load(10'000);
    app.view_start = 4000;
    app.view_len = 2000;
  }
};

TEST_F(Navigation, WheelAndZoomGesture) {
  struct Case {
    std::string name;
    Vec2 notches;
    Modifiers mods;
    double start, len;  // the view afterwards
  };
  // The pointer at a quarter of the width: sample 4500 stays put when zooming.
  // The gesture's factor is a float.
  const double in = 2000 * std::exp(-0.2), ctrl = 2000 / static_cast<double>(std::exp(0.25f));
  const Case cases[] = {
      {"gesture within 0.0001 of 1", {0, 0.0002f}, kCtrl, 4000, 2000},
      {"horizontal notch zooms", {-1, 0}, {}, 4500 - in / 4, in},
      {"Ctrl + wheel up zooms in", {0, 1}, kCtrl, 4500 - ctrl / 4, ctrl},
      {"vertical notch scrolls 25 points", {0, 1}, {}, 3950, 2000},
      {"vertical notch toward the user", {0, -1}, {}, 4050, 2000},
      {"Shift scrolls with either wheel", {-1, 0}, kShift, 3950, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.view_start = 4000;
    app.view_len = 2000;
    wheel({kLeft + 250, kMid}, c.notches, c.mods);
    EXPECT_NEAR(app.view_start, c.start, 1e-6);
    EXPECT_NEAR(app.view_len, c.len, 1e-6);
  }
  // Over the ruler too; beside the lanes nothing.
  app.view_start = 4000;
  wheel({kLeft + 250, kTop - 5}, {0, 1});
  EXPECT_NEAR(app.view_start, 3950, 1e-6);
  wheel({kRight + 10, kMid}, {0, 1});
  EXPECT_NEAR(app.view_start, 3950, 1e-6);
}

TEST_F(Navigation, AToolkitWindowOverTheCanvasKeepsTheWheel) {
  // A window of the toolkit over the lanes, as an open popup menu is.
  auto panels = app.draw_panels;
  app.draw_panels = [&](AppState& a, Shell& s) {
    panels(a, s);
    ImGui::SetNextWindowPos({300, 100});
    ImGui::SetNextWindowSize({200, 150});
    ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
  };
  move({400, 150});
  wheel({400, 150}, {0, 1});
  EXPECT_EQ(app.view_start, 4000);
  move({200, 150});
  wheel({200, 150}, {0, 1});
  EXPECT_NEAR(app.view_start, 3950, 1e-6);
  app.draw_panels = panels;
}

TEST_F(Navigation, MiddleDragPansAndDraggingDownZoomsOut) {
  const float x = at(5000).x;
  press({x, kMid}, {}, 2);
  move({x + 7, kMid});
  move({x + 100, kMid});
  EXPECT_NEAR(app.view_start, 3800, 1e-6);
  EXPECT_EQ(app.view_len, 2000);
  move({x + 100, kMid + 50});  // 50 points down
  EXPECT_NEAR(app.view_len, 2000 * std::exp(0.5), 1e-6);
  release({x + 100, kMid + 50}, {}, 2);
  EXPECT_FALSE(app.selection);
}

TEST_F(Navigation, ClicksMoveTheNearerSelectionEdgeOrThePlayPosition) {
  struct Case {
    std::string name;
    std::optional<SampleRange> before;
    double click;
    Modifiers mods;
    std::optional<SampleRange> after;
    double position;
  };
  const Case cases[] = {
      {"inside, nearer the start", SampleRange{4400, 5000}, 4600, {}, SampleRange{4600, 5000}, 0},
      {"inside, nearer the end", SampleRange{4400, 5000}, 4800, {}, SampleRange{4400, 4800}, 0},
      {"before the start", SampleRange{4400, 5000}, 4200, {}, SampleRange{4200, 5000}, 0},
      {"after the end", SampleRange{4400, 5000}, 5600, {}, SampleRange{4400, 5600}, 0},
      {"Ctrl moves the play position only", SampleRange{4400, 5000}, 4600, kCtrl, SampleRange{4400, 5000}, 4600},
      {"no selection", std::nullopt, 5200, {}, std::nullopt, 5200},
      {"a cursor is no selection", SampleRange{4400, 4400}, 5200, {}, std::nullopt, 5200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.selection = c.before;
    app.shared().position = 0;
    click(at(c.click), c.mods);
    EXPECT_EQ(app.selection, c.after);
    EXPECT_EQ(play_position(), c.position);
  }
}

// A punch-in's take is written where playback was heard: no click on the
// lanes, the ruler or the spectrum view's waveform strip moves the play
// position then, and no marker dialog opens while the input is captured.
TEST_F(Navigation, DuringAPunchInClicksLeaveThePlayPositionAndOpenNoDialog) {
  doc().markers = {named(4200, 4800, "Verse"), named(5200, std::nullopt, "Cue")};
  app.show_regions = app.had_markers = true;
  app.punch_in.emplace();
  app.punch_in->phase_started = clock->now();
  app.shared().position = 3000.0;
  click(at(5600));                      // a plain click
  click(at(4600), kCtrl);               // Ctrl: the play position only
  app.selection = SampleRange{5400, 5800};
  double_click(at(4600));               // clears a selection, else moves there
  click({kLeft + 123.25f, kTop - 5});   // the ruler
  click(at(4200 + 2 * 10, kTop + 10), kCtrl);  // a region's label
  double_click(at(5204, kTop + 6));     // a marker's flag
  app.display = DisplayMode::Spectrum;
  click({kLeft + 125, 350});            // the waveform strip
  EXPECT_TRUE(app.punch_in);
  EXPECT_EQ(play_position(), 3000.0);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.status_text, "Stop recording first");
}

TEST_F(Navigation, CtrlClickOnARegionLabelOpensItsDialogOnAMarkerLabelOnlySelects) {
  doc().markers = {named(4200, 4800, "Verse"), named(5200, std::nullopt, "Cue")};
  app.show_regions = app.had_markers = true;
  // Labels start 6 points right of the entry, a region's 6 points lower.
  click(at(4200 + 2 * 10, kTop + 10), kCtrl);
  EXPECT_EQ(app.selected_item, 0u);
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(std::get<Dialog::EditMarker>(app.dialog->kind).index, 0u);
  EXPECT_EQ(app.edit_text, "Verse");
  app.dialog.reset();
  click(at(5200 + 2 * 10, kTop + 5), kCtrl);
  EXPECT_EQ(app.selected_item, 1u);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(play_position(), 0);
  // Near the top, a marker edge selects; with Ctrl its slice is selected too.
  app.selected_item.reset();
  click(at(4800 + 4, kTop + 15), kCtrl);
  EXPECT_EQ(app.selected_item, 0u);
  EXPECT_EQ(app.selection, (SampleRange{4200, 4800}));
}

TEST_F(Navigation, DoubleClicks) {
  doc().markers = {named(4200, std::nullopt, "Cue")};
  app.show_regions = app.had_markers = true;
  // On empty audio with a selection: cleared, and the play position there.
  app.selection = SampleRange{5400, 5800};
  app.selected_item = 0;
  double_click(at(4600));
  EXPECT_FALSE(app.selection);
  EXPECT_FALSE(app.selected_item);
  EXPECT_EQ(play_position(), 4600);
  // Without one: only the selected item goes.
  app.selected_item = 0;
  double_click(at(5000));
  EXPECT_FALSE(app.selected_item);
  // On a marker's flag: its dialog.
  double_click(at(4204, kTop + 6));
  EXPECT_EQ(app.selected_item, 0u);
  EXPECT_TRUE(app.dialog && std::holds_alternative<Dialog::EditMarker>(app.dialog->kind));
}

TEST_F(Navigation, ARightClickNearARegionEndSelectsItsSpanFirst) {
  doc().markers = {named(4200, 4800, "Verse")};
  app.show_regions = app.had_markers = true;
  app.record_options_open = true;
  click(at(4805), {}, 3);
  EXPECT_EQ(app.context_item, 0u);
  EXPECT_EQ(app.selected_item, 0u);
  EXPECT_EQ(app.selection, (SampleRange{4200, 4800}));
  EXPECT_FALSE(app.record_options_open);
  // Away from every edge: no item.
  click(at(5500), {}, 3);
  EXPECT_FALSE(app.context_item);
}

TEST_F(Navigation, TheRulerPlacesThePlayPositionExceptNearAMarkerEdge) {
  doc().markers = {named(5000, std::nullopt, "")};
  app.show_regions = app.had_markers = true;
  click({kLeft + 123.25f, kTop - 5});
  EXPECT_DOUBLE_EQ(play_position(), 4246.5);  // neither rounded nor snapped
  click(at(5006, kTop - 5));
  EXPECT_DOUBLE_EQ(play_position(), 4246.5);
  // Dragging scrubs.
  press(at(4400, kTop - 5));
  move(at(4500, kTop - 5));
  EXPECT_DOUBLE_EQ(play_position(), 4500);
  move(at(4700, kTop - 5));
  EXPECT_DOUBLE_EQ(play_position(), 4700);
  release(at(4700, kTop - 5));
  // A double click low in the ruler selects the loop under it.
  doc().loops = {{4000, 4300}, {4600, 5400}};
  double_click(at(5200, kTop - 3));
  EXPECT_EQ(app.selection, (SampleRange{4600, 5400}));
  EXPECT_EQ(app.current_loop, 1u);
}

}  // namespace
}  // namespace korvane
