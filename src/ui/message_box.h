#pragma once
// The modal message box: a darkened backdrop over the whole window and a
// centred card with an icon, a title, an optional message, an optional
// detail box and a row of styled buttons. Layout and painting are worked
// out here in GUI points; the toolkit's glue only finds the pointer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs/message_box_texts.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// How a styled dialog button looks in one state.
struct DialogButtonLook {
  std::optional<Rgba> fill;
  std::optional<Rgba> stroke;  // one point wide
  Rgba label;
};
DialogButtonLook dialog_button_look(ButtonStyle style, const ThemePalette& pal, bool hovered);

// The icon's rounded square fill and the colour of its marks.
struct MessageIconColours {
  Rgba fill;
  Rgba marks;
};
MessageIconColours message_icon_colours(MessageIcon icon, const ThemePalette& pal);

// The lines `text` takes when wrapped at `width` points: broken at spaces,
// a word too long for a line broken between its characters.
std::vector<std::string> wrap_text(std::string_view text, float width, float size, FontFace face,
                                   const TextMeasurer& measurer);

// A dialog button's size: its label in the semibold face at 13.5, + 32 wide,
// 32 high.
Pt dialog_button_size(std::string_view label, const TextMeasurer& measurer);

// Where the buttons of a row `row` wide go: every Ghost button from the left
// in list order, the others at the right edge in list order, 8 apart.
std::vector<UiRect> message_box_button_rects(const std::vector<DialogButton>& buttons, UiRect row,
                                             const TextMeasurer& measurer);

struct MessageBoxLayout {
  UiRect backdrop;
  UiRect card;
  UiRect icon;
  float text_left = 0.0f;
  float text_top = 0.0f;
  // The title wraps like the message: a long path in it stays on the card.
  std::vector<std::string> title_lines;
  std::vector<std::string> message_lines;
  std::vector<std::string> detail_lines;
  float message_top = 0.0f;
  UiRect detail_box = {};  // empty: no detail
  std::vector<UiRect> buttons;
};
MessageBoxLayout layout_message_box(const MessageBoxSpec& spec, UiRect window, const TextMeasurer& measurer);

// The window darkened behind the card: black at alpha 150.
void paint_message_backdrop(Painter& painter, UiRect window);
// Paints the card; `hovered` is the button under the pointer.
void paint_message_box(Painter& painter, const MessageBoxLayout& layout, const MessageBoxSpec& spec,
                       const ThemePalette& pal, std::optional<size_t> hovered);

// The marks of an icon around `centre`.
void paint_message_icon(Painter& painter, MessageIcon icon, Pt centre, Rgba colour);

// The answer of one frame: a clicked button, else the default on Enter,
// else the cancel button on Escape.
std::optional<size_t> message_box_answer(const MessageBoxSpec& spec, std::optional<size_t> clicked, bool enter,
                                         bool escape);

}  // namespace korvane
