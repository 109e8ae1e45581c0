#include "support/imgui_harness.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <exception>

#include "app/app_update.h"
#include "platform/fonts.h"
#include "platform/toolkit_text.h"
#include "ui/imgui/toolkit_chrome.h"
#include "window/window_panels.h"

namespace korvane::testing {

namespace {

// Destroyed when the program ends, after every test.
struct ProgramContext {
  ProgramContext() {
    context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGuiInputFeed::map_keys(io);
    install_font_set(kGuiZoom);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // no renderer uploads it
  }
  ~ProgramContext() { ImGui::DestroyContext(context); }
  ImGuiContext* context = nullptr;
};

}  // namespace

void use_imgui_context() {
  static ProgramContext program;
  ImGui::SetCurrentContext(program.context);
}

void ImGuiShell::begin_gui_frame() {
  if (frame_begun) return;
  frame_begun = true;
  // As the window's shell: the toolkit's frame begins even when memory ran
  // out while the events were handed over; the failure is told after.
  std::exception_ptr failure;
  try {
    FakeShell::begin_gui_frame();
    begin_toolkit_text_frame();
    input.feed(frame_events, ImGui::GetIO());
  } catch (...) {
    failure = std::current_exception();
  }
  ImGui::NewFrame();
  input.after_new_frame(ImGui::GetIO());
  if (failure) std::rethrow_exception(failure);
}

ImGuiHarness::ImGuiHarness(Vec2 display) {
  use_imgui_context();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(display.x, display.y);
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  io.DeltaTime = 1.0f / 60.0f;
  // A harness starts with nothing held down from an earlier test.
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  for (bool& b : io.MouseDown) b = false;
  for (bool& k : io.KeysDown) k = false;
  io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
  shell.window.inner_size = display;
  shell.zoom_factor = kGuiZoom;
}

ImGuiHarness::~ImGuiHarness() = default;

void ImGuiHarness::frame() {
  shell.frame_begun = false;
  run_frame();
  shell.begin_gui_frame();  // a frame whose body drew nothing still runs
  // As the window's shell: an active text field asks for text input
  // during the frame it draws.
  shell.text_focus = ImGui::GetCurrentContext()->WantTextInputNextFrame == 1;
  paint_toolkit_chrome();
  ImGui::Render();
  shell.frame_events.clear();
}

void ImGuiHarness::run_frame() {
  shell.begin_gui_frame();
  if (widgets) widgets();
}

void ImGuiHarness::move(Vec2 pos) {
  shell.frame_events.push(PointerEvent{PointerEvent::Kind::Move, pos, 0, {}, {}, 0});
  frame();
}

void ImGuiHarness::press(Vec2 pos, int button) {
  shell.frame_events.push(PointerEvent{PointerEvent::Kind::Move, pos, 0, {}, {}, 0});
  shell.frame_events.push(PointerEvent{PointerEvent::Kind::Press, pos, button, {}, {}, 1});
  frame();
}

void ImGuiHarness::release(Vec2 pos, int button) {
  shell.frame_events.push(PointerEvent{PointerEvent::Kind::Release, pos, button, {}, {}, 1});
  frame();
}

void ImGuiHarness::click(Vec2 pos, int button) {
  press(pos, button);
  release(pos, button);
}

void ImGuiHarness::key(int32_t logical, uint32_t physical, Modifiers mods) {
  shell.frame_events.push(KeyEvent{logical, physical, mods, true, false});
  frame();
  shell.frame_events.push(KeyEvent{logical, physical, mods, false, false});
  frame();
}

void ImGuiHarness::type(const std::string& text) {
  shell.frame_events.push(TextEvent{text});
  frame();
}

const ImDrawData* ImGuiHarness::draw_data() const { return ImGui::GetDrawData(); }

AppGuiHarness::AppGuiHarness(AppState& state, Vec2 display) : ImGuiHarness(display), app(state) {
  app.draw_panels = [this](AppState& a, Shell& s) {
    painter.shapes.clear();  // pictures stay, as in the window
    feedback = RecordingFeedback{};
    const float zoom = s.zoom();
    const Vec2 size = s.facts().inner_size;
    const UiRect area{0, 0, size.x / zoom, size.y / zoom};
    if (canvas_only)
      central_panel_contents(a, s, painter, area, *layers, pointer, feedback);
    else
      draw_window_panels(a, s, painter, area, *layers, pointer, feedback);
  };
}

AppGuiHarness::~AppGuiHarness() { app.draw_panels = nullptr; }

void AppGuiHarness::run_frame() { app_update(app, shell); }

}  // namespace korvane::testing
