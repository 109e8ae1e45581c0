// The second toolbar row: the status row with the sample's facts, the
// selection, the markers-and-regions toggle, the zoom slider, the colon
// command line and the status text.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>

#include "platform/fonts.h"
#include "toolbar/colon_command.h"
#include "toolbar/imgui/toolbar_rows.h"
#include "toolbar/status_row.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

using namespace std::chrono_literals;

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); }

// Placed first in the leftwards row, so it sits rightmost; a click flips show_regions.
void regions_toggle(AppState& app, ToolbarUi& ui) {
  const UiRect r = ui.row.place(22.0f, 22.0f);
  const ItemResponse res = interact(ui, "regions_toggle", r);
  paint_regions_toggle(ui.painter, ui.pal, r, app.show_regions, res.hovered);
  item_tooltip(res, app.show_regions ? "Hide markers and regions" : "Show markers and regions");
  if (res.clicked) app.show_regions = !app.show_regions;
}

// Maps the pointer's x across the track to a fraction in [0, 1]. With left 10 and right 110, a
// pointer at x 60 gives 0.5.
void zoom_slider(AppState& app, ToolbarUi& ui) {
  const UiRect r = ui.row.place(110.0f, 20.0f);
  const bool reacts = zoom_slider_reacts(*app.doc);
  ItemResponse res;
  // When the slider does not react, no item is made and res keeps its defaults: no hover, no drag
  // and no tooltip.
  if (reacts) res = interact(ui, "zoom_slider", r);
  const ImGuiIO& io = ImGui::GetIO();
  if ((res.active || res.clicked) && ImGui::IsMousePosValid()) {
    // MousePos is in desktop points; dividing by zoom brings it into the GUI points of the rect.
    const float x = io.MousePos.x / ui.zoom;
    const float left = zoom_track_left(r), right = zoom_track_right(r);
    // Clamped, so a drag past either end pins the fraction at 0 or 1.
    zoom_slider_set(app, std::clamp((x - left) / (right - left), 0.0f, 1.0f));
  }
  paint_zoom_slider(ui.painter, ui.pal, r, zoom_slider_fraction(app), reacts, res.hovered || res.active);
  if (reacts) item_tooltip(res, "Zoom: drag right to zoom in, left to see the whole sample");
  // The label is placed after the slider, which in the leftwards row puts it to the slider's left.
  const float w = ui.painter.measurer().measure("Zoom", 12.0f, FontFace::Inter).x;
  const UiRect label = ui.row.place(w, 20.0f);
  text_left(ui.painter, label.left, ui.row.cy(), "Zoom", 12.0f, FontFace::Inter, ui.pal.text_dim);
}

// Draws the colon line's text field, keeps the pending focus request and gathers the frame's keys
// into a ColonLineFrame for colon_line_frame.
void colon_line(AppState& app, ToolbarUi& ui) {
  const float z = ui.zoom;
  ImFont* font = font_at(FontFace::Inter, 13.0f);
  if (font) ImGui::PushFont(font);
  // Read after the font push so the field's height fits the 13 point font, then turned into GUI
  // points.
  const float height = ImGui::GetFrameHeight() / z;
  const UiRect field = ui.row.place(90.0f, height);
  // GUI points times zoom give ImGui's desktop points.
  ImGui::SetCursorScreenPos(ImVec2(field.left * z, field.top * z));
  ImGui::SetNextItemWidth(field.width() * z);
  // The request stays pending until the field holds the focus: keys typed
  // meanwhile never reach the shortcuts.
  if (app.command_line_focus) ImGui::SetKeyboardFocusHere();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(to_imgui_colour(ui.pal.text)));
  text_field("##command_line", &app.command_line_text, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopStyleColor();
  ColonLineFrame f;
  f.focused = ImGui::IsItemActive();
  // Cleared once the field is active, so SetKeyboardFocusHere stops being repeated.
  if (f.focused) app.command_line_focus = false;
  // The focus arrives in a later frame; draw it without waiting for input.
  if (app.command_line_focus) ui.shell.request_repaint();
  f.lost_focus = ImGui::IsItemDeactivated();
  // The field lets go of the focus on the key press it acts on.
  f.escape = key_pressed(ImGuiKey_Escape);
  // Escape deactivates the field in the same frame, so IsItemActive is already false. Counting
  // that frame as focused lets the Escape branch of colon_line_frame close the line.
  f.focused = f.focused || (f.lost_focus && f.escape);
  f.backspace = key_pressed(ImGuiKey_Backspace);
  f.enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  if (font) ImGui::PopFont();

  // The colon is placed after the field in the leftwards row, so it lands just left of the field.
  const float colon_w = ui.painter.measurer().measure(":", 13.0f, FontFace::Monospace).x;
  // -6 undoes the row's 6 point gap.
  ui.row.space(-6.0f);  // no gap between ":" and the field
  const UiRect colon = ui.row.place(colon_w, height);
  text_left(ui.painter, colon.left, ui.row.cy(), ":", 13.0f, FontFace::Monospace, rgb_hex(0xFFFFFF));
  // Restores the gap before the status text placed next.
  ui.row.space(6.0f);
  // Called after the field has been drawn, so the command can run and the line can close in the
  // same frame.
  colon_line_frame(app, f);
}

}  // namespace

// Draws a 1 point border half a point below the top edge, then lays out the status row under it
// with 4 points of padding above and below.
void second_toolbar_row(AppState& app, Shell& shell, ToolbarUi& ui, UiRect area) {
  ui.painter.line({area.left, area.top + 0.5f}, {area.right, area.top + 0.5f}, 1.0f, ui.pal.border);
  status_toolbar_row(app, shell, ui, {area.left, area.top + 1.0f + 4.0f, area.right, area.bottom - 4.0f});
}

void status_toolbar_row(AppState& app, Shell& shell, ToolbarUi& ui, UiRect area) {
  Painter& p = ui.painter;
  const ThemePalette& pal = ui.pal;
  const float cy = (area.top + area.bottom) * 0.5f;

  // Left-side texts run left to right: text_left returns the drawn width, and 10 points of spacing
  // follow each text.
  float x = area.left + 14.0f;
  x += text_left(p, x, cy, sample_facts_text(*app.doc), 12.5f, FontFace::Inter, pal.text_dim) + 10.0f;
  x += text_left(p, x, cy, window_size_text(app), 12.0f, FontFace::Inter, pal.text_dim) + 10.0f;
  if (const auto sel = selection_text(app)) x += text_left(p, x, cy, *sel, 13.0f, FontFace::Inter, pal.accent) + 10.0f;
  // The recording text is last on the left, so x is not advanced past it.
  if (const auto rec = recording_text(app)) text_left(p, x, cy, *rec, 13.0f, FontFace::Inter, pal.danger);

  // From here, items are placed right to left from the right edge: the regions toggle, the zoom
  // slider and its label, then the colon line when open.
  ui.row = RowCursor(area.right, cy, 6.0f, true);
  ui.row.space(14.0f);
  regions_toggle(app, ui);
  ui.row.space(4.0f);
  zoom_slider(app, ui);
  ui.row.space(6.0f);
  if (app.command_line_open) colon_line(app, ui);

  // Takes the row's next place leftwards, left of the command line when that is open.
  if (!app.status_text.empty() && status_text_shown(app, app.clock->now())) {
    const float w = p.measurer().measure(app.status_text, 13.0f, FontFace::Inter).x;
    const UiRect r = ui.row.place(w, 13.0f);
    text_left(p, r.left, cy, app.status_text, 13.0f, FontFace::Inter, pal.text);
    // Keeps a frame coming each second while the text shows, so it disappears once
    // status_text_shown turns false, even with no input.
    shell.request_repaint_after(1000ms);
  }
}

}  // namespace korvane
