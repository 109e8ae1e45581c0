/*
 * Turns one frame of pointer input on the lanes and ruler into changes to the app state's view,
 * selection, selected item, play position, menus and dialogs. handle_canvas_pointer runs the steps
 * in a fixed order. View steps and hover cursors always run. During a punch-in it stops there.
 * Otherwise the context menu comes next, and only with audio does it go on to drag editing, clicks
 * and the ruler. A double click first goes through the single-click path, then the double-click
 * path at the same release point. Every view change ends in clamp_view.
 */
#include "ui/canvas_pointer.h"

#include <algorithm>
#include <cmath>

#include "app/commands/capture_rule.h"
#include "app/positions.h"
#include "doc/marker_list.h"
#include "ui/canvas_drag.h"
#include "ui/main_canvas.h"

namespace korvane {

namespace {

// Audio here means at least one channel, with the first channel holding samples.
bool has_audio(const AppState& app) { return !app.doc->channels.empty() && !app.doc->channels[0].empty(); }

// The pointer's share of the lanes' width, 0 to 1.
double width_fraction(const UiRect& lanes, float x) {
  // A pointer at lanes.left gives 0 and one at the right edge gives 1; pointers beyond either edge
  // are clamped to those ends.
  return std::clamp(static_cast<double>(x - lanes.left) / static_cast<double>(lanes.width()), 0.0, 1.0);
}

// A new view length with the sample at fraction f of the width kept in place.
void zoom_about(AppState& app, double new_len, double f) {
  // Example: view_start 1000, view_len 800, f 0.25 puts sample 1200 under the pointer; with
  // new_len 400 the start becomes 1100, so 1200 is still a quarter of the way across.
  app.view_start = app.view_start + app.view_len * f - new_len * f;
  app.view_len = new_len;
  clamp_view(app);
}

void scroll_by_points(AppState& app, const UiRect& lanes, double points) {
  // Moves the view by half the sample span that `points` covers on screen, earlier for positive
  // points. For example, 100 points on a 1000-point-wide lane shift it by 5 % of view_len.
  app.view_start += -0.5 * points * app.view_len / static_cast<double>(lanes.width());
  clamp_view(app);
}

void wheel_and_zoom(AppState& app, const PointerFrame& frame, const UiRect& lanes, const UiRect& ruler) {
  const std::optional<Pt> at = frame.hover_pos();
  // The pointer may be over the ruler as well as the lanes, but f is always measured against the
  // lanes' width.
  if (!at || !(contains(lanes, *at) || contains(ruler, *at))) return;
  const double f = width_fraction(lanes, at->x);
  // frame.zoom is a factor, so 2 halves view_len (zooms in); values within 0.0001 of 1 are taken
  // as no zoom.
  if (std::fabs(frame.zoom - 1.0f) > 0.0001f) zoom_about(app, app.view_len / frame.zoom, f);
  // Without shift, a horizontal dx of 100 points multiplies view_len by exp(-0.4), about 0.67, and
  // dy scrolls.
  const double dx = frame.scroll.x, dy = frame.scroll.y;
  if (frame.mods.shift) {
    // With shift, the axis that moved more scrolls and nothing zooms.
    const double d = std::fabs(dy) > std::fabs(dx) ? dy : dx;
    if (d != 0) scroll_by_points(app, lanes, d);
    return;
  }
  // A horizontal scroll zooms; the vertical wheel scrolls sideways.
  if (dx != 0) zoom_about(app, app.view_len * std::exp(-0.004 * dx), f);
  if (dy != 0) scroll_by_points(app, lanes, dy);
}

void middle_drag(AppState& app, const PointerFrame& frame, const AreaResponse& canvas, const UiRect& lanes) {
  if (!canvas.dragged(PointerButton::Middle)) return;
  const Pt d = canvas.button(PointerButton::Middle).drag_delta;
  // Dragging right moves the view earlier by the same share of view_len, so the content follows
  // the pointer.
  app.view_start -= d.x * app.view_len / static_cast<double>(lanes.width());
  // Dragging down zooms out.
  if (frame.pos) zoom_about(app, app.view_len * std::exp(0.01 * d.y), width_fraction(lanes, frame.pos->x));
  // zoom_about already clamps; this clamp covers a frame without a pointer position, where only
  // the pan happened.
  clamp_view(app);
}

// The span of the slice that `index` stands for, when it has one.
std::optional<SampleRange> slice_span(const AppState& app, uint64_t index) {
  // Asks the marks index for the current document which slice `index` stands for, and keeps only
  // its start and end.
  if (auto s = app.marks_index.of(app.doc).slice_of(*app.doc, index)) return SampleRange{s->start, s->end};
  return std::nullopt;
}

void context_menu(AppState& app, const PointerFrame& frame, const AreaResponse& canvas, const UiRect& lanes) {
  if (!canvas.pressed(PointerButton::Secondary) || !canvas.hovered || !frame.pos) return;
  // Cleared first, so a press away from every marker edge leaves no context item.
  app.context_item.reset();
  if (has_audio(app) && app.show_regions && !app.doc->markers.empty()) {
    if (auto edge = nearest_marker_edge(app, lanes, frame.pos->x)) {
      // The nearest edge's marker becomes both the context item and the selected item; its slice,
      // when it has one, also becomes the selection.
      app.context_item = app.selected_item = edge->index;
      if (auto span = slice_span(app, edge->index)) app.selection = span;
    }
  }
  app.record_options_open = false;
  open_canvas_context_menu(app, *frame.pos);
}

void open_marker_dialog(AppState& app, uint64_t index) {
  // During capture the edit is refused and neither the text nor the dialog changes.
  if (refuse_edit_while_capturing(app)) return;
  app.edit_text = app.doc->markers[index].name;
  app.dialog = Dialog{Dialog::EditMarker{index}};
}

void primary_click(AppState& app, const PointerFrame& frame, const TextMeasurer& measurer, const UiRect& lanes,
                   Pt at) {
  const bool ctrl = frame.mods.ctrl;
  const uint64_t p = resolved_position(app, lanes, at.x, ctrl);
  // Label strip hits come first and end the click; with ctrl, a region's label also opens its name
  // dialog.
  if (auto label = hit_test_label_strip(app, measurer, at.x, at.y, lanes)) {
    app.selected_item = *label;
    if (ctrl && app.doc->markers[*label].is_region()) open_marker_dialog(app, *label);
    return;
  }
  // In the top 18 points of the lanes, a nearby marker edge selects its marker, and with ctrl also
  // its slice.
  if (app.show_regions && at.y <= lanes.top + 18.0f) {
    if (auto edge = nearest_marker_edge(app, lanes, at.x)) {
      app.selected_item = edge->index;
      if (ctrl) {
        if (auto span = slice_span(app, edge->index)) app.selection = span;
      }
      return;
    }
  }
  // Ctrl anywhere else moves only the play position and keeps the selection.
  if (ctrl) {
    move_play_position(app, static_cast<double>(p));
    return;
  }
  // A non-empty selection has its nearer edge moved to the click. With 100..300: p 50 sets start
  // 50; p 180 (80 < 120) sets start 180; p 200, a tie, sets end 200. The play position stays where
  // it is.
  if (app.selection && app.selection->start < app.selection->end) {
    SampleRange& sel = *app.selection;
    if (p < sel.start)
      sel.start = p;
    else if (p > sel.end)
      sel.end = p;
    else if (p - sel.start < sel.end - p)
      sel.start = p;
    else
      sel.end = p;
    return;
  }
  move_play_position(app, static_cast<double>(p));
  app.selection.reset();
}

void double_click(AppState& app, const PointerFrame& frame, const TextMeasurer& measurer, const UiRect& lanes,
                  Pt at) {
  // Targets are tried in order: a marker's flag, then the label strip, then a marker edge in the
  // top 18 points.
  std::optional<uint64_t> target;
  const auto& markers = app.doc->markers;
  if (app.show_regions && at.y >= lanes.top - 1.5f && at.y <= lanes.top + 13.5f) {
    // The 15-point square around each entry's flag.
    for (uint64_t i = 0; i < markers.size() && !target; ++i)
      if (std::fabs(at.x - sample_x(lanes, app.view_start, app.view_len, static_cast<double>(markers[i].pos))) <= 7.5f)
        target = i;
  }
  if (!target) target = hit_test_label_strip(app, measurer, at.x, at.y, lanes);
  if (!target && app.show_regions && at.y <= lanes.top + 18.0f) {
    if (auto edge = nearest_marker_edge(app, lanes, at.x)) target = edge->index;
  }
  if (target) {
    app.selected_item = *target;
    const Marker& m = markers[*target];
    // A region selects its slice; any other marker opens the name dialog.
    if (m.is_region()) {
      if (auto span = slice_span(app, *target)) app.selection = span;
    } else {
      open_marker_dialog(app, *target);
    }
    return;
  }
  // With no target, selection and item are cleared. Play only moves when a real range was dropped,
  // since otherwise primary_click has already moved it.
  const bool had_range = app.selection && app.selection->start < app.selection->end;
  app.selection.reset();
  app.selected_item.reset();
  if (had_range) move_play_position(app, static_cast<double>(resolved_position(app, lanes, at.x, frame.mods.ctrl)));
}

void ruler_step(AppState& app, const PointerFrame& frame, const AreaResponse& ruler_response, const UiRect& lanes,
                const UiRect& ruler) {
  const ButtonFrame& primary = ruler_response.button(PointerButton::Primary);
  const bool clicked = ruler_response.clicked();
  // A click uses its release point, anything else the current pointer position.
  const std::optional<Pt> at = clicked ? primary.released_at : frame.pos;
  if (!at) return;
  // A double click in the ruler's bottom 9 points selects the first loop whose on-screen span
  // holds x and makes it the current loop.
  if (ruler_response.double_clicked() && at->y >= ruler.bottom - 9.0f) {
    const auto& loops = app.doc->loops;
    for (uint64_t i = 0; i < loops.size(); ++i) {
      const float x0 = sample_x(lanes, app.view_start, app.view_len, static_cast<double>(loops[i].start));
      const float x1 = sample_x(lanes, app.view_start, app.view_len, static_cast<double>(loops[i].end));
      if (x0 <= at->x && at->x <= x1) {
        app.selection = SampleRange{loops[i].start, loops[i].end};
        app.current_loop = i;
        break;
      }
    }
  }
  // Only a click or a drag moves the play position.
  if (!clicked && !ruler_response.dragged()) return;
  // Markers keep their edges clickable in the ruler.
  if (app.show_regions && nearest_marker_edge(app, lanes, at->x)) return;
  // The play position follows the pointer exactly, neither rounded nor snapped.
  const double length = static_cast<double>(app.doc->length());
  // Clamped to 0 through the document length.
  move_play_position(app, std::clamp(raw_sample_position(app, lanes, at->x), 0.0, length));
}

}  // namespace

void open_canvas_context_menu(AppState& app, Pt pos) {
  app.menu_anchor = UiRect::nothing();
  app.open_menu = OpenMenu{{}, {}, {}, pos, MenuKind::Context};
}

void handle_canvas_pointer(AppState& app, PointerFrame& frame, const TextMeasurer& measurer, const UiRect& lanes,
                           const UiRect& ruler) {
  // Both responses are read once, before any step, so every step sees the same frame.
  const AreaResponse canvas = frame.area(PointerArea::Lanes, lanes);
  const AreaResponse ruler_response = frame.area(PointerArea::Ruler, ruler);
  wheel_and_zoom(app, frame, lanes, ruler);
  middle_drag(app, frame, canvas, lanes);
  canvas_drag_cursor(app, frame, canvas, measurer, lanes);
  // A punch-in splices over its selection from its play position: clicks
  // may move the view, never either of those.
  if (app.punch_in) return;
  // The context menu also opens without audio; the audio check below gates only editing and
  // clicks.
  context_menu(app, frame, canvas, lanes);
  if (!has_audio(app)) return;
  canvas_drag_step(app, frame, canvas, lanes);
  const ButtonFrame& primary = canvas.button(PointerButton::Primary);
  // A click is handled only when the frame recorded where the button was released.
  if (canvas.clicked() && primary.released_at) {
    primary_click(app, frame, measurer, lanes, *primary.released_at);
    if (canvas.double_clicked()) double_click(app, frame, measurer, lanes, *primary.released_at);
  }
  ruler_step(app, frame, ruler_response, lanes, ruler);
}

}  // namespace korvane
