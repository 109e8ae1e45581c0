// The open dialog on real ImGui frames: the message boxes painted into the
// harness's recording painter, answered with clicks and keys.
#include "ui/imgui/dialog_windows.h"

#include <gtest/gtest.h>

#include "engine/audio_system.h"
#include "platform/keys.h"
#include "project/fake_file_dialogs.h"
#include "support/imgui_harness.h"

namespace korvane {
namespace {

using testing::AppGuiHarness;
using testing::Shape;

constexpr uint32_t kHidReturn = 40, kHidEscape = 41;

struct DialogGui : ::testing::Test {
  DialogGui() : gui(app) {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    app.draw_dialog = [this](AppState& a, Shell& s, Dialog& d, DialogFrame& f) {
      draw_dialog(a, s, d, f, [this](ImDrawList*) -> Painter& { return gui.painter; }, gui.painter.measurer());
      pushed.insert(pushed.end(), a.commands.begin(), a.commands.end());
    };
    app.file_dialogs = std::make_unique<test::FakeFileDialogs>();
  }
  ~DialogGui() override { app.draw_dialog = nullptr; }

  test::FakeFileDialogs& dialogs() { return static_cast<test::FakeFileDialogs&>(*app.file_dialogs); }

  const Shape* painted(const std::string& text) const {
    for (const Shape& s : gui.painter.shapes)
      if (s.kind == Shape::Kind::Text && s.text == text) return &s;
    return nullptr;
  }
  // The middle of the painted label's first letters, in window coordinates.
  Vec2 at(const std::string& label) const {
    const Shape* s = painted(label);
    EXPECT_TRUE(s) << label;
    return s ? gui.window_point({s->points[0].x + 4, s->points[0].y + 5}) : Vec2{};
  }
  void keys_in_one_frame(std::initializer_list<std::pair<int32_t, uint32_t>> keys) {
    for (auto [logical, physical] : keys) gui.shell.frame_events.push(KeyEvent{logical, physical, {}, true, false});
    gui.frame();
    for (auto [logical, physical] : keys) gui.shell.frame_events.push(KeyEvent{logical, physical, {}, false, false});
    gui.frame();
  }
  bool open(auto variant) const { return app.dialog && std::holds_alternative<decltype(variant)>(app.dialog->kind); }

  AppState app;
  AppGuiHarness gui;
  CommandQueue pushed;
};

TEST_F(DialogGui, EnterAndEscapeInOneFrameGiveTheDefaultAClickBeatsBoth) {
  app.dialog = Dialog{Dialog::Confirm{"Discard the current sample?", CommandKind::New}};
  gui.frame();
  keys_in_one_frame({{keys::kReturn, kHidReturn}, {keys::kEscape, kHidEscape}});
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].kind, CommandKind::DiscardAndNew);
  EXPECT_FALSE(app.dialog);

  pushed.clear();
  app.dialog = Dialog{Dialog::Confirm{"Discard the current sample?", CommandKind::New}};
  gui.frame();
  const Vec2 cancel = at("Cancel");
  gui.press(cancel);
  // The click completes in the frame that also brings Enter and Escape.
  gui.shell.frame_events.push(KeyEvent{keys::kReturn, kHidReturn, {}, true, false});
  gui.shell.frame_events.push(KeyEvent{keys::kEscape, kHidEscape, {}, true, false});
  gui.release(cancel);
  EXPECT_TRUE(pushed.empty()) << "Cancel was clicked";
  EXPECT_FALSE(app.dialog);
}

TEST_F(DialogGui, ClickOnTheConfirmButtonPushesTheCommand) {
  app.dialog = Dialog{Dialog::Confirm{"Discard the current sample?", CommandKind::New}};
  gui.frame();
  gui.click(at("Discard"));
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].kind, CommandKind::DiscardAndNew);
  EXPECT_FALSE(app.dialog);
}

TEST_F(DialogGui, BackdropDarkensTheWindowAndHoverLightensPrimary) {
  app.dark = true;
  app.dialog = Dialog{Dialog::Error{"Could not open x.wav: No such file or directory"}};
  gui.frame();
  bool backdrop = false;
  for (const Shape& s : gui.painter.shapes)
    backdrop |= s.kind == Shape::Kind::Rect && s.colour == Rgba{0, 0, 0, 150} && s.rect.left == 0 && s.rect.top == 0 &&
                s.rect.right >= 1167 / kGuiZoom - 1;
  EXPECT_TRUE(backdrop);
  ASSERT_TRUE(painted("Could not open x.wav"));
  ASSERT_TRUE(painted("No such file or directory"));
  gui.move(at("OK"));
  bool hovered = false;
  for (const Shape& s : gui.painter.shapes)
    hovered |= s.kind == Shape::Kind::RoundedRect && s.colour == Rgba{255, 152, 97, 255};
  EXPECT_TRUE(hovered);
  gui.key(keys::kEscape, kHidEscape);
  EXPECT_FALSE(app.dialog);
}

// Closing with unsaved audio: the window stays and asks; Escape cancels,
// Enter saves, "Don't Save" closes.
TEST_F(DialogGui, CloseWithUnsavedAudioAsksAndEachAnswerDoesItsPart) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->channels.assign(1, std::vector<float>(100, 0.5f));
  doc->title = "tone";
  app.doc = doc;
  app.modified = true;
  gui.shell.frame_events.push(CloseRequest{});
  gui.frame();
  EXPECT_EQ(gui.shell.logged("cancel_close").size(), 1u);
  EXPECT_TRUE(open(Dialog::SaveBeforeQuit{}));
  gui.frame();
  EXPECT_TRUE(painted("Save before quitting?"));
  EXPECT_TRUE(painted("Don\u2019t Save"));

  gui.key(keys::kEscape, kHidEscape);
  EXPECT_FALSE(app.dialog);
  EXPECT_TRUE(gui.shell.logged("close").empty());

  app.dialog = Dialog{Dialog::SaveBeforeQuit{}};
  gui.frame();
  gui.key(keys::kReturn, kHidReturn);
  EXPECT_EQ(dialogs().save_requests.size(), 1u) << "Enter saves";
  EXPECT_FALSE(app.dialog) << "a cancelled save leaves the window open without a dialog";

  app.dialog = Dialog{Dialog::SaveBeforeQuit{}};
  gui.frame();
  gui.click(at("Don\u2019t Save"));
  EXPECT_TRUE(app.close_allowed);
  EXPECT_EQ(gui.shell.logged("close"), std::vector<std::string>{"close"});
}

}  // namespace
}  // namespace korvane
