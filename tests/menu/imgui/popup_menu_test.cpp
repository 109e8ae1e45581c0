// The open menu on real ImGui frames: hover, clicks and keys through the
// harness, levels painted into its recording painter.
#include "menu/imgui/popup_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../app_fixture_for_menus.h"
#include "engine/audio_system.h"
#include "menu/menu_open.h"
#include "platform/keys.h"
#include "ui/canvas_pointer.h"
#include "support/imgui_harness.h"

namespace korvane {
namespace {

using K = CommandKind;
using korvane::testing::AppGuiHarness;
using korvane::testing::Shape;

constexpr uint32_t kPosEscape = 41;

struct MenuGui : ::testing::Test {
  explicit MenuGui(Vec2 display = {1167, 610}) : gui(w.app, display) {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    w.app.show_open_menu = [this](AppState& app, Shell& shell) {
      show_open_menu(app, shell, [this](ImDrawList*) -> Painter& { return gui.painter; }, gui.painter.measurer());
      pushed.insert(pushed.end(), app.commands.begin(), app.commands.end());
    };
  }

  // Opens a menu of `kind` as its button would, the button at `button`.
  void open(MenuKind kind, UiRect button) {
    w.app.open_menu.reset();
    toggle_menu_from_button(w.app, kind, button);
    gui.frame();
  }

  // Where the last frame painted `label` (the middle of its first
  // letters), in window coordinates; none when it was not painted. The
  // levels paint after the toolbar rows, whose buttons share some labels.
  std::optional<Vec2> row_of(const std::string& label) const {
    std::optional<Vec2> at;
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Text && s.text == label) at = gui.window_point({s.points[0].x + 3, s.points[0].y + 5});
    return at;
  }
  bool painted(const std::string& label) const { return row_of(label).has_value(); }
  // The top of the painted `label`, in GUI points.
  float text_at(const std::string& label) const {
    std::optional<float> y;
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Text && s.text == label) y = s.points[0].y;
    if (!y) ADD_FAILURE() << label << " was not painted";
    return y.value_or(0.0f);
  }

  // Hovers a row, and lets the next frame draw what the hover opened.
  void hover(const std::string& label) {
    auto at = row_of(label);
    ASSERT_TRUE(at) << label;
    gui.move(*at);
    gui.frame();
  }
  void click(const std::string& label) {
    auto at = row_of(label);
    ASSERT_TRUE(at) << label;
    gui.click(*at);
  }

  // The mark painted on the row of `label`: a filled dot (a checked
  // choice) or a tick (a checked box) within the row's first 30 points.
  bool marked(const std::string& label) const {
    Pt text{};
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Text && s.text == label) text = s.points[0];
    for (const Shape& s : gui.painter.shapes) {
      if (s.points.empty()) continue;
      const Pt p = s.points[0];
      const bool in_row = p.x > text.x - 30 && p.x < text.x && std::abs(p.y - (text.y + 7)) < 10;
      if (in_row && (s.kind == Shape::Kind::Circle || s.kind == Shape::Kind::Polyline)) return true;
    }
    return false;
  }

  MenuWindow w;
  AppGuiHarness gui;
  std::vector<Command> pushed;
  const UiRect file_button{8, 6, 70, 34};
};

TEST_F(MenuGui, HoverOpensASubmenuAndAnOuterRowShutsIt) {
  open(MenuKind::MenuBar, file_button);
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_EQ(w.app.open_menu->level_rects.size(), 1u);
  hover("Regions");
  EXPECT_EQ(w.app.open_menu->submenu_path, std::vector<size_t>{5});
  ASSERT_TRUE(painted("Detect beats"));
  hover("Auto slice");
  EXPECT_EQ(w.app.open_menu->submenu_path, (std::vector<size_t>{5, 18}));
  EXPECT_TRUE(painted("Medium auto-slicing"));
  EXPECT_EQ(w.app.open_menu->level_rects.size(), 3u);
  hover("Add region...");  // a row of the outer level
  EXPECT_EQ(w.app.open_menu->submenu_path, std::vector<size_t>{5});
  EXPECT_FALSE(painted("Medium auto-slicing"));
  hover("Zoom");
  EXPECT_EQ(w.app.open_menu->submenu_path, std::vector<size_t>{10});
  EXPECT_FALSE(painted("Detect beats"));
  EXPECT_TRUE(painted("Zoom in 2x"));
  EXPECT_TRUE(pushed.empty());
}

// A menu left open under a still pointer settles: the hover that opens a
// submenu asks for the frame that shows it, and then, on a submenu's row
// or a plain one, no frame asks for another.
TEST_F(MenuGui, AStillPointerOnARowAsksForNoFurtherFrames) {
  auto repaints = [&] { return std::count(gui.shell.log.begin(), gui.shell.log.end(), "repaint"); };
  open(MenuKind::MenuBar, file_button);
  for (const char* label : {"Regions", "Add region..."}) {
    SCOPED_TRACE(label);
    const auto before = repaints();
    hover(label);
    if (std::string(label) == "Regions") {
      EXPECT_GT(repaints(), before) << "the submenu is shown by a further frame";
    }
    gui.frame();
    const auto settled = repaints();
    for (int i = 0; i < 3; ++i) gui.frame();
    EXPECT_EQ(repaints(), settled);
  }
  EXPECT_EQ(w.app.open_menu->submenu_path, std::vector<size_t>{5});
}

TEST_F(MenuGui, PlainItemPushesAndClosesInItsFrame) {
  open(MenuKind::MenuBar, file_button);
  hover("Regions");
  click("Add marker...");
  EXPECT_EQ(pushed, std::vector<Command>{K::AddMarker});
  EXPECT_FALSE(w.app.open_menu);
  gui.frame();
  EXPECT_FALSE(painted("Add marker..."));
}

// The trigger notes are reached from the Regions menu once there are slices:
// its four ways of assigning them, and the dialog that sets them one by one.
TEST_F(MenuGui, TriggerNotesFromTheRegionsMenu) {
  w.load(2, 1000);
  open(MenuKind::MenuBar, file_button);
  hover("Regions");
  ASSERT_TRUE(painted("Trigger notes"));
  hover("Trigger notes");
  EXPECT_FALSE(painted("White keys only")) << "no slices: the entry is disabled";
  w.app.open_menu.reset();

  w.with_regions();
  open(MenuKind::MenuBar, file_button);
  hover("Regions");
  hover("Trigger notes");
  click("White keys only");
  EXPECT_EQ(pushed, std::vector<Command>{Command::with_option(K::AssignTriggerNotes, 1)});
  EXPECT_EQ(w.doc().markers[0].trigger_note, 60);
  EXPECT_EQ(w.doc().markers[1].trigger_note, 62);
  EXPECT_EQ(w.app.undo_stack.back().label, "Assign trigger notes");

  pushed.clear();
  open(MenuKind::MenuBar, file_button);
  hover("Regions");
  hover("Trigger notes");
  click("One by one...");
  EXPECT_EQ(pushed, std::vector<Command>{K::OpenTriggerNotes});
  ASSERT_TRUE(w.app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::TriggerNotes>(w.app.dialog->kind));
}

TEST_F(MenuGui, MarkedItemsStayOpenAndShowTheNewMarkNextFrame) {
  open(MenuKind::Snap, {300, 6, 380, 34});
  EXPECT_TRUE(marked("Snap off"));
  EXPECT_FALSE(marked("Snap to grid"));
  click("Snap to grid");
  EXPECT_EQ(pushed, std::vector<Command>{Command::with_option(K::ToggleSnap, 0)});
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_TRUE(w.app.snap.grid);  // carried out at the end of the frame
  gui.frame();
  EXPECT_TRUE(marked("Snap to grid"));
  EXPECT_FALSE(marked("Snap off"));

  pushed.clear();
  open(MenuKind::Edit, {80, 6, 140, 34});
  EXPECT_TRUE(marked("Enable undo for large samples"));
  click("Enable undo for large samples");
  EXPECT_EQ(pushed, std::vector<Command>{K::ToggleUndoLarge});
  ASSERT_TRUE(w.app.open_menu);
  gui.frame();
  EXPECT_FALSE(marked("Enable undo for large samples"));
}

TEST_F(MenuGui, DisabledItemsPushNothing) {
  open(MenuKind::Edit, {80, 6, 140, 34});
  click("Cut");  // nothing selected
  hover("Undo history");  // disabled: opens nothing
  EXPECT_TRUE(pushed.empty());
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_TRUE(w.app.open_menu->submenu_path.empty());
}

TEST_F(MenuGui, SecondaryPressOnTheCanvasOpensTheContextMenu) {
  w.with_regions();
  gui.frame();
  gui.click(gui.window_point({400, 300}), 3);
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_EQ(w.app.open_menu->kind, MenuKind::Context);
  EXPECT_EQ(w.app.open_menu->anchor, (Pt{400, 300}));
  EXPECT_EQ(w.app.menu_anchor, UiRect::nothing());
  EXPECT_EQ(w.app.open_menu->entries.size(), 9u);  // no item under the pointer
  ASSERT_EQ(w.app.open_menu->level_rects.size(), 1u);
  EXPECT_EQ(w.app.open_menu->level_rects[0].left, 400.0f);
  EXPECT_TRUE(painted("Snap"));
  // A second one opens it again where it is pressed; it never toggles.
  gui.click(gui.window_point({900, 200}), 3);
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_EQ(w.app.open_menu->anchor, (Pt{900, 200}));
}

TEST_F(MenuGui, EscapeAndPressesOutsideClose) {
  struct Case {
    const char* name;
    std::function<void(MenuGui&)> act;
    bool stays_open;
  };
  const Case cases[] = {
      {"Escape", [](MenuGui& t) { t.gui.key(keys::kEscape, kPosEscape); }, false},
      {"a press outside", [](MenuGui& t) { t.gui.press(t.gui.window_point({900, 500})); }, false},
      {"a press on the button", [](MenuGui& t) { t.gui.press(t.gui.window_point({20, 20})); }, true},
      {"a press on the menu's heading", [](MenuGui& t) { t.gui.press(t.row_of("PRECISION").value()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(MenuKind::MenuBar, file_button);
    hover("Format");
    c.act(*this);
    EXPECT_EQ(w.app.open_menu.has_value(), c.stays_open);
    gui.release(gui.window_point({900, 500}));
    w.app.open_menu.reset();
  }
  // The context menu has no button: a press anywhere outside closes it.
  open_canvas_context_menu(w.app, {400, 200});
  gui.frame();
  gui.press(gui.window_point({20, 20}));
  EXPECT_FALSE(w.app.open_menu);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The window at its smallest: Display settings is taller than the room.
struct SmallWindowMenu : MenuGui {
  SmallWindowMenu() : MenuGui({1167, 345}) {}
};

TEST_F(SmallWindowMenu, ATallLevelScrollsByTheWheel) {
  open(MenuKind::MenuBar, file_button);
  hover("View");
  hover("Display settings");
  ASSERT_EQ(w.app.open_menu->level_rects.size(), 3u);
  const UiRect tall = w.app.open_menu->level_rects[2];
  EXPECT_EQ(tall.top, 2.0f);
  EXPECT_EQ(tall.height(), 428.15625f);
  const float before = text_at("Violet heat");
  gui.move(*row_of("Stacked"));
  gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Wheel, {}, 0, {0, -1}, {}, 0});  // one notch down
  gui.frame();
  gui.frame();
  // ImGui scrolls by whole desktop points.
  EXPECT_NEAR(text_at("Violet heat"), before - kPointsPerWheelNotch, 1.0f / kGuiZoom);
  ASSERT_TRUE(w.app.open_menu);
  EXPECT_EQ(w.app.open_menu->level_rects[2], tall);
}

}  // namespace
}  // namespace korvane
