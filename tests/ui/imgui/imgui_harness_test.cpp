// The headless ImGui harness itself: clicks made of press and release
// frames, typing into a text field, and whole window frames whose own steps
// keep what they consume away from ImGui.
#include "support/imgui_harness.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "engine/audio_system.h"

namespace korvane {
namespace {

using testing::AppGuiHarness;
using testing::ImGuiHarness;
using testing::Shape;

constexpr uint32_t kHidW = 26, kHidBackspace = 42;

// A window at the top-left with one button and one text field.
struct Form {
  int clicks = 0;
  char text[64] = "";
  Vec2 button, field;  // centres, from the last frame
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoMove);
    if (ImGui::Button("OK", ImVec2(80, 30))) ++clicks;
    button = centre();
    ImGui::InputText("##name", text, sizeof text);
    field = centre();
    ImGui::End();
  }
  static Vec2 centre() {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
};

struct HarnessTest : ::testing::Test {
  ImGuiHarness gui;
  Form form;
  void SetUp() override {
    gui.widgets = [this] { form.draw(); };
    gui.frame();
  }
};

TEST_F(HarnessTest, ClickIsAPressFrameThenAReleaseFrame) {
  gui.press(form.button);
  EXPECT_EQ(form.clicks, 0);
  gui.release(form.button);
  EXPECT_EQ(form.clicks, 1);
  gui.click(form.button);
  EXPECT_EQ(form.clicks, 2);
  // Pressed on the button, released away from it: no click.
  gui.press(form.button);
  gui.release({form.button.x + 200, form.button.y + 100});
  EXPECT_EQ(form.clicks, 2);
  // The secondary button does not click.
  gui.click(form.button, 3);
  EXPECT_EQ(form.clicks, 2);
}

TEST_F(HarnessTest, PressAndReleaseInOneFrameStillClick) {
  // A fast click whose two events arrive between two frames.
  gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Press, form.button, 1, {}, {}, 1});
  gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Release, form.button, 1, {}, {}, 1});
  gui.frame();
  gui.frame();
  EXPECT_EQ(form.clicks, 1);
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST_F(HarnessTest, TypedTextReachesTheFocusedField) {
  gui.click(form.field);
  gui.type("h\u00e9llo");
  EXPECT_STREQ(form.text, "h\u00e9llo");
  gui.key(8, kHidBackspace);
  EXPECT_STREQ(form.text, "h\u00e9ll");
  // Text the frame's own steps consumed never arrives.
  gui.shell.frame_events.push(KeyEvent{'x', 27, {}, true, false});
  gui.shell.frame_events.push(TextEvent{"x"});
  EXPECT_TRUE(gui.shell.frame_events.consume_key('x', {}));
  gui.frame();
  EXPECT_STREQ(form.text, "h\u00e9llx");  // the key was consumed, its text was not
}

struct AppHarnessTest : ::testing::Test {
  AppHarnessTest() {
    // No sound card, as on the build machines.
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }
  AppState app;
  AppGuiHarness gui{app};
};

TEST_F(AppHarnessTest, WholeFramePaintsThePanelsIntoTheRecordingPainter) {
  gui.frame();
  EXPECT_EQ(gui.shell.logged("title").size(), 1u);
  EXPECT_EQ(gui.shell.logged("gui_frame").size(), 1u);
  // The panels fill the inner area, in GUI points, with the theme's background.
  ASSERT_FALSE(gui.painter.shapes.empty());
  const Shape& first = gui.painter.shapes.front();
  EXPECT_EQ(first.kind, Shape::Kind::Rect);
  EXPECT_FLOAT_EQ(first.rect.right, 1167 / kGuiZoom);
  EXPECT_EQ(first.colour, theme_palette(app.dark).bg);
  const size_t painted = gui.painter.shapes.size();
  gui.frame();
  EXPECT_EQ(gui.painter.shapes.size(), painted);  // one frame's shapes, not two
  const std::vector<uint8_t> pixel{1, 2, 3, 255};
  const TextureHandle kept = gui.painter.texture("spectrum", 1, 1, pixel);
  gui.frame();
  EXPECT_EQ(gui.painter.find_texture("spectrum"), kept);  // pictures outlive frames
  EXPECT_EQ(gui.window_point({100, 50}).x, 100 * kGuiZoom);
}

TEST_F(AppHarnessTest, KeysTheFrameConsumesDoNotReachImGui) {
  bool w_down = false, wheel = false;
  auto panels = app.draw_panels;
  app.draw_panels = [&](AppState& a, Shell& s) {
    w_down = ImGui::GetIO().KeysDown[kHidW];
    wheel = ImGui::GetIO().MouseWheel != 0;
    panels(a, s);
  };
  gui.frame();
  // Ctrl+W closes the window (nothing unsaved) and is gone before ImGui.
  gui.shell.frame_events.push(KeyEvent{'w', kHidW, Modifiers{.ctrl = true}, true, false});
  gui.frame();
  EXPECT_EQ(gui.shell.logged("close").size(), 1u);
  EXPECT_FALSE(w_down);
  // W alone is nobody's: ImGui sees it held.
  gui.shell.frame_events.push(KeyEvent{'w', kHidW, {}, true, false});
  gui.frame();
  EXPECT_TRUE(w_down);
  gui.shell.frame_events.push(KeyEvent{'w', kHidW, {}, false, false});
  gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Wheel, {}, 0, {0, -1}, {}, 0});
  gui.frame();
  EXPECT_FALSE(w_down);
  EXPECT_TRUE(wheel);
}

}  // namespace
}  // namespace korvane
