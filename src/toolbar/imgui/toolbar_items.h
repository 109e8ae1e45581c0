#pragma once
// The toolbar rows' items on Dear ImGui: each is an invisible ImGui item
// over a rectangle in GUI points (hover, clicks, drags, the wheel,
// tooltips), painted through the Painter. Rows place their items left to right or
// right to left with a fixed gap, vertically centred on the row.
#include <array>
#include <optional>
#include <string_view>

#include "platform/shell.h"
#include "ui/imgui/imgui_widgets.h"
#include "ui/shared_widgets.h"
#include "ui/toolbar_button.h"
#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// What the pointer did to an item this frame.
struct ItemResponse {
  UiRect rect;
  bool clicked = false;  // a primary release over it that completes a click, not a drag
  bool hovered = false;
  bool active = false;     // held down
  bool pressed = false;  // the primary button went down on it this frame (a drag may follow)
  bool dragged = false;    // held and moved past the drag threshold
  float drag_dy = 0.0f;    // this frame's vertical movement while dragged, GUI points
  bool double_clicked = false;
};

// Where the next item of a row goes.
class RowCursor {
 public:
  // A row centred on `cy`, filled from `x` towards the right, or towards
  // the left when `leftwards`.
  RowCursor(float x, float cy, float gap, bool leftwards = false) : x_(x), cy_(cy), gap_(gap), leftwards_(leftwards) {}
  UiRect place(float w, float h);
  void space(float s) { x_ += leftwards_ ? -s : s; }
  // Where the next item would start: the last item's far edge plus the gap.
  float x() const { return x_; }
  float cy() const { return cy_; }
  // The far edge of the last item placed.
  float last_edge() const { return last_; }

 private:
  float x_, cy_, gap_;
  bool leftwards_;
  float last_ = 0.0f;
};

// The context every item is drawn in: the painter, the palette, the zoom
// between GUI points and ImGui's desktop points, and the current row.
struct ToolbarUi {
  Painter& painter;
  const ThemePalette& pal;
  Shell& shell;
  float zoom = 1.0f;
  RowCursor row{0, 0, 0};
  // The modifiers held in this frame.
  Modifiers mods() const;
  // This frame's wheel in GUI points, vertical and horizontal.
  Pt wheel() const;
};

// An interactive area over `r` under ImGui id `id` (within the ids pushed).
ItemResponse interact(ToolbarUi& ui, const char* id, UiRect r);
// The tooltip of the item last made, while it is hovered.
void item_tooltip(const ItemResponse& r, std::string_view text);

// A toolbar button placed by the row; its id is its label unless one is given.
ItemResponse toolbar_button(ToolbarUi& ui, const ToolbarButtonLook& b, const char* id = nullptr);

}  // namespace korvane
