#pragma once
// The frame's events, as the shell gathered them, fed into Dear ImGui 1.86's
// input state. That version keeps no queue of input: it reads which buttons
// and keys are down when its frame starts. The keyboard reaches it a frame
// at a time as the window's shell gives it (platform/key_frames.h); the
// pointer's buttons show every change in a frame of its own
// (platform/button_frames.h).
//
// Events the frame's own steps consumed are left out. Pointer positions are
// window coordinates (desktop points), as ImGui's are; keys are matched by
// their position (the USB HID usage id, as SDL's scancodes).
#include <vector>

#include <imgui.h>

#include "platform/button_frames.h"
#include "platform/shell.h"

namespace korvane {

class ImGuiInputFeed {
 public:
  // Points io.KeyMap at the key positions that key events carry.
  static void map_keys(ImGuiIO& io);

  // Feeds the unconsumed events of one frame; call before ImGui::NewFrame.
  void feed(const FrameEvents& events, ImGuiIO& io);
  // Button changes or keys wait for later frames.
  bool pending() const { return buttons_.pending() || !waiting_.empty(); }
  // Call after ImGui::NewFrame (platform/button_frames.h).
  void after_new_frame(ImGuiIO& io) const { mark_double_clicks(buttons_, io); }

 private:
  static constexpr size_t kKeys = 512;
  ButtonFrames buttons_;
  std::vector<ShellEvent> waiting_;  // keyboard events for later frames
};

}  // namespace korvane
