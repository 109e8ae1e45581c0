#pragma once
// The frame's events, as the shell gathered them, fed into Dear ImGui 1.86's
// input state. That version keeps no queue of input: it reads which buttons
// and keys are down when its frame starts. A press and its release within
// one frame therefore keep the key down for that frame and release it when
// the next frame is fed, so that no tap is lost; the pointer's buttons show
// every change in a frame of its own (platform/button_frames.h).
//
// Events the frame's own steps consumed are left out. Pointer positions are
// window coordinates (desktop points), as ImGui's are; keys are matched by
// their position (the USB HID usage id, as SDL's scancodes).
#include <array>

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
  // Button changes wait for later frames.
  bool pending() const { return buttons_.pending(); }
  // Call after ImGui::NewFrame (platform/button_frames.h).
  void after_new_frame(ImGuiIO& io) const { mark_double_clicks(buttons_, io); }

 private:
  static constexpr size_t kKeys = 512;
  ButtonFrames buttons_;
  std::array<bool, kKeys> release_keys_{};
};

}  // namespace korvane
