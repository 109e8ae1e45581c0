#include "platform/sdl_shell.h"

#include <exception>

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>

#include "platform/button_frames.h"
#include "platform/click_count.h"
#include "platform/fonts.h"
#include "platform/drawn_frame.h"
#include "platform/first_paint.h"
#include "platform/frame_pacer.h"
#include "platform/gui_settling.h"
#include "platform/gl_driver_preload.h"
#include "platform/gl_font_texture.h"
#include "platform/key_frames.h"
#include "platform/x11_clipboard_reader.h"
#include "platform/glyph_supply.h"
#include "platform/gui_style.h"
#include "platform/keys.h"
#include "platform/system_theme.h"
#include "platform/toolkit_text.h"
#include "platform/x11_modifiers.h"

namespace korvane {

namespace {

// One refresh of the window's display in whole milliseconds, rounded up so
// that frames come no faster than it refreshes; 60 Hz when it does not say.
uint64_t display_period_ms(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int hz = SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
  return (1000 + static_cast<uint64_t>(hz) - 1) / static_cast<uint64_t>(hz);
}

// The longest time between the clicks of a double-click, for SDL's click
// count and the toolkit's widgets alike.
constexpr int kDoubleClickMs = 500;
constexpr float kDoubleClickSeconds = kDoubleClickMs / 1000.0f;
// How far apart, in pixels, the clicks of a double-click may be (SDL's own
// distance).
constexpr int kDoubleClickRadius = 32;

// Our key codes are SDL's.
static_assert(keys::kBackspace == SDLK_BACKSPACE && keys::kEscape == SDLK_ESCAPE && keys::kDelete == SDLK_DELETE);
static_assert(keys::kColon == SDLK_COLON && keys::kSemicolon == SDLK_SEMICOLON && keys::kExclaim == SDLK_EXCLAIM);
static_assert(keys::kF2 == SDLK_F2 && keys::kInsert == SDLK_INSERT && keys::kHome == SDLK_HOME);
static_assert(keys::kPageUp == SDLK_PAGEUP && keys::kEnd == SDLK_END && keys::kPageDown == SDLK_PAGEDOWN);
static_assert(keys::kRight == SDLK_RIGHT && keys::kLeft == SDLK_LEFT && keys::kDown == SDLK_DOWN && keys::kUp == SDLK_UP);
static_assert(keys::kPos1 == SDL_SCANCODE_1 && keys::kPos9 == SDL_SCANCODE_9 && keys::kPos0 == SDL_SCANCODE_0);
static_assert(keys::kPosSemicolon == SDL_SCANCODE_SEMICOLON && keys::kReturn == SDLK_RETURN && keys::kTab == SDLK_TAB);

Modifiers modifiers_of(uint16_t m) {
  return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

// Draws a few of the toolkit's shapes and glyphs into the back buffer, which
// the first frame clears before it draws anything: a software OpenGL driver
// compiles the code that draws them on first use, so it does that here
// instead of inside the first frame. Touches no toolkit frame state.
void prepare_gl_drawing(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (w <= 0 || h <= 0) return;
  ImDrawList list(ImGui::GetDrawListSharedData());
  list._ResetForNewFrame();
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  list.PushClipRect(ImVec2(0, 0), ImVec2(float(w), float(h)));
  list.AddRectFilled(ImVec2(0, 0), ImVec2(8, 8), IM_COL32(128, 128, 128, 255));
  list.AddLine(ImVec2(0, 0), ImVec2(8, 8), IM_COL32(128, 128, 128, 128), 1.0f);
  if (ImFont* font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0])
    list.AddText(font, font->FontSize, ImVec2(0, 0), IM_COL32(255, 255, 255, 255), "Ag");
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = ImVec2(0, 0);
  data.DisplaySize = ImVec2(float(w), float(h));
  data.FramebufferScale = ImVec2(1, 1);
  glViewport(0, 0, w, h);
  ImGui_ImplOpenGL3_RenderDrawData(&data);
  glFlush();
}

// The toolkit's clipboard, through the stand-ins of the characters it
// cannot hold: a copied or pasted name keeps every character. A paste
// goes into the field being edited, which holds its stand-ins. The text a
// paste key inserts is read before the key reaches the toolkit (off the
// window's thread, platform/x11_clipboard_reader.h).
const char* (*g_get_clipboard)(void*) = nullptr;
void (*g_set_clipboard)(void*, const char*) = nullptr;
std::optional<ClipboardRead> g_paste;  // read for the paste key of this frame

void clipboard_with_stand_ins(ImGuiIO& io) {
  g_get_clipboard = io.GetClipboardTextFn;
  g_set_clipboard = io.SetClipboardTextFn;
  io.GetClipboardTextFn = [](void* user) -> const char* {
    static std::string held;
    std::optional<ClipboardRead> read = std::exchange(g_paste, std::nullopt);
    if (!read) {
      SDL_ClearError();
      const char* text = g_get_clipboard ? g_get_clipboard(user) : nullptr;
      if (!text || (!*text && *SDL_GetError())) read = ClipboardRead{std::nullopt, SDL_GetError()};
      else read = ClipboardRead{text, {}};
    }
    if (!read->text) {
      tell_about_toolkit_text("Could not read the clipboard: " + read->error);
      return nullptr;
    }
    ToolkitText shown = toolkit_text(*read->text, true);
    if (!shown.whole) {
      tell_about_toolkit_text("The pasted text has too many different characters to edit here: nothing was pasted");
      return nullptr;
    }
    held = std::move(shown.text);
    return held.c_str();
  };
  io.SetClipboardTextFn = [](void* user, const char* text) {
    if (g_set_clipboard) g_set_clipboard(user, from_toolkit_text(text ? text : "").c_str());
  };
}

// Whether the toolkit's fields take key event `e` as a paste (Ctrl+V, or
// Shift+Insert, with no other modifier).
bool pastes(const SDL_Event& e) {
  if (e.type != SDL_KEYDOWN) return false;
  const Uint16 mods = e.key.keysym.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_ALT | KMOD_GUI);
  const bool ctrl_only = (mods & KMOD_CTRL) && !(mods & ~KMOD_CTRL);
  const bool shift_only = (mods & KMOD_SHIFT) && !(mods & ~KMOD_SHIFT);
  return (ctrl_only && e.key.keysym.scancode == SDL_SCANCODE_V) ||
         (shift_only && e.key.keysym.scancode == SDL_SCANCODE_INSERT);
}

class SdlShell final : public Shell, public CreationContext {
 public:
  // The zoom before the creator sets one: the one whose fonts come built
  // with the program.
  static constexpr float kStartZoom = kBuiltInFontZoom;

  SdlShell(SDL_Window* window, Uint32 wake_event, SystemThemeProbe& theme,
           std::shared_ptr<const PreparedFontSet> fonts, std::optional<ThemeVisuals> visuals)
      : window_(window), wake_event_(wake_event), theme_(theme), fonts_(std::move(fonts)),
        visuals_(std::move(visuals)) {}
  ~SdlShell() override {
    if (font_texture_) glDeleteTextures(1, &font_texture_);
  }

  // Shell.
  void close() override { close_ = true; }
  void cancel_close() override { close_cancelled_ = true; }
  void set_title(const std::string& t) override { SDL_SetWindowTitle(window_, t.c_str()); }
  void set_outer_position(Vec2 p) override {
    int top = 0, left = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
    SDL_SetWindowPosition(window_, static_cast<int>(p.x) + left, static_cast<int>(p.y) + top);
  }
  void set_inner_size(Vec2 s) override { SDL_SetWindowSize(window_, static_cast<int>(s.x), static_cast<int>(s.y)); }
  void set_min_inner_size(Vec2 s) override {
    SDL_SetWindowMinimumSize(window_, static_cast<int>(s.x), static_cast<int>(s.y));
  }
  void set_always_on_top(bool on) override { SDL_SetWindowAlwaysOnTop(window_, on ? SDL_TRUE : SDL_FALSE); }
  void unmaximize() override { SDL_RestoreWindow(window_); }
  void set_clipboard_text(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
  const WindowFacts& facts() const override { return facts_; }
  FrameEvents& events() override { return events_; }
  void request_repaint() override { pacer_.now(); }
  void request_repaint_after(std::chrono::milliseconds delay) override {
    pacer_.at(SDL_GetTicks64() + static_cast<Uint64>(delay.count()));
  }
  void request_check_after(std::chrono::milliseconds delay) override {
    pacer_.watch(SDL_GetTicks64(), static_cast<uint64_t>(delay.count()));
  }
  float zoom() const override { return zoom_; }
  bool text_input_focused() const override { return text_focus_; }
  void apply_theme(bool dark) override { clear_ = apply_theme_style(visuals_, dark, zoom_); }
  GuiStackMark gui_stack_mark() const override { return imgui_stack_mark(); }
  void close_gui_to(const GuiStackMark& mark) override { imgui_close_to(mark); }
  void pause_drawing(bool paused) override {
    // The frame after a pause draws in full, whatever the last one drew.
    if (drawing_paused_ && !paused) drawn_.forget();
    drawing_paused_ = paused;
  }
  void begin_gui_frame() override {
    if (gui_frame_begun_) return;
    gui_frame_begun_ = true;
    // The toolkit's frame begins even when memory ran out while the events
    // were handed over: the frame's drawing needs it. The failure is told
    // once the frame has begun.
    std::exception_ptr failure;
    try {
      // The toolkit reads the keyboard once a frame: each frame takes the
      // keyboard's events up to the first key it acts on, and a key's
      // release a frame after its press (platform/key_frames.h); the rest
      // wait for the next frames, those held over first.
      begin_toolkit_text_frame();
      std::vector<SDL_Event> keyboard = std::exchange(held_keyboard_, {});
      for (size_t i = 0; i < events_.entries().size(); ++i) {
        if (events_.entries()[i].consumed) continue;
        const SDL_Event& e = sdl_events_[event_source_[i]];
        if (is_keyboard(e))
          keyboard.push_back(e);
        else
          to_toolkit(e);
      }
      std::vector<KeyboardStep> steps;
      for (const SDL_Event& e : keyboard) steps.push_back(keyboard_step(e));
      const std::vector<bool> taken = keyboard_steps_taken(steps);
      // Typed characters the toolkit cannot hold reach it carried; text
      // this frame cannot carry waits for the next, what follows it too.
      bool stalled = false;
      for (size_t i = 0; i < keyboard.size(); ++i) {
        const SDL_Event& e = keyboard[i];
        if (stalled || !taken[i]) {
          held_keyboard_.push_back(e);
        } else if (e.type != SDL_TEXTINPUT) {
          to_toolkit(e);
        } else if (!type_into_toolkit(e.text.text)) {
          stalled = true;
          held_keyboard_.push_back(e);
        }
      }
      if (!held_keyboard_.empty()) pacer_.now();
      // Events that have no place in the frame's list (window, focus,
      // releases of the pointer outside) always reach the toolkit.
      for (size_t j : toolkit_only_) to_toolkit(sdl_events_[j]);
      // The toolkit's backend takes a button as down when SDL holds it down
      // now, whatever happened since the last frame; the frame's presses and
      // releases, each shown in a frame of its own, decide instead.
      for (const FrameEvents::Entry& entry : events_.entries())
        if (const auto* p = std::get_if<PointerEvent>(&entry.event))
          if (p->kind == PointerEvent::Kind::Press || p->kind == PointerEvent::Kind::Release)
            buttons_.push(toolkit_button(p->button), p->kind == PointerEvent::Kind::Press, p->clicks);
    } catch (...) {
      failure = std::current_exception();
    }
    // Nothing goes to the driver while drawing is paused (its device
    // objects exist by then: the first frame made them).
    if (!drawing_paused_) {
      make_device_objects();
      supply_glyphs();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    for (size_t b = 0; b < ButtonFrames::kButtons; ++b) ImGui::GetIO().MouseDown[b] = buttons_.next_frame(b);
    if (buttons_.pending()) pacer_.now();
    // The toolkit's backend reads the pointer from SDL's desktop-wide
    // position, which SDL refreshes only on raw device motion: a pointer
    // moved by other means (warped by a tool, a remote session) would
    // leave hover where the last click was. Over the window, its own
    // motion events give the current position.
    int x = 0, y = 0;
    const Uint32 buttons = SDL_GetMouseState(&x, &y);
    if (SDL_GetMouseFocus() == window_ || buttons != 0) ImGui::GetIO().MousePos = ImVec2(float(x), float(y));
    ImGui::NewFrame();
    // The toolkit's log of the frame's texts tells which characters they use.
    if (!ImGui::GetCurrentContext()->LogEnabled) ImGui::LogToBuffer(0);
    // A double-click by SDL's count, timed when the clicks happened: the
    // toolkit's own test counts frame times, which a busy machine stretches.
    mark_double_clicks(buttons_, ImGui::GetIO());
    if (failure) std::rethrow_exception(failure);
  }

  // Creation context.
  void install_fonts() override {
    if (!fonts_ || !use_prepared_font_set(*fonts_, zoom_)) install_font_set(zoom_);
  }
  void set_zoom(float z) override {
    if (z == zoom_) return;
    zoom_ = z;
  }
  bool system_dark() override { return theme_.dark(); }
  void prepare_drawing() override {
    // The toolkit's shaders and font texture, otherwise made by the first
    // frame, then the driver's code for drawing with them.
    if (drawing_prepared_) return;
    drawing_prepared_ = true;
    make_device_objects();
    prepare_gl_drawing(window_);
  }
  RepaintWaker waker() override {
    Uint32 type = wake_event_;
    return [type] {
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    };
  }

  // Runs the loop until the window closes.
  void run(ShellApp& app, const ShellOptions& options) {
    pacer_.now();  // the first frame
    bool first = true;
    while (!close_) {
      gather_events(app);
      const Uint64 frame_start = SDL_GetTicks64();
      update_facts();
      close_cancelled_ = false;
      gui_frame_begun_ = false;
      app.update(*this);
      begin_gui_frame();
      // An active text field asks for text input during the frame it draws.
      text_focus_ = ImGui::GetCurrentContext()->WantTextInputNextFrame == 1;
      if (options.paint_over_toolkit) options.paint_over_toolkit();
      note_logged_text();
      // What a field could not take is said by the next frame.
      if (auto notice = take_toolkit_text_notice()) {
        notice_ = std::move(*notice);
        pacer_.now();
      }
      glyph_supply().search_noted(waker());
      if (settling_.after_frame()) pacer_.now();
      ImGui::Render();
      g_paste.reset();  // read for a key no field took
      if (options.report_fallback_glyphs) report_fallback_glyphs();
      // A frame that would draw what the window shows already is left out.
      bool drawn = false;
      if (!drawing_paused_ && !drawn_.repeats(*ImGui::GetDrawData(), clear_)) {
        drawn = true;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(clear_.x, clear_.y, clear_.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window_);
        note_first_paint();
        if (options.report_drawn_frames) {
          std::fputs("drawn frame\n", stdout);
          std::fflush(stdout);
        }
      }
      if (const auto spent = static_cast<int64_t>(SDL_GetTicks64() - frame_start);
          spent < options.min_frame_time.count())
        SDL_Delay(static_cast<Uint32>(options.min_frame_time.count() - spent));
      if (close_requested_ && !close_cancelled_) close_ = true;
      if (first && (options.exit_after_first_paint ? drawn : !app.opening())) {
        first = false;
        if (options.exit_after_first_frame) {
          glFinish();
          // Start-up measurements time the process to this line.
          std::fputs("first frame\n", stdout);
          std::fflush(stdout);
          close_ = true;
        }
      }
    }
  }

 private:
  void push_sdl(const SDL_Event& e) {
    if (e.type == SDL_SYSWMEVENT) {
      note_server_press(e);
      return;
    }
    sdl_events_.push_back(e);
  }

  // A press as the X server stamped it: counted by its time there, which a
  // slow frame does not stretch. SDL queues it just before the press it
  // makes of it. The wheel's buttons (4 to 7) make no press.
  void note_server_press(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMmsg* m = e.syswm.msg;
    if (!m || m->subsystem != SDL_SYSWM_X11 || m->msg.x11.event.type != ButtonPress) return;
    const XButtonEvent& b = m->msg.x11.event.xbutton;
    if (b.button >= 4 && b.button <= 7) return;
    // SDL numbers X's back and forward buttons (8, 9) 4 and 5.
    const int button = b.button >= 8 ? static_cast<int>(b.button) - 4 : static_cast<int>(b.button);
    server_clicks_.push_back({button, clicks_.press(button, static_cast<uint32_t>(b.time), b.x, b.y)});
#else
    (void)e;
#endif
  }

  // The click count of a press SDL reports: the server's, where it was seen.
  uint8_t press_clicks(const SDL_MouseButtonEvent& b) {
    const auto it = std::find_if(server_clicks_.begin(), server_clicks_.end(),
                                 [&](const ServerClick& c) { return c.button == b.button; });
    if (it == server_clicks_.end()) return b.clicks;
    const int clicks = std::min(it->clicks, 255);
    server_clicks_.erase(server_clicks_.begin(), it + 1);
    return static_cast<uint8_t>(clicks);
  }

  // An event for the toolkit. Its backend takes the modifiers as SDL holds
  // them now, after every event SDL has read: Ctrl+V with Ctrl let go
  // before the frame began would reach a field as a plain V, and paste
  // nothing. A key takes the modifiers of its own event.
  static void to_toolkit(const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
    ImGuiIO& io = ImGui::GetIO();
    const Modifiers m = modifiers_of(e.key.keysym.mod);
    io.KeyShift = m.shift;
    io.KeyCtrl = m.ctrl;
    io.KeyAlt = m.alt;
    io.KeySuper = m.super;
  }

  // Whether the clipboard's text is read for a paste key; asks for it
  // when not.
  bool clipboard_read() {
    if (g_paste) return true;
    if (clipboard_asked_) {
      if ((g_paste = clipboard_.take())) clipboard_asked_ = false;
      return g_paste.has_value();
    }
    clipboard_.request();
    clipboard_asked_ = true;
    return false;
  }

  static KeyboardStep keyboard_step(const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT) return {};
    return {e.type == SDL_KEYDOWN ? KeyboardStep::Kind::Press : KeyboardStep::Kind::Release,
            static_cast<uint32_t>(e.key.keysym.scancode), modifiers_of(e.key.keysym.mod)};
  }

  // The toolkit's number of a button of the frame's events.
  static size_t toolkit_button(int button) {
    switch (button) {
      case 1: return 0;
      case 3: return 1;
      case 2: return 2;
      default: return button >= 4 ? static_cast<size_t>(button - 1) : ButtonFrames::kButtons;
    }
  }

  // Glyphs for the characters the last frames drew that the atlas lacked:
  // looked up off this thread, put in between frames, then drawn by a frame
  // of their own.
  void supply_glyphs() {
    GlyphSupply& supply = glyph_supply();
    if (!texture_limit_known_) {
      texture_limit_known_ = true;
      supply.set_texture_limit(gui_texture_size_limit());
    }
    const AtlasChange change = supply.update(*ImGui::GetIO().Fonts, waker());
    if (auto notice = supply.take_notice()) notice_ = std::move(*notice);
    // Glyphs left for the next frame, or the last ones in for this one:
    // the next frame draws them.
    if (supply.more() || change.any()) pacer_.now();
    font_texture_ = update_gui_font_texture(font_texture_, change);
  }

  void report_fallback_glyphs() {
    // The font texture's size as it changes, beside the driver's limit.
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.TexWidth != reported_texture_[0] || atlas.TexHeight != reported_texture_[1]) {
      reported_texture_ = {atlas.TexWidth, atlas.TexHeight};
      std::printf("font texture: %d x %d, limit %d\n", atlas.TexWidth, atlas.TexHeight, gui_texture_size_limit());
      std::fflush(stdout);
    }
    const FallbackGlyphCount count = count_fallback_glyphs(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
    if (count == reported_glyphs_) return;
    reported_glyphs_ = count;
    std::printf("glyphs drawn as '?': %d, as a box: %d\n", count.question_marks, count.boxes);
    std::fflush(stdout);
  }

  static void note_logged_text() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!g.LogEnabled || g.LogType != ImGuiLogType_Buffer) return;
    glyph_supply().note_toolkit_text(std::string_view(g.LogBuffer.begin(), static_cast<size_t>(g.LogBuffer.size())));
    ImGui::LogFinish();
  }

  void make_device_objects() {
    if (device_objects_made_) return;
    device_objects_made_ = true;
    font_texture_ = create_gui_device_objects();
  }

  void gather_events(ShellApp& app) {
    events_.clear();
    sdl_events_.clear();
    event_source_.clear();
    toolkit_only_.clear();
    close_requested_ = false;
    SDL_Event e;
    // The server's own notes of its events (SDL_SYSWMEVENT) come with an
    // event of the window's or are nothing to draw for: they wake no frame.
    // A wait that ends without an event draws only what the pacer allows.
    for (bool waiting = true; waiting;) {
      const Uint64 now = SDL_GetTicks64();
      const std::optional<uint64_t> wake = pacer_.wake(now);
      bool got = false;
      if (!wake) {
        got = SDL_WaitEvent(&e) != 0;
        if (!got) break;
      } else if (*wake > now) {
        got = SDL_WaitEventTimeout(&e, static_cast<int>(*wake - now)) != 0;
      }
      if (got) {
        push_sdl(e);
        waiting = e.type == SDL_SYSWMEVENT;
        continue;
      }
      waiting = !pacer_.timed_out(SDL_GetTicks64(), [&] { return app.shows_change(); });
    }
    while (SDL_PollEvent(&e)) push_sdl(e);
    hold_keys_for_the_clipboard();
    pacer_.frame_began(SDL_GetTicks64());
    // The toolkit settles hover and release states one frame after input.
    if (!sdl_events_.empty()) pacer_.now();
    // SDL's modifier state is the one after every event it has queued: a
    // wheel turned with Ctrl held, Ctrl let go in the same frame, would read
    // as a plain wheel. The pointer's events take the modifiers of the key
    // events before them.
    if (!event_mods_) event_mods_ = modifiers_of(SDL_GetModState());
    for (size_t i = 0; i < sdl_events_.size(); ++i) translate(sdl_events_[i], i);
  }

  static bool is_keyboard(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
  }

  // A paste into a field waits for the clipboard's text, read off this
  // thread, and the keys after it with it: neither the window's steps nor
  // the toolkit see them before (an Enter after it would close the field
  // without the paste). The reader wakes the window.
  void hold_keys_for_the_clipboard() {
    if (paste_keys_.empty() && std::none_of(sdl_events_.begin(), sdl_events_.end(), is_keyboard)) return;
    std::vector<SDL_Event> all = std::exchange(paste_keys_, {});
    all.insert(all.end(), sdl_events_.begin(), sdl_events_.end());
    sdl_events_.clear();
    bool waits = false;
    for (const SDL_Event& e : all) {
      if (!waits && text_focus_ && pastes(e) && !clipboard_read()) waits = true;
      (waits && is_keyboard(e) ? paste_keys_ : sdl_events_).push_back(e);
    }
    // A paste key that no field took any more asks for no read.
    if (!waits) clipboard_asked_ = false;
  }

  void add(ShellEvent ev, size_t source) {
    events_.push(std::move(ev));
    event_source_.push_back(source);
  }

  void translate(SDL_Event& e, size_t i) {
    switch (e.type) {
      case SDL_QUIT:
        close_requested_ = true;
        add(CloseRequest{}, i);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          close_requested_ = true;
          add(CloseRequest{}, i);
        } else {
          // Keys held while the window was away: the state as SDL knows it.
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) event_mods_ = modifiers_of(SDL_GetModState());
          // Shown again, exposed or resized: what was drawn may be gone.
          drawn_.forget();
          toolkit_only_.push_back(i);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event_mods_ = modifiers_of(e.key.keysym.mod);
        add(KeyEvent{e.key.keysym.sym, static_cast<uint32_t>(e.key.keysym.scancode), modifiers_of(e.key.keysym.mod),
                     e.type == SDL_KEYDOWN, e.key.repeat != 0},
            i);
        break;
      case SDL_TEXTINPUT:
        add(TextEvent{e.text.text}, i);
        break;
      case SDL_MOUSEMOTION:
        add(PointerEvent{PointerEvent::Kind::Move, {float(e.motion.x), float(e.motion.y)}, 0, {},
                         *event_mods_, 0},
            i);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        add(PointerEvent{e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Press : PointerEvent::Kind::Release,
                         {float(e.button.x), float(e.button.y)},
                         e.button.button == SDL_BUTTON_LEFT    ? 1
                         : e.button.button == SDL_BUTTON_RIGHT ? 3
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : e.button.button,
                         {}, *event_mods_, e.type == SDL_MOUSEBUTTONDOWN ? press_clicks(e.button) : e.button.clicks},
            i);
        break;
      case SDL_MOUSEWHEEL:
        add(PointerEvent{PointerEvent::Kind::Wheel, {float(e.wheel.mouseX), float(e.wheel.mouseY)}, 0,
                         {e.wheel.preciseX, e.wheel.preciseY}, *event_mods_, 0},
            i);
        break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          add(DropEvent{e.drop.file}, i);
          SDL_free(e.drop.file);
          e.drop.file = nullptr;
        }
        break;
      default:
        if (e.type != wake_event_) toolkit_only_.push_back(i);
        break;
    }
  }

  void update_facts() {
    int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    facts_.inner_size = {float(w), float(h)};
    facts_.outer_rect = Rect{float(x - left), float(y - top), float(w + left + right), float(h + top + bottom)};
    facts_.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
    auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    facts_.clear_rgb = byte(clear_.x) << 16 | byte(clear_.y) << 8 | byte(clear_.z);
    SDL_Rect bounds;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0)
      facts_.monitor_size = Vec2{float(bounds.w), float(bounds.h)};
    else
      facts_.monitor_size.reset();
    facts_.mods = modifiers_of(SDL_GetModState());
    facts_.notice = std::move(notice_);
    notice_.clear();
    bool dropped = false;
    for (const auto& entry : events_.entries()) dropped = dropped || std::holds_alternative<DropEvent>(entry.event);
    if (dropped) {
      // During a drag the drag source holds the keyboard, so SDL never saw
      // the modifiers pressed; the display still knows which are held.
      Modifiers held = display_modifiers(window_);
      facts_.mods = {facts_.mods.shift || held.shift, facts_.mods.ctrl || held.ctrl, facts_.mods.alt || held.alt,
                     facts_.mods.super};
    }
  }


  SDL_Window* window_;
  Uint32 wake_event_;
  WindowFacts facts_;
  FrameEvents events_;
  std::vector<SDL_Event> sdl_events_;
  struct ServerClick {
    int button = 0;
    int clicks = 1;
  };
  std::vector<ServerClick> server_clicks_;
  ClickCounter clicks_{kDoubleClickMs, kDoubleClickRadius};
  std::vector<size_t> event_source_;  // per frame event: its SDL event
  std::vector<size_t> toolkit_only_;
  std::vector<SDL_Event> held_keyboard_;  // keyboard events the toolkit gets in later frames
  std::vector<SDL_Event> paste_keys_;     // a paste's key and those after it, until the clipboard is read
  ClipboardReader clipboard_{waker()};
  bool clipboard_asked_ = false;  // for a paste key held back
  ButtonFrames buttons_;
  std::optional<Modifiers> event_mods_;  // as of the last event translated
  // At most one frame a refresh of the display, so that playing and
  // recording draw no faster than it shows.
  FramePacer pacer_{display_period_ms(window_)};
  GuiSettling settling_;
  DrawnFrame drawn_;
  SystemThemeProbe& theme_;
  std::shared_ptr<const PreparedFontSet> fonts_;
  std::optional<ThemeVisuals> visuals_;
  ImVec4 clear_{0.0f, 0.0f, 0.0f, 1.0f};
  float zoom_ = kStartZoom;
  bool close_ = false;
  bool close_requested_ = false;
  bool close_cancelled_ = false;
  bool gui_frame_begun_ = false;
  bool drawing_paused_ = false;
  bool text_focus_ = false;
  bool drawing_prepared_ = false;
  bool device_objects_made_ = false;
  bool texture_limit_known_ = false;
  std::string notice_;  // for the status, given with the next frame's facts
  GLuint font_texture_ = 0;  // ours when not the backend's
  FallbackGlyphCount reported_glyphs_{-1, -1};
  std::array<int, 2> reported_texture_{0, 0};
};

struct SdlSession {
  std::shared_ptr<PreparedFontSet> fonts;  // the context's atlas: released after it
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool imgui = false, imgui_sdl = false, imgui_gl = false;
  ~SdlSession() {
    if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

}  // namespace

std::optional<std::string> run_sdl_shell(const WindowDescription& desc, const ShellCreator& creator,
                                         const ShellOptions& options) {
  // Xlib sets the UTF-8 window title only under a UTF-8 character type;
  // numbers keep the C locale.
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  // Window positions need X11 (XWayland under Wayland); the user's own
  // choice of driver wins.
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(kDoubleClickMs).c_str());
  SDL_SetHint(SDL_HINT_APP_NAME, desc.app_name.c_str());
  setenv("SDL_VIDEO_X11_WMCLASS", desc.app_id.c_str(), 0);
  // Audio is RtAudio's; the video loop must not keep the screen awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

  // The desktop's theme is read by child processes, and the fonts are
  // baked, while SDL starts. Nothing touches the toolkit before the fonts
  // are in: the bake runs outside any GUI context. The children are started
  // from the baking thread, so the window's thread never waits for them to
  // leave its memory; the theme is asked for only after the fonts are in.
  SystemThemeProbe theme;
  std::future<std::shared_ptr<PreparedFontSet>> fonts = std::async(std::launch::async, [&theme] {
    theme.start();
    return prepare_font_set(SdlShell::kStartZoom);
  });
  // Last of the threads started here: no thread starts while it loads.
  start_loading_gl_driver();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::string err = SDL_GetError();
    SDL_Quit();
    return "Could not start the window system: " + err;
  }
  // The server's presses with their own times, for counting clicks.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SdlSession session;
  Uint32 wake = SDL_RegisterEvents(1);

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  int x = desc.outer_position ? static_cast<int>(desc.outer_position->x) : SDL_WINDOWPOS_UNDEFINED;
  int y = desc.outer_position ? static_cast<int>(desc.outer_position->y) : SDL_WINDOWPOS_UNDEFINED;
  session.window = SDL_CreateWindow(desc.title.c_str(), x, y, static_cast<int>(desc.inner_size.x),
                                    static_cast<int>(desc.inner_size.y), SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!session.window) return std::string("Could not open the window: ") + SDL_GetError();
  SDL_SetWindowMinimumSize(session.window, static_cast<int>(desc.min_inner_size.x),
                           static_cast<int>(desc.min_inner_size.y));
  if (desc.icon.width > 0 && desc.icon.height > 0) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(desc.icon.pixels.data()), static_cast<int>(desc.icon.width),
        static_cast<int>(desc.icon.height), 32, static_cast<int>(desc.icon.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (icon) {
      SDL_SetWindowIcon(session.window, icon);
      SDL_FreeSurface(icon);
    }
  }
  session.gl = SDL_GL_CreateContext(session.window);
  if (!session.gl) return std::string("Could not create the OpenGL context: ") + SDL_GetError();
  SDL_GL_MakeCurrent(session.window, session.gl);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  session.fonts = fonts.get();
  ImGui::CreateContext(prepared_atlas(*session.fonts));
  session.imgui = true;
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini in the working folder
  // A double-click of the toolkit's widgets is one of SDL's, whose click
  // count the canvas reads: the same half second. The toolkit's own 0.3 s,
  // counted in frames, misses a person's double-click on a slow frame.
  ImGui::GetIO().MouseDoubleClickTime = kDoubleClickSeconds;
  session.imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(session.window, session.gl);
  session.imgui_gl = ImGui_ImplOpenGL3_Init("#version 150");
  if (!session.imgui_sdl || !session.imgui_gl) return std::string("Could not set up the GUI toolkit");
  clipboard_with_stand_ins(ImGui::GetIO());

  SdlShell shell(session.window, wake, theme, session.fonts, options.visuals);
  shell.apply_theme(true);
  std::unique_ptr<ShellApp> app = creator(shell);
  if (!app) return std::string("The window could not be created");
  shell.run(*app, options);
  app.reset();  // released while the window and toolkit still exist
  return std::nullopt;
}

}  // namespace korvane
