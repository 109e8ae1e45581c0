/*
 * Turns each frame's shell events into one PointerFrame and lets canvas areas query it.
 * PointerTracker::update clears the per-frame flags, keeps held buttons and the owner from the
 * last frame, and passes each unconsumed pointer event to on_pointer, which scales it to points,
 * advances drags and records presses, releases and wheel turns. Areas then call PointerFrame::area
 * with their rects, and the first to contain a fresh press takes ownership of the button states.
 */
#include "ui/pointer_frame.h"

#include <cmath>
#include <type_traits>
#include <variant>

namespace korvane {

namespace {

// Our buttons count 1 primary, 2 middle, 3 secondary.
std::optional<size_t> button_index(int button) {
  switch (button) {
    case 1: return static_cast<size_t>(PointerButton::Primary);
    case 2: return static_cast<size_t>(PointerButton::Middle);
    case 3: return static_cast<size_t>(PointerButton::Secondary);
    default: return std::nullopt;
  }
}

Pt minus(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

const ButtonFrame& AreaResponse::button(PointerButton b) const {
  static const ButtonFrame none;
  // Without ownership, every query reads a default ButtonFrame whose flags are all false.
  return buttons ? buttons[static_cast<size_t>(b)] : none;
}

AreaResponse PointerFrame::area(PointerArea id, UiRect rect) {
  // A claim needs the pressed flag, which is set only in the frame the button went down, so an
  // area cannot take over a press already under way.
  if (owner == PointerArea::None && !blocked) {
    for (const ButtonFrame& b : buttons) {
      if (b.pressed && b.origin && contains(rect, *b.origin)) {
        owner = id;
        break;
      }
    }
  }
  AreaResponse r;
  r.owned = owner == id;
  if (r.owned) r.buttons = buttons.data();
  r.hovered = !blocked && pos && contains(rect, *pos) && (owner == PointerArea::None || r.owned);
  return r;
}

PointerFrame& PointerTracker::update(const FrameEvents& events, float zoom, bool blocked) {
  PointerFrame& f = frame_;
  bool held = false;
  for (const ButtonFrame& b : f.buttons) held = held || b.down;
  if (!held) {
    // This is cleared only when nothing was held at the end of the last frame, so the owner still
    // sees clicked or drag_stopped in the frame of the release.
    f.owner = PointerArea::None;
    f.owner_memory.reset();
  }
  f.delta = {};
  f.scroll = {};
  f.zoom = 1.0f;
  f.blocked = blocked;
  f.cursor = CursorShape::Default;
  f.tooltip.reset();
  f.repaint = false;
  for (size_t i = 0; i < f.buttons.size(); ++i) {
    ButtonFrame& b = f.buttons[i];
    b.pressed = b.released = b.clicked = b.drag_started = b.drag_stopped = false;
    b.dragging = b.down && drag_[i];
    b.drag_delta = {};
  }

  // Zero, negative or NaN zoom falls back to 1 so the division in on_pointer stays finite; for
  // example, window point (300, 150) at zoom 1.5 becomes (200, 100).
  if (!(zoom > 0)) zoom = 1.0f;
  const std::optional<Pt> start = f.pos;
  for (const FrameEvents::Entry& entry : events.entries()) {
    if (const auto* key = std::get_if<KeyEvent>(&entry.event)) {
      // Shortcuts consume their keys; the modifiers they held still count.
      f.mods = key->mods;
    } else if (const auto* p = std::get_if<PointerEvent>(&entry.event)) {
      if (!entry.consumed) on_pointer(*p, zoom);
    }
  }
  if (start && f.pos) f.delta = minus(*f.pos, *start);
  return f;
}

void PointerTracker::on_pointer(const PointerEvent& e, float zoom) {
  PointerFrame& f = frame_;
  f.mods = e.mods;
  const Pt p{e.pos.x / zoom, e.pos.y / zoom};
  // Each held button becomes a drag once it has moved far enough.
  for (size_t i = 0; i < f.buttons.size(); ++i) {
    ButtonFrame& b = f.buttons[i];
    if (!b.down || !b.origin) continue;
    if (drag_[i]) {
      if (f.pos) {
        const Pt d = minus(p, *f.pos);
        b.drag_delta = {b.drag_delta.x + d.x, b.drag_delta.y + d.y};
      }
    } else if (std::hypot(p.x - b.origin->x, p.y - b.origin->y) > kDragThreshold) {
      drag_[i] = true;
      b.drag_started = b.dragging = true;
      b.drag_delta = minus(p, *b.origin);
    }
  }
  f.pos = p;

  // Drags advance before the kind is handled, so a release beyond the threshold first starts the
  // drag and then reports drag_stopped, not clicked.
  switch (e.kind) {
    case PointerEvent::Kind::Move: break;
    case PointerEvent::Kind::Press: {
      auto i = button_index(e.button);
      if (!i) break;
      ButtonFrame& b = f.buttons[*i];
      b.pressed = b.down = true;
      b.origin = p;
      b.clicks = e.clicks;
      drag_[*i] = false;
      break;
    }
    case PointerEvent::Kind::Release: {
      auto i = button_index(e.button);
      if (!i) break;
      ButtonFrame& b = f.buttons[*i];
      if (!b.down) break;  // pressed before this window saw it
      b.down = false;
      b.released = true;
      b.released_at = p;
      b.clicks = e.clicks;
      if (drag_[*i])
        b.drag_stopped = b.dragging = true;
      else
        b.clicked = true;
      drag_[*i] = false;
      break;
    }
    case PointerEvent::Kind::Wheel: {
      const float dx = -e.wheel.x * kPointsPerWheelNotch;
      const float dy = e.wheel.y * kPointsPerWheelNotch;
      // Ctrl + the vertical wheel stands in for the pinch zoom X11 does not deliver.
      if (e.mods.ctrl && dy != 0.0f) {
        // The factors of several wheel events in one frame multiply; a dy of 100 gives exp(0.5),
        // about 1.65.
        f.zoom *= std::exp(dy / 200.0f);
        f.scroll.x += dx;
      } else {
        f.scroll = {f.scroll.x + dx, f.scroll.y + dy};
      }
      break;
    }
  }
}

}  // namespace korvane
