// The open dialog on real ImGui frames: the message boxes painted into the
// harness's recording painter, answered with clicks and keys.
#include "ui/imgui/dialog_windows.h"

#include <gtest/gtest.h>

#include "dialog_gui.h"

namespace korvane {
namespace {

using testing::Shape;

TEST_F(DialogGui, EnterAndEscapeInOneFrameGiveTheDefaultAClickBeatsBoth) {
  app.dialog = Dialog{Dialog::Confirm{"Discard the current sample?", CommandKind::New}};
  gui.frame();
  // Enter and Escape are pressed together in one frame and released in the next; exactly one
  // command comes out, the default DiscardAndNew, and the dialog closes.
  keys_in_one_frame({{keys::kReturn, kHidReturn}, {keys::kEscape, kHidEscape}});
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0].kind, CommandKind::DiscardAndNew);
  EXPECT_FALSE(app.dialog);

  // The draw_dialog hook in DialogGui appends to pushed on every frame, so the first round's
  // command must be cleared or the later emptiness check would fail.
  pushed.clear();
  app.dialog = Dialog{Dialog::Confirm{"Discard the current sample?", CommandKind::New}};
  gui.frame();
  const Vec2 cancel = at("Cancel");
  // The press lands in this frame, and the two keys are queued before the release, so the click
  // completes in the same frame that carries them.
  gui.press(cancel);
  // The click completes in the frame that also brings Enter and Escape.
  gui.shell.frame_events.push(KeyEvent{keys::kReturn, kHidReturn, {}, true, false});
  gui.shell.frame_events.push(KeyEvent{keys::kEscape, kHidEscape, {}, true, false});
  gui.release(cancel);
  // Cancel pushes nothing yet still closes the dialog, so an empty queue shows that neither key's
  // action got through.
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
  // The backdrop is any opaque-black-at-150 rectangle from the origin whose right edge reaches the
  // scaled window width, less one point for rounding.
  for (const Shape& s : gui.painter.shapes)
    backdrop |= s.kind == Shape::Kind::Rect && s.colour == Rgba{0, 0, 0, 150} && s.rect.left == 0 && s.rect.top == 0 &&
                s.rect.right >= 1167 / kGuiZoom - 1;
  EXPECT_TRUE(backdrop);
  // The error message is painted as two separate texts, split at its colon, so each half is looked
  // up on its own.
  ASSERT_TRUE(painted("Could not open x.wav"));
  ASSERT_TRUE(painted("No such file or directory"));
  // Hovering the OK button must paint some rounded rect in the lighter hover colour.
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
  load(1, 100, 0.5f);
  app.doc->title = "tone";
  app.modified = true;
  gui.shell.frame_events.push(CloseRequest{});
  gui.frame();
  // With modified audio the close is refused first (one cancel_close), and the question is asked
  // instead.
  EXPECT_EQ(gui.shell.logged("cancel_close").size(), 1u);
  EXPECT_TRUE(open_as<Dialog::SaveBeforeQuit>());
  // A second frame lets the newly opened dialog paint its texts.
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
  // The label uses a typographic apostrophe, so the lookup must match that character exactly.
  gui.click(at("Don\u2019t Save"));
  EXPECT_TRUE(app.close_allowed);
  EXPECT_EQ(gui.shell.logged("close"), std::vector<std::string>{"close"});
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

using testing::Shape;

// A long headline (a project path) wraps inside the card; every line of it
// is painted, and no text passes the card's right edge.
TEST_F(DialogGui, LongHeadlineWrapsInsideTheCard) {
  // The path is long enough to force the headline past one line.
  const std::string path = "/home/someone/recordings/2026-12-14/session-with-a-long-name.kvp";
  app.dialog = Dialog{Dialog::Error{"Could not open " + path + ": No such file or directory"}};
  gui.frame();
  std::optional<UiRect> card;
  for (const Shape& s : gui.painter.shapes)
    if (s.kind == Shape::Kind::RoundedRect && s.radius == 16) card = s.rect;
  ASSERT_TRUE(card);
  std::string headline;
  for (const Shape& s : gui.painter.shapes) {
    // Only texts starting inside the card are checked, and each must end at least 16 points inside
    // its right edge.
    if (s.kind != Shape::Kind::Text || !card->contains(s.points[0])) continue;
    SCOPED_TRACE(s.text);
    EXPECT_LE(s.points[0].x + gui.painter.measurer().measure(s.text, s.width, s.face).x, card->right - 16);
    if (s.face == FontFace::InterSemibold && s.text != "OK") headline += s.text;
  }
  // The expectation has no space between "open" and the path, so the line must break exactly
  // there, with the break's space unpainted.
  EXPECT_EQ(headline, "Could not open" + path);
}

}  // namespace
}  // namespace korvane
