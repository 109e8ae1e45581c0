#pragma once
// The pointer on the lanes and the ruler, once a frame, in this order:
// wheel and zoom gesture, middle-button drag, hover cursors, the context
// menu on a secondary press, then (only with audio) drag editing, clicks,
// double clicks, and clicks and drags in the ruler.
#include "app/app_state.h"
#include "ui/painter.h"
#include "ui/pointer_frame.h"

namespace korvane {

void handle_canvas_pointer(AppState& app, PointerFrame& frame, const TextMeasurer& measurer, const UiRect& lanes,
                           const UiRect& ruler);

// Opens the canvas's context menu at `pos`, replacing any open menu. It has
// no button: its anchor is the rectangle that holds no point. Its entries
// come from the frame's popup menu step, which follows the canvas and
// rebuilds them every frame.
void open_canvas_context_menu(AppState& app, Pt pos);

}  // namespace korvane
