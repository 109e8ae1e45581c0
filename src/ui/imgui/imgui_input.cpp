/*
 * Turns one frame of shell events into Dear ImGui 1.86's input state. Wheel events add to the
 * scroll amounts and pointer events set the position. Button presses and releases go into
 * ButtonFrames, which gives MouseDown one state per button per frame. Key and text events, after
 * any left over from earlier frames, are checked by keyboard_steps_taken. Those not taken, and all
 * after a text event the toolkit refused, stay in waiting_ for the next feed. map_keys must fill
 * KeyMap, because KeysDown is indexed by HID usage id.
 */
#include "ui/imgui/imgui_input.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/key_frames.h"
#include "platform/toolkit_text.h"

namespace korvane {

namespace {

// USB HID usage ids of the keys ImGui asks for.
constexpr int kHidA = 4, kHidC = 6, kHidV = 25, kHidX = 27, kHidY = 28, kHidZ = 29;
constexpr int kHidEnter = 40, kHidEscape = 41, kHidBackspace = 42, kHidTab = 43, kHidSpace = 44;
constexpr int kHidInsert = 73, kHidHome = 74, kHidPageUp = 75, kHidDelete = 76, kHidEnd = 77, kHidPageDown = 78;
constexpr int kHidRight = 79, kHidLeft = 80, kHidDown = 81, kHidUp = 82, kHidKeypadEnter = 88;

// ImGui's mouse buttons: 0 primary, 1 secondary, 2 middle; ours count 1
// primary, 2 middle, 3 secondary.
int imgui_button(int button) {
  // For example, our 3 (secondary) becomes ImGui's 1, and 4 and 5 become 3 and 4. Any other button
  // gives -1 and is ignored.
  switch (button) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return button >= 4 && button <= 5 ? button - 1 : -1;
  }
}

}  // namespace

void ImGuiInputFeed::map_keys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = kHidTab;
  io.KeyMap[ImGuiKey_LeftArrow] = kHidLeft;
  io.KeyMap[ImGuiKey_RightArrow] = kHidRight;
  io.KeyMap[ImGuiKey_UpArrow] = kHidUp;
  io.KeyMap[ImGuiKey_DownArrow] = kHidDown;
  io.KeyMap[ImGuiKey_PageUp] = kHidPageUp;
  io.KeyMap[ImGuiKey_PageDown] = kHidPageDown;
  io.KeyMap[ImGuiKey_Home] = kHidHome;
  io.KeyMap[ImGuiKey_End] = kHidEnd;
  io.KeyMap[ImGuiKey_Insert] = kHidInsert;
  io.KeyMap[ImGuiKey_Delete] = kHidDelete;
  io.KeyMap[ImGuiKey_Backspace] = kHidBackspace;
  io.KeyMap[ImGuiKey_Space] = kHidSpace;
  io.KeyMap[ImGuiKey_Enter] = kHidEnter;
  io.KeyMap[ImGuiKey_Escape] = kHidEscape;
  io.KeyMap[ImGuiKey_KeyPadEnter] = kHidKeypadEnter;
  io.KeyMap[ImGuiKey_A] = kHidA;
  io.KeyMap[ImGuiKey_C] = kHidC;
  io.KeyMap[ImGuiKey_V] = kHidV;
  io.KeyMap[ImGuiKey_X] = kHidX;
  io.KeyMap[ImGuiKey_Y] = kHidY;
  io.KeyMap[ImGuiKey_Z] = kHidZ;
}

void ImGuiInputFeed::feed(const FrameEvents& events, ImGuiIO& io) {
  // Events left from earlier frames come first, so the keyboard keeps its order across frames.
  std::vector<ShellEvent> keyboard = std::exchange(waiting_, {});
  for (const FrameEvents::Entry& entry : events.entries()) {
    if (entry.consumed) continue;
    std::visit(
        [&](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, PointerEvent>) {
            if (e.kind == PointerEvent::Kind::Wheel) {
              // Wheel amounts add up, so several wheel events in one frame scroll by their sum.
              io.MouseWheel += e.wheel.y;
              io.MouseWheelH += e.wheel.x;
              return;
            }
            io.MousePos = ImVec2(e.pos.x, e.pos.y);
            int b = imgui_button(e.button);
            // A move, or a button ImGui lacks, only updates the position.
            if (b < 0 || e.kind == PointerEvent::Kind::Move) return;
            // The click count goes along so that double clicks can be marked after NewFrame.
            buttons_.push(static_cast<size_t>(b), e.kind == PointerEvent::Kind::Press, e.clicks);
          } else if constexpr (std::is_same_v<T, KeyEvent> || std::is_same_v<T, TextEvent>) {
            keyboard.push_back(e);
          }
        },
        entry.event);
  }
  // The keyboard a frame at a time, as the window's shell gives it.
  std::vector<KeyboardStep> steps;
  for (const ShellEvent& ev : keyboard) {
    if (const auto* k = std::get_if<KeyEvent>(&ev))
      steps.push_back({k->pressed ? KeyboardStep::Kind::Press : KeyboardStep::Kind::Release, k->physical, k->mods});
    else
      steps.push_back({});
  }
  const std::vector<bool> taken = keyboard_steps_taken(steps);
  bool stalled = false;
  for (size_t i = 0; i < keyboard.size(); ++i) {
    // Once one event waits, every later one waits too, so nothing overtakes it.
    if (stalled || !taken[i]) {
      waiting_.push_back(keyboard[i]);
      continue;
    }
    if (const auto* t = std::get_if<TextEvent>(&keyboard[i])) {
      // When the toolkit refuses the text, the event waits and the frame's keyboard stops here.
      if (!type_into_toolkit(t->text)) {
        stalled = true;
        waiting_.push_back(keyboard[i]);
      }
      continue;
    }
    const KeyEvent& e = std::get<KeyEvent>(keyboard[i]);
    // The modifiers come from the last key event taken this frame.
    io.KeyShift = e.mods.shift;
    io.KeyCtrl = e.mods.ctrl;
    io.KeyAlt = e.mods.alt;
    io.KeySuper = e.mods.super;
    // Keys numbered 512 or above are dropped, because they fall outside KeysDown.
    if (e.physical < kKeys) io.KeysDown[e.physical] = e.pressed;
  }
  // Each button gets one queued state this frame; changes still queued wait for later frames.
  for (size_t b = 0; b < ButtonFrames::kButtons; ++b) io.MouseDown[b] = buttons_.next_frame(b);
}

}  // namespace korvane
