/*
 * Checks keyboard_steps_taken, which flags the queued keyboard steps the current frame takes;
 * frames_of feeds the untaken steps back, frame after frame, to show where the frames split. In
 * the cases, a frame ends with the first key press the toolkit acts on (a Ctrl shortcut, Enter or
 * an arrow), while plain letters and text share a frame, and a key's release comes in a frame
 * after its press.
 */
#include "platform/key_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// Keys by position (USB HID usage ids).
constexpr uint32_t kA = 4, kV = 25, kEnter = 40, kLeft = 80, kCtrl = 224;

// The ctrl flag gives the modifiers held at that step, so Ctrl's own press carries it and its
// release does not.
KeyboardStep press(uint32_t key, bool ctrl = false) {
  return {KeyboardStep::Kind::Press, key, Modifiers{.ctrl = ctrl}};
}
KeyboardStep release(uint32_t key, bool ctrl = false) {
  return {KeyboardStep::Kind::Release, key, Modifiers{.ctrl = ctrl}};
}
KeyboardStep text() { return {}; }

std::string name_of(const KeyboardStep& s) {
  if (s.kind == KeyboardStep::Kind::Text) return "text";
  const std::string key = s.key == kA ? "A" : s.key == kV ? "V" : s.key == kEnter ? "Enter" : s.key == kLeft ? "Left"
                                                                                 : s.key == kCtrl ? "Ctrl" : "?";
  return key + (s.kind == KeyboardStep::Kind::Press ? "+" : "-");
}

// The frames the steps take, arriving all at once: each frame's steps in
// the order the toolkit gets them, the frames apart by " | ".
std::string frames_of(std::vector<KeyboardStep> steps) {
  std::string out;
  // The 20-frame cap ends the loop if a frame ever takes no step, so the test fails rather than
  // hangs.
  for (int frame = 0; !steps.empty() && frame < 20; ++frame) {
    // taken has one flag per step, in the same order as steps.
    const std::vector<bool> taken = keyboard_steps_taken(steps);
    std::vector<KeyboardStep> waiting;
    std::string shown;
    for (size_t i = 0; i < steps.size(); ++i) {
      // Steps not taken keep their order and wait for the next frame.
      if (!taken[i]) {
        waiting.push_back(steps[i]);
        continue;
      }
      shown += (shown.empty() ? "" : " ") + name_of(steps[i]);
    }
    out += (out.empty() ? "" : " | ") + shown;
    steps = std::move(waiting);
  }
  return out;
}

TEST(KeyFrames, AFrameTakesTheKeyboardUpToTheFirstKeyTheToolkitActsOn) {
  const struct {
    const char* name;
    std::vector<KeyboardStep> steps;
    std::string frames;
  } cases[] = {
      {"Ctrl+A, Ctrl+V and Enter in one slow frame",
       {press(kCtrl, true), press(kA, true), release(kA, true), release(kCtrl), press(kCtrl, true), press(kV, true),
        release(kV, true), release(kCtrl), press(kEnter), release(kEnter)},
       "Ctrl+ A+ | A- Ctrl- Ctrl+ V+ | V- Ctrl- Enter+ | Enter-"},
      {"typed letters", {press(kA), text(), release(kA), press(kV), text(), release(kV)},
       "A+ text V+ text | A- V-"},
      {"text typed after an arrow key waits for it", {press(kLeft), release(kLeft), text()}, "Left+ | Left- text"},
      {"an arrow key after text goes with it", {text(), press(kLeft), release(kLeft)}, "text Left+ | Left-"},
      {"a letter with Ctrl is a shortcut", {press(kA, true), press(kV, true)}, "A+ | V+"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frames_of(c.steps), c.frames);
  }
}

}  // namespace
}  // namespace korvane
