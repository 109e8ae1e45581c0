// The top toolbar row and its left group: the menu buttons, Undo, Redo,
// Record, Record options, Monitor and linked playback.
#include <imgui.h>

#include "app/duties/link_duties.h"
#include "engine/audio_devices.h"
#include "menu/menu_open.h"
#include "toolbar/imgui/toolbar_rows.h"
#include "toolbar/toolbar_actions.h"

namespace korvane {

namespace {

// Gap between items on the top row's cursor; the transport row uses 8 instead.
constexpr float kGap = 6.0f;

// A frameless text button that stays lit while a menu of `kind` is open. A click toggles that
// menu, anchored to the button's rect.
void menu_button(AppState& app, ToolbarUi& ui, const char* label, MenuKind kind) {
  ToolbarButtonLook b;
  b.label = label;
  b.active = menu_open_of_kind(app, kind);
  b.frameless = true;
  const ItemResponse r = toolbar_button(ui, b);
  if (r.clicked) toggle_menu_from_button(app, kind, r.rect);
}

// Record takes a fixed 92x28 slot. The icon column (16 wide) and the label are centred together as
// one block inside it.
void record_button(AppState& app, ToolbarUi& ui) {
  Painter& p = ui.painter;
  const UiRect r = ui.row.place(92.0f, 28.0f);
  const ItemResponse res = interact(ui, "record", r);
  p.fill_rounded_rect(r, 8.0f, record_button_fill(ui.pal, app, res.hovered));
  const std::string_view label = app.recording ? "Stop" : "Record";
  const Rgba white = rgb_hex(0xFFFFFF);
  const float w = p.measurer().measure(label, 13.5f, FontFace::InterSemibold).x;
  const float cx = (r.left + r.right) * 0.5f, cy = (r.top + r.bottom) * 0.5f;
  // x0 is the left edge of the icon-plus-label block. For example, with cx 100 and a 44-wide
  // label, x0 is 70, the label starts at 86 and the icon's centre is at 74.5.
  const float x0 = cx - (w + 16.0f) * 0.5f;
  text_left(p, x0 + 16.0f, cy, label, 13.5f, FontFace::InterSemibold, white);
  const Pt icon{x0 + 4.5f, cy};
  // While recording, the icon is an 8x8 rounded square for Stop; otherwise it is a 4.5-radius dot.
  if (app.recording)
    p.fill_rounded_rect({icon.x - 4.0f, icon.y - 4.0f, icon.x + 4.0f, icon.y + 4.0f}, 2.0f, white);
  else
    p.fill_circle(icon, 4.5f, white);
  item_tooltip(res, "Record (R). Shift-click, or Shift+R, to append to the previous recording for this take only.");
  // Shift is read at click time and picks RecordAppend. The command is only queued here.
  if (res.clicked) app.commands.push_back(ui.mods().shift ? CommandKind::RecordAppend : CommandKind::Record);
}

// The rect is stored on every frame, not only on clicks. toolbar_left_group reads its width before
// this button is placed, so it sees the width stored on the previous frame.
void record_options_button(AppState& app, ToolbarUi& ui) {
  ToolbarButtonLook b;
  b.icon = Icon::RecordOptions;
  b.caret = true;
  b.active = app.record_options_open;
  const ItemResponse r = toolbar_button(ui, b, "record_options");
  // Kept in GUI points, where the Record options panel is placed.
  app.record_options_rect = Rect{r.rect.left, r.rect.top, r.rect.width(), r.rect.height()};
  item_tooltip(r, "Record options");
  if (!r.clicked) return;
  app.record_options_open = !app.record_options_open;
  // Opening or closing the panel refreshes both device lists, so the lists are read per click
  // rather than per frame.
  app.input_device_names = list_input_device_names();
  app.output_device_names = list_output_device_names();
}

void monitor_button(AppState& app, ToolbarUi& ui) {
  ToolbarButtonLook b;
  b.icon = Icon::Monitor;
  // Lit while monitoring is on or paused, which matches what monitor_click treats as active.
  b.active = app.monitoring || app.monitoring_paused;
  const ItemResponse r = toolbar_button(ui, b, "monitor");
  item_tooltip(r, monitor_tooltip(app));
  // A small accent dot in the top-right corner marks keep_monitoring.
  if (app.keep_monitoring) ui.painter.fill_circle({r.rect.right - 6.0f, r.rect.top + 6.0f}, 3.0f, ui.pal.accent);
  if (r.clicked) monitor_click(app, ui.mods().ctrl);
}

void link_button(AppState& app, ToolbarUi& ui) {
  // With no link peers the button is skipped entirely and takes no row space; left_group_width
  // adds its 34 points only when peers exist.
  if (app.link_peers.empty()) return;
  ToolbarButtonLook b;
  b.icon = Icon::Link;
  b.active = app.linked_playback;
  const ItemResponse r = toolbar_button(ui, b, "link");
  item_tooltip(r, app.linked_playback
                      ? "Linked playback is on: the other window plays while you record. Click to turn it off."
                      : "Linked playback: play the other Korvane window while you record here");
  if (r.clicked) linked_playback_click(app);
}

}  // namespace

// The top row's items are 28 high and the transport row's are 34, each with 6 above and below, and
// a 1-point border line between them. With area.top 0, the cursor gets 20, the first line is at
// 40.5, the transport cursor gets 64 and the last line is at 87.5. The +0.5 puts each line on a
// pixel centre.
void top_toolbar_row(AppState& app, ToolbarUi& ui, UiRect area) {
  float y = area.top + 6.0f;
  ui.row = RowCursor(area.left, y + 14.0f, kGap);
  toolbar_left_group(app, ui, area.left);
  y += 28.0f + 6.0f;
  ui.painter.line({area.left, y + 0.5f}, {area.right, y + 0.5f}, 1.0f, ui.pal.border);
  y += 1.0f + 6.0f;
  ui.row = RowCursor(area.left, y + 17.0f, 8.0f);
  transport_toolbar(app, ui, area.left);
  y += 34.0f + 6.0f;
  ui.painter.line({area.left, y + 0.5f}, {area.right, y + 0.5f}, 1.0f, ui.pal.border);
}

void toolbar_left_group(AppState& app, ToolbarUi& ui, float left) {
  ui.row.space(8.0f);
  menu_button(app, ui, "File", MenuKind::MenuBar);
  menu_button(app, ui, "Tools", MenuKind::Tools);
  menu_button(app, ui, "Edit", MenuKind::Edit);

  // A 7-wide slot holding an 18-point vertical divider centred in the 28-high row.
  const UiRect sep = ui.row.place(7.0f, 28.0f);
  const float sx = (sep.left + sep.right) * 0.5f, sy = (sep.top + sep.bottom) * 0.5f;
  ui.painter.line({sx, sy - 9.0f}, {sx, sy + 9.0f}, 1.0f, ui.pal.border);

  ToolbarButtonLook undo;
  undo.icon = Icon::Undo;
  undo.frameless = true;
  const ItemResponse u = toolbar_button(ui, undo, "undo");
  item_tooltip(u, "Undo");
  if (u.clicked) app.commands.push_back(CommandKind::Undo);
  // Redo copies Undo's look so that it is also frameless, and only the icon changes.
  ToolbarButtonLook redo = undo;
  redo.icon = Icon::Redo;
  const ItemResponse r = toolbar_button(ui, redo, "redo");
  item_tooltip(r, "Redo");
  if (r.clicked) app.commands.push_back(CommandKind::Redo);

  // The estimate is taken at Redo's right edge. left_group_width adds fixed widths for everything
  // placed after this point.
  app.toolbar_widths[0] = left_group_width(ui.row.x() - left, !app.link_peers.empty(), app.record_options_rect.w);

  // The extra 10 before Record is matched by the 10 in left_group_width.
  ui.row.space(10.0f);
  record_button(app, ui);
  record_options_button(app, ui);
  monitor_button(app, ui);
  link_button(app, ui);
}

}  // namespace korvane
