#pragma once
// The GUI application shell as the window code sees it: the window
// description handed over at start, the window commands, the facts of the
// window each frame, the frame's events and the repaint requests. The SDL
// shell implements it; tests use the recording fake.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/geometry.h"
#include "platform/gui_visuals.h"
#include "platform/gui_stack.h"

namespace korvane {

// Sizes drawn inside the window are points at this zoom: one GUI point is
// 0.791 desktop points.
inline constexpr float kGuiZoom = 0.791f;

// GUI points scrolled by one notch of the wheel, in the canvas and in the
// toolkit's scroll areas alike.
inline constexpr float kPointsPerWheelNotch = 50.0f;

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // rows of 8-bit RGBA, top row first
};

struct WindowDescription {
  std::string app_name;
  std::string title;
  std::string app_id;
  Vec2 inner_size;
  Vec2 min_inner_size;
  std::optional<Vec2> outer_position;  // none: the system places the window
  RgbaImage icon;                      // empty: no icon
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool super = false;
  bool operator==(const Modifiers&) const = default;
};

// What the shell knows of its window at the start of a frame.
struct WindowFacts {
  std::optional<Rect> outer_rect;  // none where the system gives no position
  Vec2 inner_size;
  bool maximized = false;
  std::optional<Vec2> monitor_size;
  // The modifier keys held now. While files are dragged in, the keyboard
  // belongs to the drag source, so at a drop the shell asks the display.
  Modifiers mods;
  // The colour (0xRRGGBB) the window is cleared to before each frame is
  // drawn, where the shell clears it to one.
  std::optional<uint32_t> clear_rgb;
  // A line the status shows once (the shell's own trouble), empty on most frames.
  std::string notice;
};

// A key press or release. `logical` is the key as the layout names it
// (the Unicode code point for character keys, lower case; SDL key codes for
// the others); `physical` is the key's position (USB HID usage id).
struct KeyEvent {
  int32_t logical = 0;
  uint32_t physical = 0;
  Modifiers mods;
  bool pressed = true;
  bool repeat = false;
};

struct TextEvent {
  std::string text;  // UTF-8
};

struct PointerEvent {
  enum class Kind : uint8_t { Move, Press, Release, Wheel };
  Kind kind = Kind::Move;
  Vec2 pos;        // inside the window; a Wheel's too
  int button = 0;  // 1 primary, 2 middle, 3 secondary
  Vec2 wheel;      // Wheel only: notches, x positive to the right, y away from the user
  Modifiers mods;  // held when the event was gathered
  uint8_t clicks = 0;  // Press and Release: 1 for a single click, 2 for a double click...
};

struct DropEvent {
  std::string path;
};

struct CloseRequest {};

using ShellEvent = std::variant<KeyEvent, TextEvent, PointerEvent, DropEvent, CloseRequest>;

// A shortcut's match for one key event: a press (auto-repeats included) of
// `logical` with Ctrl held exactly when `asked` has it, and Alt and Shift
// held where `asked` has them; an Alt or Shift not asked for is tolerated.
bool matches_shortcut(const KeyEvent& key, int32_t logical, Modifiers asked);

// The events of one frame. The frame's own steps consume what they act on;
// only what is left reaches the GUI toolkit.
class FrameEvents {
 public:
  struct Entry {
    ShellEvent event;
    bool consumed = false;
  };

  void clear() { entries_.clear(); }
  void push(ShellEvent e) { entries_.push_back({std::move(e), false}); }
  const std::vector<Entry>& entries() const { return entries_; }

  // Consumes the first unconsumed press of `logical` with exactly `mods`.
  bool consume_key(int32_t logical, Modifiers mods);
  // Consumes every unconsumed press matching the shortcut
  // (matches_shortcut); true when there was one.
  bool consume_shortcut(int32_t logical, Modifiers asked);
  // Consumes every unconsumed text event of exactly `text`.
  bool consume_text(std::string_view text);
  // Consumes every unconsumed event for which `pred(event)` holds; true
  // when there was one.
  template <class Pred>
  bool consume_if(Pred pred) {
    bool any = false;
    for (auto& e : entries_) {
      if (!e.consumed && pred(e.event)) {
        e.consumed = true;
        any = true;
      }
    }
    return any;
  }
  // Consumes every close request; true when there was one.
  bool consume_close_request();
  // Consumes and returns the dropped paths, in order.
  std::vector<std::string> consume_drops();

 private:
  std::vector<Entry> entries_;
};

// Wakes the shell's loop from any thread so that it draws a frame.
using RepaintWaker = std::function<void()>;

class Shell {
 public:
  virtual ~Shell() = default;

  // Window commands; they take effect after the frame.
  virtual void close() = 0;
  virtual void cancel_close() = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_outer_position(Vec2 pos) = 0;
  virtual void set_inner_size(Vec2 size) = 0;
  virtual void set_min_inner_size(Vec2 size) = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual void unmaximize() = 0;
  // Puts text on the system clipboard.
  virtual void set_clipboard_text(const std::string& text) = 0;

  virtual const WindowFacts& facts() const = 0;
  virtual FrameEvents& events() = 0;

  // The next frame comes at once, or after `delay`; without a request it
  // comes with the next event.
  virtual void request_repaint() = 0;
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // Asks the application every `delay` whether a frame would show anything
  // new (ShellApp::shows_change), drawing one only when it would; until the
  // next frame. Shells that cannot ask draw after the delay.
  virtual void request_check_after(std::chrono::milliseconds delay) { request_repaint_after(delay); }

  // GUI toolkit services.
  virtual float zoom() const = 0;
  // A text field held the keyboard focus in the last frame: shortcuts keep
  // out of its way.
  virtual bool text_input_focused() const = 0;
  virtual void apply_theme(bool dark) = 0;
  // Hands the events left unconsumed to the toolkit and starts its frame;
  // drawing may follow. Called once a frame, after the frame's own steps.
  virtual void begin_gui_frame() = 0;
  // While memory is too short for the graphics driver (a recording that
  // must go on): frames are built and their keys read, but nothing is
  // drawn and nothing handed to the driver, until it is resumed.
  virtual void pause_drawing(bool paused) { (void)paused; }
  // The toolkit's open windows and pushed styles before a step of the
  // frame, and closing back to them after a step that failed halfway.
  virtual GuiStackMark gui_stack_mark() const { return {}; }
  virtual void close_gui_to(const GuiStackMark&) {}
};

// What the creator of the window state receives: the GUI context's services
// before the first frame.
class CreationContext {
 public:
  virtual ~CreationContext() = default;
  virtual void install_fonts() = 0;
  virtual void set_zoom(float zoom) = 0;
  // The theme the toolkit resolved from the system: dark when the system
  // says so or says nothing.
  virtual bool system_dark() = 0;
  virtual RepaintWaker waker() = 0;
  // Makes what the first frame's drawing needs from the graphics driver
  // (shaders, the font texture, the driver's own drawing code) ahead of it,
  // for creation to call where it would otherwise wait; the fonts are
  // installed by then. Changes nothing the first frame shows.
  virtual void prepare_drawing() {}
};

// The window's application object: updated once a frame, released when the
// window has closed.
class ShellApp {
 public:
  virtual ~ShellApp() = default;
  virtual void update(Shell& shell) = 0;
  // Whether a frame drawn now would show something the last one did not,
  // for the checks asked with Shell::request_check_after: cheap, and
  // without changing what the next frame shows.
  virtual bool shows_change() { return true; }
  // Whether a file is still being opened: a start-up measurement counts the
  // first frame that shows what was opened, not one that says it opens.
  virtual bool opening() const { return false; }
};

using ShellCreator = std::function<std::unique_ptr<ShellApp>(CreationContext&)>;

struct ShellOptions {
  // For start-up measurements: the first frame on screen that shows what
  // the command line opened (ShellApp::opening) ends the loop.
  bool exit_after_first_frame = false;
  // With exit_after_first_frame: the first frame on screen ends the loop,
  // whatever it shows (a file still opening included).
  bool exit_after_first_paint = false;
  // Writes "drawn frame" to standard output after every frame drawn (for
  // tests that count what an idle window draws).
  bool report_drawn_frames = false;
  // The window's look of the toolkit's widgets in either theme; without it
  // the toolkit's stock style.
  std::optional<ThemeVisuals> visuals;
  // Runs once a frame after every widget, before the frame is rendered:
  // paints what the toolkit does not draw by itself (window shadows).
  std::function<void()> paint_over_toolkit;
  // Each frame lasts at least this long, as on a slow machine (for tests).
  std::chrono::milliseconds min_frame_time{0};
  // Writes a line to standard output whenever the number of glyphs drawn
  // as "?" or as the replacement box changes (for tests of the fonts).
  bool report_fallback_glyphs = false;
};

}  // namespace korvane
