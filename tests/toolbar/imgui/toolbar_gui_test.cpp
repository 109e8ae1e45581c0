// The toolbar rows in whole window frames on real ImGui: clicks, keys and
// typing through the harness, the rows painted into its recording painter.
#include <gtest/gtest.h>

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "../../app/app_fixture.h"
#include "engine/audio_system.h"
#include "platform/keys.h"
#include "support/imgui_harness.h"
#include "toolbar/imgui/toolbar_rows.h"
#include "ui/theme_palette.h"
#include "ui/theme_visuals.h"
#include "platform/gui_style.h"

namespace korvane {
namespace {

using korvane::testing::AppGuiHarness;
using korvane::testing::Shape;

// Key positions (USB HID usage ids).
constexpr uint32_t kPosR = 21, kPosS = 22, kPosEnter = 40, kPosEscape = 41, kPosSemicolon = 51;
constexpr uint32_t kPosShift = 225, kPosAlt = 226;

// Row centres: the left group's and the transport row's.
constexpr float kLeftRowY = 6 + 14;
constexpr float kTransportY = 6 + 28 + 6 + 1 + 6 + 17;

struct ToolbarGui : AppFixture, ::testing::Test {
  ToolbarGui() : gui(app) {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    // The commands the rows push, kept and taken off the queue so that the
    // dispatcher acts on none of them.
    auto panels = app.draw_panels;
    app.draw_panels = [this, panels](AppState& a, Shell& s) {
      panels(a, s);
      pushed.insert(pushed.end(), a.commands.begin(), a.commands.end());
      a.commands.clear();
    };
    gui.frame();
  }

  Vec2 at(Pt p) const { return gui.window_point(p); }
  // The middle of the painted text `label`, where a click lands on it.
  std::optional<Vec2> text_at(const std::string& label) const {
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Text && s.text == label)
        return at({s.points[0].x + 2, s.points[0].y + s.width / 2});
    return std::nullopt;
  }
  // A click with a modifier held: the key goes down in the press frame.
  void click_with(Vec2 pos, uint32_t key, Modifiers mods) {
    gui.shell.frame_events.push(KeyEvent{keys::from_position(key), key, mods, true, false});
    gui.press(pos);
    gui.release(pos);
    gui.shell.frame_events.push(KeyEvent{keys::from_position(key), key, {}, false, false});
    gui.frame();
  }
  std::vector<CommandKind> kinds() const {
    std::vector<CommandKind> out;
    for (const Command& c : pushed) out.push_back(c.kind);
    return out;
  }
  // Transport bar entry i.
  Vec2 transport(int i) const { return at({8 + 4 + 34.0f * i + 16, kTransportY}); }

  AppGuiHarness gui;
  std::vector<Command> pushed;
};

TEST_F(ToolbarGui, RecordButtonPushesRecordOrAppend) {
  auto record = text_at("Record");
  ASSERT_TRUE(record);
  gui.click(*record);
  click_with(*record, kPosShift, {true, false, false, false});
  EXPECT_EQ(kinds(), (std::vector<CommandKind>{CommandKind::Record, CommandKind::RecordAppend}));

  app.recording = true;
  app.ghost_doc = std::make_shared<SampleDoc>();
  gui.frame();
  EXPECT_TRUE(text_at("Stop"));
  bool square = false;
  for (const Shape& s : gui.painter.of(Shape::Kind::RoundedRect)) {
    if (s.colour == Rgba{171, 34, 160, 255}) {
      EXPECT_EQ(s.rect.width(), 92.0f);
    }
    if (s.rect.width() == 8.0f && s.colour == rgb_hex(0xFFFFFF)) square = true;
  }
  EXPECT_TRUE(square);
  app.recording = false;
}

TEST_F(ToolbarGui, PlayEntry) {
  // The metronome's click preview shows Pause, filled in the text colour.
  app.metronome = true;
  app.shared().click_preview = true;
  gui.frame();
  const ThemePalette pal = theme_palette(app.dark);
  bool filled = false;
  for (const Shape& s : gui.painter.of(Shape::Kind::RoundedRect))
    if (s.colour == pal.text && s.rect.width() == 32.0f) filled = true;
  EXPECT_TRUE(filled);
  app.shared().click_preview = false;
  app.metronome = false;

  gui.click(transport(1));
  click_with(transport(1), kPosShift, {true, false, false, false});
  click_with(transport(1), kPosAlt, {false, false, true, false});  // the button has no looped play
  gui.click(transport(2));
  EXPECT_EQ(kinds(), (std::vector<CommandKind>{CommandKind::Play, CommandKind::PlayHalfSpeed, CommandKind::Play,
                                               CommandKind::Stop}));
  gui.click(transport(3));
  EXPECT_TRUE(app.loop_on);
}

TEST_F(ToolbarGui, MenuButtonsOpenReplaceAndClose) {
  auto file = text_at("File"), tools = text_at("Tools");
  ASSERT_TRUE(file && tools);
  gui.click(*tools);
  ASSERT_TRUE(app.open_menu);
  EXPECT_EQ(app.open_menu->kind, MenuKind::Tools);
  gui.click(*file);
  ASSERT_TRUE(app.open_menu);
  EXPECT_EQ(app.open_menu->kind, MenuKind::MenuBar);
  EXPECT_EQ(app.open_menu->anchor.y, app.menu_anchor.bottom + 4);
  EXPECT_EQ(app.open_menu->anchor.x, app.menu_anchor.left);
  gui.click(*file);
  EXPECT_FALSE(app.open_menu);
}

// While the tempo is typed, the box's own accent outline is its only ring:
// the field inside draws neither the toolkit's border nor the active ring.
TEST_F(ToolbarGui, TheTempoBoxShowsOneRingWhileTyping) {
  const ImGuiStyle stock = ImGui::GetStyle();
  apply_theme_style(window_theme_visuals(), app.dark, kGuiZoom);
  gui.click(*text_at("120"));
  gui.frame();
  gui.frame();
  ASSERT_TRUE(app.tempo_edit);
  ASSERT_NE(ImGui::GetCurrentContext()->ActiveId, 0u) << "the field is being edited";
  const GuiVisuals visuals = theme_visuals(app.dark);
  int rings = 0, borders = 0;
  const ImDrawData* data = gui.draw_data();
  const auto packed = [](GuiColour c) { return IM_COL32(c.r, c.g, c.b, c.a); };
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      rings += v.col == packed(visuals.active.bg_stroke.colour);
      borders += v.col == packed(visuals.inactive.bg_stroke.colour);
    }
  EXPECT_EQ(rings, 0);
  EXPECT_EQ(borders, 0);
  size_t outlines = 0;
  for (const Shape& s : gui.painter.shapes) outlines += s.kind == Shape::Kind::RoundedOutline && s.colour == faded(theme_palette(app.dark).accent, 0.7f);
  EXPECT_EQ(outlines, 1u);
  gui.key(keys::kEscape, kPosEscape);
  apply_theme_style(std::nullopt, true, 1.0f);
  ImGui::GetStyle() = stock;
}

TEST_F(ToolbarGui, TempoTypedIntoTheBox) {
  auto whole = text_at("120");
  ASSERT_TRUE(whole);
  gui.click(*whole);
  EXPECT_EQ(app.tempo_edit, "120");
  gui.frame();  // the field asks for the focus
  gui.frame();  // and holds it, its text selected
  gui.type("140");
  gui.key(keys::kReturn, kPosEnter);
  EXPECT_EQ(app.bpm, 140.0f);
  EXPECT_FALSE(app.tempo_edit);

  gui.click(*text_at("140"));
  gui.frame();
  gui.frame();
  gui.type("nan");
  gui.key(keys::kReturn, kPosEnter);
  EXPECT_EQ(app.bpm, 140.0f);
  EXPECT_FALSE(app.tempo_edit);
  // The field's keys never reached the shortcuts.
  EXPECT_TRUE(pushed.empty());
}

TEST_F(ToolbarGui, ColonLineTakesTheKeysUntilItCloses) {
  gui.shell.frame_events.push(KeyEvent{keys::kColon, kPosSemicolon, {true, false, false, false}, true, false});
  gui.shell.frame_events.push(TextEvent{":"});
  gui.frame();
  EXPECT_TRUE(app.command_line_open);
  // An R typed at once, before the field holds the focus, records nothing.
  gui.shell.frame_events.push(KeyEvent{'r', kPosR, {}, true, false});
  gui.shell.frame_events.push(TextEvent{"r"});
  gui.frame();
  EXPECT_TRUE(pushed.empty());
  EXPECT_EQ(app.command_line_text, "");  // the field took the focus in that frame, not the R
  gui.frame();
  gui.type("halfspeed");
  gui.key(keys::kReturn, kPosEnter);
  EXPECT_FALSE(app.command_line_open);
  EXPECT_EQ(app.next_record_stretch, 2.0);
  EXPECT_EQ(app.status_text, "Press Record: the take is turned into half speed when you stop");
  EXPECT_TRUE(pushed.empty());
  // The status text shows, with a frame asked for a second later.
  gui.shell.log.clear();
  gui.frame();
  EXPECT_TRUE(text_at(app.status_text));
  EXPECT_EQ(gui.shell.logged("repaint_after 1000").size(), 1u);

  // Shortcuts work again once the line is closed.
  gui.key('r', kPosR);
  EXPECT_EQ(kinds(), (std::vector<CommandKind>{CommandKind::Record}));

  // Escape closes it without running anything.
  gui.shell.frame_events.push(TextEvent{":"});
  gui.frame();
  gui.frame();
  gui.frame();
  gui.type("doublespeed");
  gui.key(keys::kEscape, kPosEscape);
  EXPECT_FALSE(app.command_line_open);
  EXPECT_EQ(app.next_record_stretch, 2.0);
}

TEST_F(ToolbarGui, SKeyAndViewSwitch) {
  gui.key('s', kPosS);
  EXPECT_EQ(app.display, DisplayMode::Spectrum);
  const ThemePalette pal = theme_palette(app.dark);
  std::optional<UiRect> selected;
  for (const Shape& s : gui.painter.of(Shape::Kind::RoundedRect))
    if (s.colour == hover_fill(pal) && s.rect.width() == 85.0f) selected = s.rect;
  ASSERT_TRUE(selected);
  auto spectrum = text_at("Spectrum");
  ASSERT_TRUE(spectrum);
  EXPECT_LT(selected->left, spectrum->x / kGuiZoom);
  EXPECT_GT(selected->right, spectrum->x / kGuiZoom);
  click_with(*text_at("Waveform"), kPosShift, {true, false, false, false});
  EXPECT_EQ(app.display, DisplayMode::Dual);
  gui.click(*text_at("Waveform"));
  EXPECT_EQ(app.display, DisplayMode::Waveform);
}

TEST_F(ToolbarGui, KnobDraggedUpFortyPoints) {
  // ImGui keeps the pointer on whole desktop points: at zoom 1 they are GUI
  // points, and 40 of them can be dragged exactly.
  gui.shell.zoom_factor = 1.0f;
  gui.frame();
  // The knob's centre: 20 points into its box, right of the Snap button.
  std::optional<Pt> speed;
  for (const Shape& s : gui.painter.of(Shape::Kind::Text))
    if (s.text == "Speed") speed = s.points[0];
  ASSERT_TRUE(speed);
  const Vec2 knob = at({speed->x - 20, kTransportY});
  gui.press(knob);
  for (int i = 1; i <= 4; ++i) gui.move({knob.x, knob.y - 10.0f * i});
  gui.release({knob.x, knob.y - 40.0f});
  EXPECT_NEAR(app.varispeed, std::sqrt(2.0f), 1e-5);
  gui.frame();
  EXPECT_TRUE(text_at("1.41x"));
  // A double click resets it.
  gui.click(knob);
  gui.click(knob);
  EXPECT_EQ(app.varispeed, 1.0f);
}

TEST_F(ToolbarGui, RowsReportTheirWidths) {
  EXPECT_GT(app.toolbar_widths[0], 300.0f);
  EXPECT_GT(app.toolbar_widths[1], app.toolbar_widths[0]);
  EXPECT_EQ(gui.shell.logged("min_size").back(),
            "min_size " + std::to_string(static_cast<int>(std::ceil(std::max(
                              1167.0f, app.toolbar_widths[1] * kGuiZoom)))) +
                " 345");
}

}  // namespace
}  // namespace korvane
