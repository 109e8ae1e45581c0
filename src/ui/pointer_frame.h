#pragma once
// The canvas's own record of the pointer, one per frame, built from the
// shell's events in GUI points. The toolkit's widgets read the toolkit's
// input; the canvas and its strips read this, so that presses, drags and
// clicks on them follow one set of rules:
//
// - a press becomes a drag once the pointer has moved more than 6 points
//   from where it went down; a release before that is a click;
// - the area a press began in (lanes, ruler, gain handle, scroller, strip)
//   keeps it until the release, wherever the pointer goes meanwhile;
// - nothing on the canvas reacts while a toolkit window holds the pointer
//   (a press then belongs to no area, and nothing is hovered);
// - a wheel notch scrolls 50 points; Ctrl + the vertical wheel zooms by
//   exp(dy / 200) instead of scrolling.
//
// Scrolling is given as the content would move: dy positive for the wheel
// turned away from the user, dx positive for a turn to the left.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "ui/painter.h"

namespace korvane {

// Movement beyond which a press is a drag, in points.
inline constexpr float kDragThreshold = 6.0f;

enum class PointerButton : uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

// The areas of the canvas that sense the pointer.
enum class PointerArea : uint8_t {
  None,
  Lanes,
  Ruler,
  GainHandle,
  Scroller,
  Strip,
  // The mini view's buttons and its overview strip.
  MiniRecord,
  MiniStop,
  MiniPlay,
  MiniExpand,
  MiniStrip,
};

// The pointer's look over the canvas, by role.
enum class CursorShape : uint8_t { Default, PointingHand, ResizeHorizontal, ResizeVertical, Grab, Grabbing };

// One button over one frame.
struct ButtonFrame {
  bool down = false;          // held at the end of the frame
  bool pressed = false;       // went down during the frame
  bool released = false;      // came up during the frame
  bool clicked = false;       // came up before it became a drag
  bool drag_started = false;  // became a drag during the frame
  bool dragging = false;      // a drag ran during the frame (also the frame it stopped)
  bool drag_stopped = false;  // a drag ended with the release
  uint8_t clicks = 0;         // of the last press or release: 2 for a double click
  std::optional<Pt> origin;   // where the last press went down
  std::optional<Pt> released_at;  // where the last release came up
  // Movement of a drag in this frame; in the frame it starts, all of it
  // since the press.
  Pt drag_delta;
};

// What an area senses this frame.
struct AreaResponse {
  bool hovered = false;  // the pointer over it, no other area holding a press
  bool owned = false;    // the press in progress (or just ended) began in it
  const ButtonFrame* buttons = nullptr;  // set when owned

  const ButtonFrame& button(PointerButton b) const;
  bool pressed(PointerButton b) const { return owned && button(b).pressed; }
  bool clicked(PointerButton b = PointerButton::Primary) const { return owned && button(b).clicked; }
  bool double_clicked() const { return clicked() && button(PointerButton::Primary).clicks == 2; }
  bool drag_started(PointerButton b = PointerButton::Primary) const { return owned && button(b).drag_started; }
  // A drag in progress with the button still held.
  bool dragged(PointerButton b = PointerButton::Primary) const {
    return owned && button(b).dragging && button(b).down;
  }
  bool drag_stopped(PointerButton b = PointerButton::Primary) const { return owned && button(b).drag_stopped; }
};

struct PointerFrame {
  std::optional<Pt> pos;  // last known position; none before any event
  Pt delta;               // movement during the frame
  std::array<ButtonFrame, 3> buttons;
  Modifiers mods;
  Pt scroll;          // points, as the content moves
  float zoom = 1.0f;  // factor of the zoom gesture in this frame
  bool blocked = false;  // a toolkit window holds the pointer
  PointerArea owner = PointerArea::None;
  // One value an owning area may keep from the start of its drag to the
  // release (the gain handle's grab offset).
  std::optional<float> owner_memory;

  // Written by the canvas during the frame, shown by the window after it.
  CursorShape cursor = CursorShape::Default;
  std::optional<std::string> tooltip;
  bool repaint = false;  // the canvas wants the next frame even without input

  const ButtonFrame& button(PointerButton b) const { return buttons[static_cast<size_t>(b)]; }
  // The position when the pointer may act on the canvas.
  std::optional<Pt> hover_pos() const { return blocked ? std::nullopt : pos; }
  // Registers `area` at `rect` for this frame: a press that began inside it
  // this frame makes it the owner. Areas should not overlap; the first to
  // claim a press keeps it.
  AreaResponse area(PointerArea area, UiRect rect);
};

// Left and top edges inside, right and bottom outside.
inline bool contains(const UiRect& r, Pt p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Shows what the canvas asked for during the frame: the toolkit in the
// window, a recording fake in tests.
class PointerFeedback {
 public:
  virtual ~PointerFeedback() = default;
  virtual void set_cursor(CursorShape shape) = 0;
  virtual void show_tooltip(const std::string& text) = 0;
};

class PointerTracker {
 public:
  // The frame of `events` (window coordinates, divided by `zoom` into GUI
  // points). `blocked`: a toolkit window holds the pointer. The frame stays
  // valid, and the owner kept, until the next call.
  PointerFrame& update(const FrameEvents& events, float zoom, bool blocked);
  PointerFrame& frame() { return frame_; }

 private:
  void on_pointer(const PointerEvent& e, float zoom);

  PointerFrame frame_;
  std::array<bool, 3> drag_{};  // each held button: already a drag
};

}  // namespace korvane
