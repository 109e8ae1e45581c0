#include "ui/canvas_drag.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <span>
#include <vector>

#include "app/buffer_pool.h"
#include "app/commands/failure_boundary.h"
#include "app/commands/edit_frame.h"
#include "app/positions.h"
#include "app/commands/undo_redo.h"
#include "app/window_tempo.h"
#include "doc/marker_list.h"
#include "doc/numeric.h"
#include "ui/main_canvas.h"

namespace korvane {

namespace {

// Points from the lanes' edge within which a drag scrolls the view.
constexpr float kEdgeScrollPoints = 8.0f;
// Points within which a press takes a selection edge.
constexpr float kSelectionEdgePoints = 6.0f;

float x_of(const AppState& app, const UiRect& lanes, uint64_t s) {
  return sample_x(lanes, app.view_start, app.view_len, static_cast<double>(s));
}

// A drag step's change of the entries at `moved` (at most two: a boundary
// moves two), or of a loop or the downbeat: the document made unique under
// a fresh revision, what the step changes in place kept for a failure of
// the frame; done() then brings the window's marks index along for the
// entries the step moved, so that a step costs what it moves, not every
// mark again.
class DragStep {
 public:
  DragStep(AppState& app, std::initializer_list<uint64_t> moved = {})
      : app_(app),
        before_(app.doc.get()),
        generation_(app.doc->marks_generation),
        revision_(app.doc->revision),
        count_(std::min(moved.size(), moved_.size())),
        doc_(revise(app, std::span<const uint64_t>(moved.begin(), count_))) {
    std::copy_n(moved.begin(), count_, moved_.begin());
  }
  SampleDoc& doc() { return doc_; }
  void done() {
    const std::span<const uint64_t> moved(moved_.data(), count_);
    app_.marks_index.moved(before_, generation_, app_.doc, moved);
    app_.marks_step = MarksStep{revision_, app_.doc->revision, moved_, count_};
  }

 private:
  static SampleDoc& revise(AppState& app, std::span<const uint64_t> moved) {
    // A drag moves marks only: the copy shares the audio.
    SampleDoc& doc = make_doc_unique(app.doc);
    keep_marks_until_done(app, moved);
    stamp_marks_change(doc);
    return doc;
  }
  AppState& app_;
  const SampleDoc* before_;
  uint64_t generation_;
  uint64_t revision_;
  std::array<uint64_t, 2> moved_{};
  size_t count_;
  SampleDoc& doc_;
};

// The entries of the window document that may lie at samples lo to hi:
// those there, the regions running into it and those before it for which
// `text_may_reach(pos, bytes)` holds (MarksIndex::near_view), ascending.
// Every entry when the bounds are no numbers.
std::vector<uint32_t> marks_near(const AppState& app, double lo, double hi,
                                 const std::function<bool(uint64_t, uint32_t)>& text_may_reach) {
  std::vector<uint32_t> out;
  if (std::isfinite(lo) && std::isfinite(hi) && lo <= hi) {
    app.marks_index.of(app.doc).near_view(lo, hi, text_may_reach, out);
    return out;
  }
  out.resize(app.doc->markers.size());
  std::iota(out.begin(), out.end(), uint32_t{0});
  return out;
}

bool no_text(uint64_t, uint32_t) { return false; }

// The same for the points x0 to x1 across the lanes.
std::vector<uint32_t> marks_near_points(const AppState& app, const UiRect& lanes, float x0, float x1,
                                        const std::function<bool(uint64_t, uint32_t)>& text_may_reach) {
  return marks_near(app, raw_sample_position(app, lanes, x0), raw_sample_position(app, lanes, x1), text_may_reach);
}

// The nearest of the candidates within 7 points; on equal distances the
// first offered stays.
struct Nearest {
  std::optional<EdgeHit> hit;
  float distance = kEdgeHitPoints;
  void offer(float d, uint64_t index, uint8_t edge) {
    if (d < distance) {
      distance = d;
      hit = EdgeHit{index, edge};
    }
  }
};

// A region's end within 7 points at which another entry starts: the region
// and that entry (the first in list order). Only a plain marker or a region
// reaching past the end shares it; a region of no length there does not.
struct Boundary {
  uint64_t region = 0;
  uint64_t next = 0;
};
std::optional<Boundary> shared_boundary(const AppState& app, const UiRect& lanes, float x) {
  const auto& markers = app.doc->markers;
  std::optional<Boundary> best;
  float best_distance = kEdgeHitPoints;
  for (uint64_t r = 0; r < markers.size(); ++r) {
    if (!markers[r].is_region()) continue;
    const uint64_t end = *markers[r].end;
    const float d = std::fabs(x_of(app, lanes, end) - x);
    if (!(d < best_distance)) continue;
    for (uint64_t e = 0; e < markers.size(); ++e) {
      if (e != r && markers[e].pos == end && (!markers[e].end || *markers[e].end > end)) {
        best = Boundary{r, e};
        best_distance = d;
        break;
      }
    }
  }
  return best;
}

// Press: picks what the drag moves; the first rule that applies wins.
void press(AppState& app, const PointerFrame& frame, const UiRect& lanes, float px) {
  const Modifiers& m = frame.mods;
  const bool unfrozen = !app.doc->frozen;
  app.drag_anchor = resolved_position(app, lanes, px, m.ctrl);
  if (m.ctrl && m.shift && m.alt) {
    app.drag_kind = CanvasDrag::DragTempo;
    return;
  }
  if (m.ctrl && m.shift) {
    begin_undoable_edit(app, "Set downbeat");
    app.drag_kind = CanvasDrag::SetDownbeat;
    return;
  }
  if (app.show_regions && m.alt && m.shift && unfrozen) {
    if (auto b = shared_boundary(app, lanes, px)) {
      begin_undoable_edit(app, "Move region boundary");
      app.drag_item = b->region;
      app.drag_grab = {b->next, 0};
      app.selected_item = b->next;
      app.drag_kind = CanvasDrag::MoveRegionBoundary;
      return;
    }
  }
  if (m.shift && !m.alt && unfrozen) {
    if (auto r = find_region_at(app, raw_sample_position(app, lanes, px))) {
      begin_undoable_edit(app, "Move region");
      app.drag_item = r->index;
      app.drag_grab = {r->offset, r->len};
      app.selected_item = r->index;
      app.drag_kind = CanvasDrag::MoveRegion;
      return;
    }
  }
  if (m.alt && unfrozen) {
    if (auto loop = nearest_loop_point(app, lanes, px)) {
      begin_undoable_edit(app, "Move loop point");
      app.drag_item = app.current_loop = loop->index;
      app.drag_edge = loop->edge;
      app.drag_kind = CanvasDrag::MoveLoopPoint;
      return;
    }
    if (app.show_regions) {
      if (auto edge = nearest_marker_edge(app, lanes, px)) {
        begin_undoable_edit(app, "Move marker");
        app.drag_item = edge->index;
        app.drag_edge = edge->edge;
        app.selected_item = edge->index;
        app.drag_kind = CanvasDrag::MoveMarker;
        return;
      }
    }
  }
  if (app.selection && app.selection->start < app.selection->end) {
    const float d_start = std::fabs(px - x_of(app, lanes, app.selection->start));
    const float d_end = std::fabs(px - x_of(app, lanes, app.selection->end));
    if (d_start < kSelectionEdgePoints) {
      app.drag_kind = CanvasDrag::SelectStart;
    } else if (d_end < kSelectionEdgePoints) {
      app.drag_kind = CanvasDrag::SelectEnd;
    } else {
      app.selected_item.reset();
      // A plain drag away from the selection moves its nearer edge.
      if (m.ctrl)
        app.drag_kind = CanvasDrag::Select;
      else
        app.drag_kind = d_end < d_start ? CanvasDrag::SelectEnd : CanvasDrag::SelectStart;
    }
    return;
  }
  app.selected_item.reset();
  app.drag_kind = CanvasDrag::Select;
}

void follow(AppState& app, PointerFrame& frame, const UiRect& lanes, float x, bool held) {
  const uint64_t length = app.doc->length();
  const bool ctrl = frame.mods.ctrl;
  const double s = raw_sample_position(app, lanes, x);
  const uint64_t p = resolved_position(app, lanes, x, ctrl);

  // Held near an edge, the view keeps moving: ask for the next frame even
  // when no input comes.
  if (held && (x < lanes.left + kEdgeScrollPoints || x > lanes.right - kEdgeScrollPoints)) {
    app.view_start += (x < lanes.left + kEdgeScrollPoints ? -0.02 : 0.02) * app.view_len;
    clamp_view(app);
    frame.repaint = true;
  }

  const uint64_t item = app.drag_item;
  switch (app.drag_kind) {
    case CanvasDrag::Select:
      app.selection = SampleRange{std::min(app.drag_anchor, p), std::max(app.drag_anchor, p)};
      break;
    case CanvasDrag::SelectStart:
      if (!app.selection) break;
      if (p > app.selection->end) {
        app.selection = SampleRange{app.selection->end, p};
        app.drag_kind = CanvasDrag::SelectEnd;
      } else {
        app.selection->start = p;
      }
      break;
    case CanvasDrag::SelectEnd:
      if (!app.selection) break;
      if (p < app.selection->start) {
        app.selection = SampleRange{p, app.selection->start};
        app.drag_kind = CanvasDrag::SelectStart;
      } else {
        app.selection->end = p;
      }
      break;
    case CanvasDrag::MoveMarker: {
      if (item >= app.doc->markers.size()) break;
      DragStep step(app, {item});
      Marker& m = step.doc().markers[item];
      if (app.drag_edge == 0)
        m.pos = p;
      else
        m.end = p;
      step.done();
      break;
    }
    case CanvasDrag::MoveRegionBoundary: {
      const uint64_t next = app.drag_grab[0];
      if (item >= app.doc->markers.size() || next >= app.doc->markers.size()) break;
      const uint64_t lower = app.doc->markers[item].pos + 1;
      uint64_t upper = length;
      if (auto sl = app.marks_index.of(app.doc).slice_of(*app.doc, next)) upper = sl->end;
      const uint64_t b = std::min(std::max(upper > 0 ? upper - 1 : 0, lower), std::max(p, lower));
      DragStep step(app, {item, next});
      step.doc().markers[item].end = b;
      step.doc().markers[next].pos = b;
      step.done();
      break;
    }
    case CanvasDrag::MoveRegion: {
      if (item >= app.doc->markers.size()) break;
      const auto [offset, len] = app.drag_grab;
      const double from = std::max(std::clamp(s, 0.0, static_cast<double>(length)) - static_cast<double>(offset), 0.0);
      const uint64_t start =
          std::min(pointer_sample_position(app, from, lanes.width(), ctrl), len > length ? 0 : length - len);
      DragStep step(app, {item});
      Marker& m = step.doc().markers[item];
      m.pos = start;
      m.end = start + len;
      step.done();
      app.selection = SampleRange{start, start + len};
      break;
    }
    case CanvasDrag::MoveLoopPoint: {
      if (item >= app.doc->loops.size()) break;
      DragStep step(app);
      LoopSpan& loop = step.doc().loops[item];
      if (app.drag_edge == 1)
        loop.end = std::max(p, loop.start + 1);
      else
        loop.start = loop.end == 0 ? 0 : std::min(p, loop.end - 1);
      step.done();
      break;
    }
    case CanvasDrag::SetDownbeat: {
      DragStep step(app);
      step.doc().downbeat = p;
      step.done();
      break;
    }
    case CanvasDrag::DragTempo: {
      const SampleDoc& doc = *app.doc;
      const double downbeat = doc.downbeat ? static_cast<double>(*doc.downbeat) : 0.0;
      const double d = std::max(std::fabs(std::clamp(s, 0.0, static_cast<double>(length)) - downbeat), 1.0);
      app.bpm = tempo_rule(static_cast<float>(static_cast<double>(doc.rate) * 60.0 / d));
      break;
    }
    case CanvasDrag::None: break;
  }
}

void release(AppState& app) {
  const CanvasDrag kind = app.drag_kind;
  app.drag_kind = CanvasDrag::None;
  if (kind == CanvasDrag::MoveLoopPoint) {
    // A loop gone while the pointer was held (the list shrank) is not found:
    // the queued switch is dropped all the same.
    app.current_loop = 0;
    if (app.drag_item < app.doc->loops.size()) {
      std::vector<LoopSpan>& loops = make_doc_unique(app.doc).loops;
      keep_marks_until_done(app, {});
      const LoopSpan moved = loops[app.drag_item];
      std::stable_sort(loops.begin(), loops.end(), [](const LoopSpan& a, const LoopSpan& b) {
        return std::pair(a.start, a.end) < std::pair(b.start, b.end);
      });
      auto it = std::find(loops.begin(), loops.end(), moved);
      if (it != loops.end()) app.current_loop = static_cast<uint64_t>(it - loops.begin());
    }
    app.pending_loop.reset();
    app.shared().next_loop_pending = false;
  }
  if (static_cast<uint8_t>(kind) >= static_cast<uint8_t>(CanvasDrag::MoveMarker) &&
      static_cast<uint8_t>(kind) <= static_cast<uint8_t>(CanvasDrag::DragTempo)) {
    hand_document_to_engine(app);
    app.modified = true;
  }
}

}  // namespace

double raw_sample_position(const AppState& app, const UiRect& lanes, float x) {
  return static_cast<double>(x - lanes.left) / static_cast<double>(lanes.width()) * app.view_len + app.view_start;
}

uint64_t resolved_position(const AppState& app, const UiRect& lanes, float x, bool ctrl) {
  if (app.doc->channels.empty()) return 0;
  const uint64_t p = pointer_sample_position(app, raw_sample_position(app, lanes, x), lanes.width(), ctrl);
  return std::min(p, app.doc->length());
}

std::optional<RegionHit> find_region_at(const AppState& app, double position) {
  if (!(position >= 0) || !app.show_regions) return std::nullopt;
  const uint64_t at = trunc_to_u64(position);
  const auto& markers = app.doc->markers;
  std::optional<RegionHit> best;
  const auto place = static_cast<double>(at);
  for (uint32_t i : marks_near(app, place, place, no_text)) {
    const Marker& m = markers[i];
    if (!m.end || !(m.pos <= at && at < *m.end)) continue;
    RegionHit hit{i, at - m.pos, *m.end - m.pos};
    if (app.selected_item == i) return hit;
    if (!best || hit.len < best->len) best = hit;
  }
  return best;
}

std::optional<uint64_t> hit_test_label_strip(const AppState& app, const TextMeasurer& measurer, float x, float y,
                                             const UiRect& lanes) {
  if (!app.show_regions || y < lanes.top || y > lanes.top + 40.0f) return std::nullopt;
  const auto& markers = app.doc->markers;
  // A mark from a point right of x on lies wholly right of it; one left of
  // that reaches x with its region or its label, whose width the bytes of
  // its texts bound.
  const float byte_width = measurer.widest_byte(12.5f, FontFace::Inter);
  auto text_may_reach = [&](uint64_t pos, uint32_t bytes) {
    const float text = bytes == 0 ? 0.0f : static_cast<float>(bytes) * byte_width;
    return x_of(app, lanes, pos) + 12.0f + text + 2.0f >= x;
  };
  for (uint32_t i : marks_near_points(app, lanes, x - 1.0f, x + 1.0f, text_may_reach)) {
    const Marker& m = markers[i];
    const float x0 = x_of(app, lanes, m.pos);
    const bool region = m.is_region();
    if (region && y <= lanes.top + 7.0f && x >= x0 && x <= x_of(app, lanes, *m.end)) return i;
    if (m.name.empty()) continue;
    const Pt text = measurer.measure(m.name, 12.5f, FontFace::Inter);
    const float top = lanes.top + (region ? 6.0f : 0.0f);
    if (x >= x0 + 6.0f && x <= x0 + 12.0f + text.x && y >= top && y <= top + 12.0f + text.y) return i;
  }
  return std::nullopt;
}

std::optional<EdgeHit> nearest_marker_edge(const AppState& app, const UiRect& lanes, float x) {
  Nearest n;
  const auto& markers = app.doc->markers;
  // A point of slack over the reach: positions become points in floats.
  for (uint32_t i : marks_near_points(app, lanes, x - kEdgeHitPoints - 1.0f, x + kEdgeHitPoints + 1.0f, no_text)) {
    n.offer(std::fabs(x_of(app, lanes, markers[i].pos) - x), i, 0);
    if (markers[i].end) n.offer(std::fabs(x_of(app, lanes, *markers[i].end) - x), i, 1);
  }
  return n.hit;
}

std::optional<EdgeHit> nearest_loop_point(const AppState& app, const UiRect& lanes, float x) {
  Nearest n;
  const auto& loops = app.doc->loops;
  for (uint64_t i = 0; i < loops.size(); ++i) {
    n.offer(std::fabs(x_of(app, lanes, loops[i].start) - x), i, 0);
    n.offer(std::fabs(x_of(app, lanes, loops[i].end) - x), i, 1);
  }
  return n.hit;
}

void canvas_drag_step(AppState& app, PointerFrame& frame, const AreaResponse& r, const UiRect& lanes) {
  const ButtonFrame& primary = r.button(PointerButton::Primary);
  if (r.drag_started()) {
    float px = (lanes.left + lanes.right) / 2;
    if (primary.origin)
      px = primary.origin->x;
    else if (frame.pos)
      px = frame.pos->x;
    press(app, frame, lanes, px);
  }
  if (app.drag_kind != CanvasDrag::None && r.owned && primary.dragging && frame.pos)
    follow(app, frame, lanes, frame.pos->x, primary.down);
  // A drag also ends when its release never reached the canvas.
  if (app.drag_kind != CanvasDrag::None && (r.drag_stopped() || !primary.down)) release(app);
}

void canvas_drag_cursor(const AppState& app, PointerFrame& frame, const AreaResponse& r,
                        const TextMeasurer& measurer, const UiRect& lanes) {
  const std::optional<Pt> at = r.hovered ? frame.hover_pos() : std::nullopt;
  if (at && hit_test_label_strip(app, measurer, at->x, at->y, lanes)) frame.cursor = CursorShape::PointingHand;
  if (at && frame.mods.alt &&
      (nearest_loop_point(app, lanes, at->x) || (app.show_regions && nearest_marker_edge(app, lanes, at->x))))
    frame.cursor = CursorShape::ResizeHorizontal;
  switch (app.drag_kind) {
    case CanvasDrag::MoveMarker:
    case CanvasDrag::MoveRegionBoundary:
    case CanvasDrag::MoveLoopPoint: frame.cursor = CursorShape::ResizeHorizontal; break;
    case CanvasDrag::MoveRegion: frame.cursor = CursorShape::Grabbing; break;
    default:
      if (at && frame.mods.shift && !frame.mods.alt && find_region_at(app, raw_sample_position(app, lanes, at->x)))
        frame.cursor = CursorShape::Grab;
      break;
  }
}

}  // namespace korvane
