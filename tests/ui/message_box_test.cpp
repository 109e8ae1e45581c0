/*
 * Tests the message box's layout and colour functions with a fixed measurer, covering button
 * rectangles along a row, button and icon colours in each theme, text wrapping, and card and
 * detail-box sizes. It also checks which button answers a click, Enter or Escape. One test paints
 * a box through a recording painter and counts the texts and outlines drawn.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include "recording_painter.h"

namespace korvane {
namespace {

using testing::FixedMeasurer;
using testing::RecordingPainter;
using testing::Shape;

// Labels measure size/2 per byte: 6.75 points per byte at 13.5.
float label_width(const std::string& s) { return static_cast<float>(s.size()) * 6.75f; }

TEST(MessageBox, GhostButtonsLeftTheRestRightEachLabelPlus32By32) {
  FixedMeasurer m;
  // The row is 356 wide. Save is 4 × 6.75 + 32 = 59 wide and ends at the row's right, 456, with
  // Cancel ending 8 before it. The Ghost button "Don't" starts at the row's left, 100.
  const UiRect row{100, 50, 456, 82};
  const std::vector<DialogButton> buttons = {
      {"Don't", ButtonStyle::Ghost}, {"Cancel", ButtonStyle::Secondary}, {"Save", ButtonStyle::Primary}};
  const auto rects = message_box_button_rects(buttons, row, m);
  ASSERT_EQ(rects.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Each width is the label's measured width plus 32.
    EXPECT_FLOAT_EQ(rects[i].width(), label_width(buttons[i].label) + 32) << i;
    EXPECT_FLOAT_EQ(rects[i].height(), 32) << i;
    EXPECT_FLOAT_EQ(rects[i].top, 50) << i;
  }
  EXPECT_FLOAT_EQ(rects[0].left, 100);
  EXPECT_FLOAT_EQ(rects[2].right, 456);
  EXPECT_FLOAT_EQ(rects[1].right + 8, rects[2].left);

  // Only Ghost buttons: at the left, nothing at the right. None: all right.
  const auto ghosts = message_box_button_rects({{"A", ButtonStyle::Ghost}, {"B", ButtonStyle::Ghost}}, row, m);
  EXPECT_FLOAT_EQ(ghosts[0].left, 100);
  EXPECT_FLOAT_EQ(ghosts[1].left, ghosts[0].right + 8);
  const auto right = message_box_button_rects({{"OK", ButtonStyle::Primary}}, row, m);
  EXPECT_FLOAT_EQ(right[0].right, 456);
}

TEST(MessageBox, ButtonAndIconColours) {
  const ThemePalette dark = theme_palette(true), light = theme_palette(false);
  EXPECT_EQ(dialog_button_look(ButtonStyle::Primary, dark, true).fill, (Rgba{255, 152, 97, 255}));
  EXPECT_EQ(dialog_button_look(ButtonStyle::Primary, dark, false).label, rgb_hex(0x1A0F08));
  EXPECT_EQ(dialog_button_look(ButtonStyle::Danger, dark, false).fill, dark.danger);
  EXPECT_EQ(dialog_button_look(ButtonStyle::Secondary, light, false).stroke, light.border);
  const DialogButtonLook ghost = dialog_button_look(ButtonStyle::Ghost, dark, false);
  // A Ghost button has no fill unless the third argument is true. With it true, the button takes
  // the surface colour and the full text colour.
  EXPECT_FALSE(ghost.fill);
  EXPECT_EQ(ghost.label, dark.text_dim);
  EXPECT_EQ(dialog_button_look(ButtonStyle::Ghost, dark, true).fill, dark.surface);
  EXPECT_EQ(dialog_button_look(ButtonStyle::Ghost, dark, true).label, dark.text);

  EXPECT_EQ(message_icon_colours(MessageIcon::Warning, dark).fill, (Rgba{41, 22, 12, 41}));
  EXPECT_EQ(message_icon_colours(MessageIcon::Warning, light).marks, light.accent);
  EXPECT_EQ(message_icon_colours(MessageIcon::Error, light).marks, light.danger);
  for (const ThemePalette& pal : {dark, light}) {
    EXPECT_EQ(message_icon_colours(MessageIcon::Info, pal).fill, (Rgba{23, 28, 41, 41}));
    EXPECT_EQ(message_icon_colours(MessageIcon::Info, pal).marks, rgb_hex(0x8FB0FF));
  }
}

TEST(MessageBox, TextWrapsAtSpacesAndBreaksLongWords) {
  FixedMeasurer m;  // 5 points per byte at size 10
  // At 5 points a byte, "one two" is 35 and fits within 40, but adding " three" would make 65. A
  // single word of 50 in a 25 line is cut into 25-point pieces.
  EXPECT_EQ(wrap_text("one two three", 40, 10, FontFace::Inter, m), (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(wrap_text("abcdefghij", 25, 10, FontFace::Inter, m), (std::vector<std::string>{"abcde", "fghij"}));
  EXPECT_EQ(wrap_text("short", 100, 10, FontFace::Inter, m), (std::vector<std::string>{"short"}));
}

TEST(MessageBox, EmptyMessageAndMissingDetailPaintNothingForThem) {
  RecordingPainter p;
  FixedMeasurer m;
  MessageBoxSpec spec;
  spec.title = "Title";
  spec.buttons = {{"OK", ButtonStyle::Primary}};
  const MessageBoxLayout plain = layout_message_box(spec, {0, 0, 1000, 600}, m);
  paint_message_box(p, plain, spec, theme_palette(true), std::nullopt);
  size_t texts = 0, boxes = 0;
  for (const Shape& s : p.shapes) {
    texts += s.kind == Shape::Kind::Text;
    boxes += s.kind == Shape::Kind::RoundedOutline;
  }
  EXPECT_EQ(texts, 2u);  // title and the button's label
  EXPECT_EQ(boxes, 1u);  // the card's outline only
  // In a 1000-wide area the card is 400 wide and centred at 500.
  EXPECT_FLOAT_EQ(plain.card.width(), 400);
  EXPECT_FLOAT_EQ((plain.card.left + plain.card.right) / 2, 500);

  spec.message = "Message";
  spec.detail = "/a/path";
  const MessageBoxLayout full = layout_message_box(spec, {0, 0, 1000, 600}, m);
  // A detail adds a 300-wide box and makes the card taller.
  EXPECT_FALSE(full.detail_box.empty());
  EXPECT_FLOAT_EQ(full.detail_box.width(), 300);
  EXPECT_GT(full.card.height(), plain.card.height());
}

TEST(MessageBox, AnswerIsTheClickElseEnterElseEscape) {
  MessageBoxSpec spec;
  spec.default_index = 2;
  spec.cancel_index = 1;
  // A click wins over Enter, Enter alone picks default_index, and Escape alone picks cancel_index.
  // With neither key and no click there is no answer.
  EXPECT_EQ(message_box_answer(spec, std::nullopt, true, true), 2u);
  EXPECT_EQ(message_box_answer(spec, 0, true, true), 0u);
  EXPECT_EQ(message_box_answer(spec, std::nullopt, false, true), 1u);
  EXPECT_EQ(message_box_answer(spec, std::nullopt, false, false), std::nullopt);
}

}  // namespace
}  // namespace korvane
