#pragma once
// What the window last put on screen, kept so that a frame drawing exactly
// the same is not drawn again. Without a graphics card every frame's
// pixels cost the processor: the frames that only settle the toolkit after
// a key or a click (its release, the next frame's hover) mostly repeat the
// one before, and would cost as much as the frame that showed the change.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// Counts changes to the pictures the toolkit draws with (the font atlas,
// images of the painter): the same draw data over a changed picture is a
// different frame.
uint64_t gui_texture_generation();
void note_gui_texture_change();

class DrawnFrame {
 public:
  // True when `data` over a window cleared to `clear`, with the textures as
  // they are now, draws what the last frame drew; otherwise it becomes the
  // last frame.
  bool repeats(const ImDrawData& data, const ImVec4& clear);
  // The window's pixels are no longer what was drawn (shown again, resized,
  // exposed): the next frame is drawn whatever it holds.
  void forget() { last_.clear(); }

 private:
  std::vector<std::byte> last_, next_;
};

}  // namespace korvane
