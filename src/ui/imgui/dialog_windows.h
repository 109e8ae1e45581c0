#pragma once
// The open dialog drawn with Dear ImGui: the message boxes as a modal
// backdrop and card, the other dialogs as toolkit windows over the main
// window. The frame's rules (taking the dialog out, Escape, putting it back)
// are app/dialogs/dialog_frame.h's.
#include <functional>
#include <optional>

#include "app/app_state.h"
#include "app/dialogs/message_box_texts.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

struct ImDrawList;

namespace korvane {

// The painter on an ImGui window's draw list; tests hand back a recording
// painter.
using DialogPainter = std::function<Painter&(ImDrawList*)>;

// The message box of one frame: paints it and returns the clicked button's
// index, else the default on Enter, else the cancel button on Escape.
std::optional<size_t> message_box(const MessageBoxSpec& spec, const ThemePalette& pal, float zoom,
                                  const DialogFrame& frame, const DialogPainter& painter_for,
                                  const TextMeasurer& measurer);

// Draws `dialog` and carries out what the user chose (AppState::draw_dialog).
void draw_dialog(AppState& app, Shell& shell, Dialog& dialog, DialogFrame& frame, const DialogPainter& painter_for,
                 const TextMeasurer& measurer);

// The program's AppState::draw_dialog.
std::function<void(AppState&, Shell&, Dialog&, DialogFrame&)> imgui_dialogs();

}  // namespace korvane
