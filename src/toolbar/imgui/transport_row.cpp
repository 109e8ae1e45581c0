// The transport row: transport bar, time display, tempo and metre (in
// tempo_items.cpp), metronome, Snap, varispeed, view switch, Takes and
// Auto-scroll.
#include <imgui.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "app/positions.h"
#include "menu/menu_open.h"
#include "toolbar/imgui/toolbar_rows.h"
#include "toolbar/toolbar_actions.h"
#include "toolbar/varispeed_knob.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

// A 142x34 pill holding four 32x28 buttons at a 34-point pitch, starting 4 in: 4 + 3*34 + 32 =
// 138, which leaves 4 at the right.
void transport_bar(AppState& app, ToolbarUi& ui) {
  Painter& p = ui.painter;
  const ThemePalette& pal = ui.pal;
  const UiRect bar = ui.row.place(142.0f, 34.0f);
  p.fill_rounded_rect(bar, 10.0f, pal.surface);
  p.rounded_rect(bar, 10.0f, 1.0f, pal.border);
  const EngineShared& s = app.shared();
  // A click preview also counts as playing, so the button shows Pause during it.
  const bool playing = s.playing || s.click_preview;
  struct Entry {
    Icon icon;
    bool active;
    const char* tooltip;
  };
  const std::array<Entry, 4> entries{{
      {Icon::ToStart, false, "To start"},
      {playing ? Icon::Pause : Icon::Play, playing,
       "Play / pause (Space). Shift-click, or Shift+Space, plays at half speed. Alt+Space plays looped."},
      {Icon::Stop, false, "Stop and return to the start"},
      {Icon::Loop, app.loop_on, "Loop the selection or loop points"},
  }};
  // The outer ID scopes the shared "entry" name, and the per-index ID pushed in the loop makes
  // each of the four buttons distinct.
  ImGui::PushID("transport");
  for (size_t i = 0; i < entries.size(); ++i) {
    const float left = bar.left + 4.0f + 34.0f * static_cast<float>(i);
    const UiRect r{left, bar.top + 3.0f, left + 32.0f, bar.top + 31.0f};
    ImGui::PushID(static_cast<int>(i));
    const ItemResponse res = interact(ui, "entry", r);
    ImGui::PopID();
    std::optional<Rgba> fill;
    Rgba icon = pal.text;
    // Only Loop and Play can be active. Loop gets the soft accent, and Play is drawn inverted,
    // with a text-colour fill and a background-colour icon. Hover only tints buttons that are not
    // active.
    if (i == 3 && entries[i].active) {
      fill = pal.accent_soft, icon = pal.accent;
    } else if (i == 1 && entries[i].active) {
      fill = pal.text, icon = pal.bg;
    } else if (res.hovered) {
      fill = hover_fill(pal);
    }
    if (fill) p.fill_rounded_rect(r, 8.0f, *fill);
    draw_icon(p, entries[i].icon, (r.left + r.right) * 0.5f, bar.top + 17.0f, icon);
    item_tooltip(res, entries[i].tooltip);
    if (!res.clicked) continue;
    switch (i) {
      // To start acts at once through transport_to_start, which may refuse during a punch-in. Play
      // and Stop are only queued as commands.
      case 0: transport_to_start(app); break;
      // Shift at click time turns Play into half-speed play.
      case 1: app.commands.push_back(ui.mods().shift ? CommandKind::PlayHalfSpeed : CommandKind::Play); break;
      case 2: app.commands.push_back(CommandKind::Stop); break;
      // The default case is index 3, Loop, which flips app state directly.
      default: app.loop_on = !app.loop_on; break;
    }
  }
  ImGui::PopID();
}

void time_display(AppState& app, ToolbarUi& ui) {
  Painter& p = ui.painter;
  // The width comes from the widest text of the current format plus 30 points, rounded up, so the
  // box does not change size as the digits change.
  const float w = std::ceil(p.measurer().measure(time_template(app.time_fmt), 16.5f, FontFace::Monospace).x + 30.0f);
  const UiRect box = ui.row.place(w, 34.0f);
  const ItemResponse res = interact(ui, "time_display", box);
  p.fill_rounded_rect(box, 8.0f, ui.pal.surface);
  p.rounded_rect(box, 8.0f, 1.0f, ui.pal.border);
  // The play position is read from the engine's shared state on every frame.
  const std::string text = format_time_position(app, app.shared().position.load());
  text_centred(p, {(box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f}, text, 16.5f, FontFace::Monospace,
               ui.pal.text);
  item_tooltip(res, "Right-click for selection tools");
  // ImGui attaches this popup to the last submitted item and opens it on right-click by default.
  if (ImGui::BeginPopupContextItem("selection_tools")) {
    static constexpr std::array<std::pair<const char*, CommandKind>, 6> kTools{{
        {"Deselect", CommandKind::Deselect},
        {"Select before current selection", CommandKind::SelectBefore},
        {"Select after current selection", CommandKind::SelectAfter},
        {"Select zoomed part", CommandKind::SelectZoomed},
        {"Select previous region", CommandKind::SelectPreviousRegion},
        {"Select next region", CommandKind::SelectNextRegion},
    }};
    for (const auto& [label, kind] : kTools) {
      // Each choice queues its command and closes the popup in the same frame.
      if (with_chrome(ImGui::Button(label))) {
        app.commands.push_back(kind);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndPopup();
  }
}

void metronome_button(AppState& app, ToolbarUi& ui) {
  Painter& p = ui.painter;
  const ThemePalette& pal = ui.pal;
  // When on, the metronome box gets an accent fill and a 70% accent border. When off, it gets a
  // surface fill and border, with a hover tint painted on top.
  const UiRect box = ui.row.place(32.0f, 32.0f);
  const ItemResponse res = interact(ui, "metronome", box);
  Rgba icon = pal.text;
  if (app.metronome) {
    p.fill_rounded_rect(box, 8.0f, pal.accent_soft);
    p.rounded_rect(box, 8.0f, 1.0f, faded(pal.accent, 0.7f));
    icon = pal.accent;
  } else {
    p.fill_rounded_rect(box, 8.0f, pal.surface);
    p.rounded_rect(box, 8.0f, 1.0f, pal.border);
    if (res.hovered) p.fill_rounded_rect(box, 8.0f, hover_fill(pal));
  }
  const Pt c{(box.left + box.right) * 0.5f, (box.top + box.bottom) * 0.5f};
  // The icon is a trapezoid body (14 wide at the base, 7 at the top, 16 tall), a slanted pendulum
  // line and a weight dot.
  const std::array<Pt, 4> body{Pt{c.x - 7, c.y + 8}, Pt{c.x + 7, c.y + 8}, Pt{c.x + 3.5f, c.y - 8},
                               Pt{c.x - 3.5f, c.y - 8}};
  p.closed_polyline(body, 1.6f, icon);
  p.line({c.x - 1, c.y + 4}, {c.x + 4, c.y - 7}, 1.6f, icon);
  p.fill_circle({c.x + 2.2f, c.y - 2.5f}, 2.0f, icon);
  item_tooltip(res, "Metronome: click along while recording and playing back");
  if (res.clicked) app.metronome = !app.metronome;
}

void snap_button(AppState& app, ToolbarUi& ui) {
  // The label follows snap_label, for example "Snap: Grid" or "Snap: Multiple".
  const std::string label = fmt::format("Snap: {}", snap_label(app.snap));
  ToolbarButtonLook b;
  b.label = label;
  b.caret = true;
  b.active = menu_open_of_kind(app, MenuKind::Snap);
  const ItemResponse r = toolbar_button(ui, b, "snap");
  if (r.clicked) toggle_menu_from_button(app, MenuKind::Snap, r.rect);
}

void varispeed_knob(AppState& app, ToolbarUi& ui) {
  const Pt size = knob_box_size(ui.painter.measurer());
  const UiRect box = ui.row.place(size.x, size.y);
  const ItemResponse res = interact(ui, "varispeed", box);
  // `before` is the speed at the start of the frame. The dial is painted with the new value, while
  // the text and the highlight use `before`, so a change reaches the text one frame later.
  const float before = app.varispeed;
  KnobInput in;
  in.dragged = res.dragged;
  in.dy = res.drag_dy;
  in.hovered = res.hovered;
  in.scroll = ui.wheel().y;
  in.double_clicked = res.double_clicked;
  // turn_knob returns nothing when no input moved the knob, so the speed is written only on real
  // input.
  if (const auto factor = turn_knob(before, in)) app.varispeed = *factor;
  paint_varispeed_knob(ui.painter, ui.pal, box, app.varispeed, before,
                       res.hovered || res.dragged || before != 1.0f);
  item_tooltip(res,
               "Varispeed: speeds playback up to 2x or slows it to 0.5x, pitch and tempo with it. Double-click to "
               "reset. Playback only; recording stays at 1x.");
}

void view_switch(AppState& app, ToolbarUi& ui) {
  Painter& p = ui.painter;
  const ThemePalette& pal = ui.pal;
  // 176 wide, with two 85-wide segments starting 3 in: 3 + 85 + 85 = 173, which leaves 3 at the
  // right.
  const UiRect box = ui.row.place(176.0f, 32.0f);
  p.fill_rounded_rect(box, 9.0f, pal.surface);
  p.rounded_rect(box, 9.0f, 1.0f, pal.border);
  static constexpr std::array<const char*, 2> kLabels{"Waveform", "Spectrum"};
  ImGui::PushID("view_toggle");
  for (size_t i = 0; i < kLabels.size(); ++i) {
    const float left = box.left + 3.0f + 85.0f * static_cast<float>(i);
    const UiRect seg{left, box.top + 3.0f, left + 85.0f, box.bottom - 3.0f};
    ImGui::PushID(static_cast<int>(i));
    const ItemResponse res = interact(ui, "segment", seg);
    ImGui::PopID();
    // The click is handled before painting, so the segment chosen this frame is drawn selected in
    // the same frame.
    if (res.clicked) view_switch_click(app, i, ui.mods().shift);
    Rgba label = pal.text_dim;
    // In Dual mode both segments are drawn selected.
    if (view_segment_selected(app.display, i)) {
      p.fill_rounded_rect(seg, 7.0f, hover_fill(pal));
      label = pal.text;
    } else if (res.hovered) {
      p.fill_rounded_rect(seg, 7.0f, pal.control);
    }
    text_centred(p, {(seg.left + seg.right) * 0.5f, (seg.top + seg.bottom) * 0.5f}, kLabels[i], 13.0f,
                 FontFace::Inter, label);
    item_tooltip(res, "Switch the display (S). Shift-click the other view for dual view.");
  }
  ImGui::PopID();
}

}  // namespace

// The order matters. The row width is measured at the varispeed knob's edge, before the view
// switch, Takes and Auto-scroll are placed, and transport_row_width adds fixed widths for those
// three.
void transport_toolbar(AppState& app, ToolbarUi& ui, float left) {
  ui.row.space(8.0f);
  transport_bar(app, ui);
  time_display(app, ui);
  tempo_box(app, ui);
  time_signature_box(app, ui);
  metronome_button(app, ui);
  snap_button(app, ui);
  varispeed_knob(app, ui);

  const TextMeasurer& m = ui.painter.measurer();
  app.toolbar_widths[1] = transport_row_width(ui.row.last_edge() - left,
                                              m.measure("Auto-scroll", 13.5f, FontFace::Inter).x,
                                              m.measure("Takes", 13.5f, FontFace::Inter).x);
  // This 10-point gap is counted in transport_row_width.
  ui.row.space(10.0f);
  view_switch(app, ui);
  ToolbarButtonLook takes;
  takes.icon = Icon::Takes;
  takes.label = "Takes";
  takes.active = app.show_takes;
  const ItemResponse t = toolbar_button(ui, takes);
  item_tooltip(t, "Show or hide the list of takes");
  if (t.clicked) app.show_takes = !app.show_takes;
  ToolbarButtonLook scroll;
  scroll.label = "Auto-scroll";
  scroll.active = app.auto_scroll;
  // Auto-scroll has no tooltip, and only its click is used.
  if (toolbar_button(ui, scroll).clicked) app.auto_scroll = !app.auto_scroll;
}

}  // namespace korvane
