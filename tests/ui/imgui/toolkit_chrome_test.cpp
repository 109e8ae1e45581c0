// What the window draws over the toolkit's widgets, on real ImGui frames in
// both themes: the outline of each widget state, the text cursor, the
// shadows behind windows and pop-ups, the non-interactive look and the
// warning, error and code colours.
#include "ui/imgui/toolkit_chrome.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/gui_style.h"
#include "platform/shell.h"
#include "support/imgui_harness.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/theme_visuals.h"

namespace korvane {
namespace {

using testing::ImGuiHarness;

// IM_COL32 packs the colour the way ImDrawVert::col stores it, so vertex colours can be compared
// exactly.
ImU32 packed(GuiColour c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Vertices of the last frame's draw list of `window` (all lists when null)
// in exactly colour `c`.
int vertices_of(const ImDrawData* data, GuiColour c, const char* window = nullptr) {
  // With no window, or with a name that is not found, every draw list is counted.
  const ImDrawList* only = nullptr;
  if (window)
    if (ImGuiWindow* w = ImGui::FindWindowByName(window)) only = w->DrawList;
  int n = 0;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    if (only && list != only) continue;
    // The comparison adds 1 per vertex whose colour matches exactly, alpha included.
    for (const ImDrawVert& v : list->VtxBuffer) n += v.col == packed(c);
  }
  return n;
}

// Each test installs a theme's visuals and leaves the stock style behind,
// as the other tests of the program expect.
struct ChromeTest : ::testing::TestWithParam<bool> {
  ImGuiHarness gui;
  GuiVisuals visuals = theme_visuals(GetParam());
  // Copied when the fixture is built, before SetUp changes the style, so TearDown can restore it
  // for the tests that follow.
  ImGuiStyle stock = ImGui::GetStyle();
  // draw() refreshes these points each frame, and the tests use them as mouse positions.
  Vec2 button, field, check;
  char text[64] = "abc";
  bool ticked = false;
  bool disabled = false;

  void SetUp() override {
    // The parameter selects the theme: false is light and true is dark, as the suite's names show.
    apply_theme_style(window_theme_visuals(), GetParam(), kGuiZoom);
    gui.widgets = [this] { draw(); };
    gui.frame();
    gui.frame();  // the auto-sized window shows from its second frame
  }
  void TearDown() override {
    apply_theme_style(std::nullopt, true, 1.0f);
    // The stock style is assigned back after the theme reset, so whatever that reset leaves is
    // replaced.
    ImGui::GetStyle() = stock;
  }
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize);
    // When set, the whole block of three widgets is drawn with the non-interactive look.
    begin_non_interactive(disabled);
    with_chrome(ImGui::Button("OK", ImVec2(80, 30)));
    button = centre();
    with_chrome(ImGui::InputText("##name", text, sizeof text));
    field = centre();
    with_chrome(ImGui::Checkbox("Tick", &ticked), ItemFrame::CheckBox);
    // Five pixels in from the item's left edge, on the box itself, at its vertical middle.
    check = {ImGui::GetItemRectMin().x + 5, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
    end_non_interactive();
    ImGui::End();
  }
  static Vec2 centre() {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
  int outlines(GuiColour c) { return vertices_of(gui.draw_data(), c, "form"); }
};

TEST_P(ChromeTest, EachStateHasItsOwnOutline) {
  const GuiColour hover = visuals.hovered.bg_stroke.colour;
  const GuiColour active = visuals.active.bg_stroke.colour;
  // If the hover outline shared the idle colour, the zero counts below would hold even while the
  // mouse was over a widget.
  ASSERT_NE(hover, visuals.inactive.bg_stroke.colour);
  EXPECT_EQ(outlines(hover), 0);
  EXPECT_EQ(outlines(active), 0);

  gui.move({button.x, button.y});
  EXPECT_GT(outlines(hover), 0) << "a hovered button";
  EXPECT_EQ(outlines(active), 0);

  // Held, the button shows the active outline in place of the hover one.
  gui.press({button.x, button.y});
  EXPECT_GT(outlines(active), 0) << "a pressed button";
  EXPECT_EQ(outlines(hover), 0);
  gui.release({button.x, button.y});

  gui.move({check.x, check.y});
  EXPECT_GT(outlines(hover), 0) << "a hovered check box";

  // This point lies outside the form, so neither outline should remain.
  gui.move({600, 500});
  EXPECT_EQ(outlines(hover), 0);
  EXPECT_EQ(outlines(active), 0);
}

TEST_P(ChromeTest, OutlinesLieOnTheToolkitsBorderAtTheStatesWidth) {
  gui.press({button.x, button.y});
  const ImDrawList* list = ImGui::FindWindowByName("form")->DrawList;
  // The outline runs half a pixel inside the button's edges, as the
  // toolkit's border; its outermost vertices lie half the stroke and the
  // one-pixel fringe beyond that path.
  float left = 1e9f, right = -1e9f;
  for (const ImDrawVert& v : list->VtxBuffer)
    if ((v.col | IM_COL32_A_MASK) == packed(visuals.active.bg_stroke.colour)) {
      left = std::min(left, v.pos.x);
      right = std::max(right, v.pos.x);
    }
  const float stroke = visuals.active.bg_stroke.width * kGuiZoom;
  // The 80-pixel button gives a path 79 wide, the stroke adds half its width on each side, and the
  // fringe adds 1; a 3-pixel stroke spans 79 + 3 + 1 = 83.
  EXPECT_NEAR(right - left, 80.0f - 1.0f + stroke + 1.0f, 0.01f) << "1.5 points and the fringe";
  gui.release({button.x, button.y});
}

TEST_P(ChromeTest, AnActiveTextFieldShowsTheThemesCursor) {
  EXPECT_EQ(outlines(visuals.text_cursor.colour), 0);
  // Clicking the field starts editing, which makes it the active item and draws the cursor.
  gui.click({field.x, field.y});
  EXPECT_GT(outlines(visuals.text_cursor.colour), 0);
  EXPECT_GT(outlines(visuals.active.bg_stroke.colour), 0) << "the field being edited is active";
  gui.click({600, 500});
  EXPECT_EQ(outlines(visuals.text_cursor.colour), 0);
}

TEST_P(ChromeTest, ADisabledBlockHasTheNonInteractiveLook) {
  // The non-interactive fill is absent from the form while the block is enabled.
  EXPECT_EQ(outlines(visuals.noninteractive.bg_fill), 0);
  disabled = true;
  gui.frame();
  EXPECT_GT(outlines(visuals.noninteractive.bg_fill), 0);
  EXPECT_GT(outlines(visuals.noninteractive.fg_stroke.colour), 0) << "its text";
  gui.move({button.x, button.y});
  // Disabled widgets take no hover, so no hover outline appears.
  EXPECT_EQ(outlines(visuals.hovered.bg_stroke.colour), 0) << "takes no hover";
  disabled = false;
  gui.frame();
  EXPECT_EQ(outlines(visuals.noninteractive.bg_fill), 0);
}

// The first draw command of a window's list: what is painted behind it.
struct Behind {
  // These start far below any screen position, so the first vertex sets the maximum.
  float right = -1e9f, bottom = -1e9f;
  int opaque = 0;
  bool all_shadow = true;
};

Behind behind(const char* window) {
  Behind b;
  const ImDrawList* list = ImGui::FindWindowByName(window)->DrawList;
  // Only the first command is read, since it is drawn before the window's own background.
  const ImDrawCmd& first = list->CmdBuffer[0];
  for (unsigned i = 0; i < first.ElemCount; ++i) {
    // Each index is offset by the command's VtxOffset to find its vertex.
    const ImDrawVert& v = list->VtxBuffer[static_cast<int>(first.VtxOffset + list->IdxBuffer[static_cast<int>(first.IdxOffset + i)])];
    // A shadow vertex is black at any alpha, so only its RGB bits are checked.
    b.all_shadow = b.all_shadow && (v.col & 0x00FFFFFF) == 0;
    b.right = std::max(b.right, v.pos.x);
    b.bottom = std::max(b.bottom, v.pos.y);
  }
  return b;
}

TEST_P(ChromeTest, WindowsAndPopupsCastTheirShadowsBehindThem) {
  gui.widgets = [this] {
    draw();
    begin_dialog_window("chrome", "Dialog", kGuiZoom, 200);
    ImGui::TextUnformatted("A dialog");
    end_dialog_window();
    ImGui::SetTooltip("A tooltip");
  };
  gui.frame();
  // A second frame is needed because the auto-sized dialog and the tooltip show from it.
  gui.frame();
  ImGuiWindow* dialog = ImGui::FindWindowByName("Dialog###korvane_chrome");
  ASSERT_NE(dialog, nullptr);
  const Behind d = behind("Dialog###korvane_chrome");
  EXPECT_TRUE(d.all_shadow);
  // Moved 10 right and 20 down, grown by half the blur of 15.
  const GuiShadow& ws = visuals.window_shadow;
  // The shadow reaches the offset plus half the blur past the window's right edge; with an offset
  // of 10 and a blur of 15, that is 17.5 points, times the zoom.
  EXPECT_NEAR(d.right, dialog->Pos.x + dialog->Size.x + (ws.offset_x + ws.blur / 2) * kGuiZoom, 0.5f);
  EXPECT_NEAR(d.bottom, dialog->Pos.y + dialog->Size.y + (ws.offset_y + ws.blur / 2) * kGuiZoom, 0.5f);

  ImGuiWindow* tooltip = nullptr;
  // The tooltip is found by its flag and Active state, since ImGui names the window itself.
  for (ImGuiWindow* w : GImGui->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) tooltip = w;
  ASSERT_NE(tooltip, nullptr);
  const Behind t = behind(tooltip->Name);
  EXPECT_TRUE(t.all_shadow);
  const GuiShadow& ps = visuals.popup_shadow;
  EXPECT_NEAR(t.right, tooltip->Pos.x + tooltip->Size.x + (ps.offset_x + ps.blur / 2) * kGuiZoom, 0.5f);
  EXPECT_NEAR(t.bottom, tooltip->Pos.y + tooltip->Size.y + (ps.offset_y + ps.blur / 2) * kGuiZoom, 0.5f);
}

TEST_P(ChromeTest, WarningErrorAndCodeTextsHaveTheThemesColours) {
  gui.widgets = [this] {
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::Begin("form", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    warning_text("Careful");
    error_text("Failed");
    code_text("korvane --help");
    ImGui::End();
  };
  gui.frame();
  EXPECT_GT(outlines(visuals.warning), 0);
  EXPECT_GT(outlines(visuals.error), 0);
  // Code text is drawn on the theme's code background, so that fill's colour must appear.
  EXPECT_GT(outlines(visuals.code_bg), 0);
}

// Every kind of item a dialog draws, each alone in the form as the dialogs
// draw it, hovered and then held.
TEST_P(ChromeTest, EveryItemKindHasItsHoveredAndActiveOutline) {
  float slider = 0.5f, drag = 1.0f;
  uint32_t rate = 48000;
  double length = 4.0;
  std::string name = "take";
  DialogFrame frame;
  const uint32_t min_rate = 8000, max_rate = 384000;
  const double min_length = 0, max_length = 100;
  struct Kind {
    const char* what;
    std::function<void()> item;
  };
  const Kind kinds[] = {
      {"button", [] { with_chrome(ImGui::Button("Apply", ImVec2(120, 30))); }},
      {"check box", [&] { with_chrome(ImGui::Checkbox("Tick", &ticked), ItemFrame::CheckBox); }},
      {"combo box",
       [&] {
         // The combo is ended only when begin_dialog_combo reports it open, as with
         // ImGui::BeginCombo.
         if (begin_dialog_combo("##unit", "Bars", 120, frame)) ImGui::EndCombo();
       }},
      {"slider",
       [&] {
         ImGui::SetNextItemWidth(120);
         with_chrome(ImGui::SliderFloat("##level", &slider, 0.0f, 1.0f, "%.3f"));
       }},
      {"drag field",
       [&] {
         ImGui::SetNextItemWidth(120);
         with_chrome(ImGui::DragFloat("##bpm", &drag, 0.1f, 0.0f, 10.0f, "%.3f"));
       }},
      {"whole-number drag field",
       [&] {
         ImGui::SetNextItemWidth(120);
         // DragScalar takes its bounds by pointer, so they are named constants here.
         with_chrome(ImGui::DragScalar("##rate", ImGuiDataType_U32, &rate, 0.25f, &min_rate, &max_rate, "%u"));
       }},
      {"decimal drag field",
       [&] {
         ImGui::SetNextItemWidth(120);
         with_chrome(ImGui::DragScalar("##length", ImGuiDataType_Double, &length, 0.05f, &min_length, &max_length,
                                       "%.3f"));
       }},
      {"text field",
       [&] {
         ImGui::SetNextItemWidth(120);
         text_field("##name", &name);
       }},
  };
  const GuiColour hover = visuals.hovered.bg_stroke.colour;
  const GuiColour active = visuals.active.bg_stroke.colour;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Vec2 at{};
    // The lambda captures `at` by reference, so each frame updates the point used by the mouse
    // moves below.
    gui.widgets = [&] {
      ImGui::SetNextWindowPos(ImVec2(40, 40));
      ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize);
      kind.item();
      at = {ImGui::GetItemRectMin().x + 6, (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
      ImGui::End();
    };
    // The mouse is moved away first, so the idle counts contain no hover.
    gui.move({600, 500});
    gui.frame();
    // A slider's grab has the accent colour of the active outline too.
    const int idle_hover = outlines(hover), idle_active = outlines(active);
    EXPECT_EQ(idle_hover, 0);
    gui.move(at);
    EXPECT_GT(outlines(hover), idle_hover) << "hovered";
    gui.press(at);
    // The extra frame after the press draws the held state.
    gui.frame();
    EXPECT_GT(outlines(active), idle_active) << "held";
    gui.release(at);
    gui.click({600, 500});  // nothing stays active for the next kind
  }
}

// No theme is applied here, so the form uses ImGui's stock style.
TEST(ToolkitChrome, TheStockStyleGetsNothingDrawnOver) {
  ImGuiHarness gui;
  Vec2 at;
  gui.widgets = [&] {
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::Begin("plain", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    with_chrome(ImGui::Button("OK", ImVec2(80, 30)));
    at = {ImGui::GetItemRectMin().x + 40, ImGui::GetItemRectMin().y + 15};
    ImGui::End();
  };
  gui.frame();
  gui.frame();
  // Drawing a shadow would add commands to the window's list, so the count is taken before the
  // press.
  const int before = ImGui::FindWindowByName("plain")->DrawList->CmdBuffer.Size;
  gui.press(at);
  // Under the stock style, even the dark theme's active outline colour must not appear.
  EXPECT_EQ(vertices_of(gui.draw_data(), theme_visuals(true).active.bg_stroke.colour), 0);
  EXPECT_EQ(ImGui::FindWindowByName("plain")->DrawList->CmdBuffer.Size, before) << "no shadow";
  gui.release(at);
}

// The suite's names read Light for false and Dark for true.
INSTANTIATE_TEST_SUITE_P(Themes, ChromeTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

}  // namespace
}  // namespace korvane
