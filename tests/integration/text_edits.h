#pragma once
// Names and titles edited in the real window as a person edits them: a
// sample with a side file of marks, its dialogs opened by keys and clicks,
// text typed through the X server (as a keyboard or an input method gives
// it), and the sample saved through the desktop's chooser.
#include <functional>
#include <string>

#include "integration/window_harness.h"
#include "project/side_file.h"
#include "support/channel_vectors.h"

namespace korvane::window_test {

inline constexpr uint32_t kTextRate = 48000;
inline constexpr uint64_t kTextFrames = 10 * kTextRate;

// Writes ten seconds of a sample at `wav`; its side file's fields, for the
// test's marks.
inline SampleFile sample_with_side_file(const fs::path& wav) {
  EXPECT_FALSE(write_wav(wav.string(), kTextRate, ChannelVectors(1, std::vector<float>(kTextFrames, 0.1f)), 16, false));
  SampleFile side;
  side.format = std::string(kSampleFileFormat);
  side.version = kSampleFileVersion;
  side.len = kTextFrames;
  side.rate = kTextRate;
  side.meta.rate = kTextRate;
  return side;
}

// Types `utf8` on the focused window; xdotool reads it in a UTF-8 locale
// and gives each character through a key of its own, as a keyboard or an
// input method would. A character its keyboard map lacks it binds to a
// spare key for the moment of the press and unbinds after the delay: a
// window that reads the key after that finds no character on it, so the
// delay leaves a busy window time.
inline bool type_text(const std::string& utf8) {
  const pid_t pid = spawn({"xdotool", "type", "--delay", "250", utf8},
                          {"DISPLAY=:" + std::to_string(g_x.number), "LC_ALL=C.UTF-8"}, "/dev/null");
  return pid > 0 && wait_exit(pid, 10s) == 0;
}

// The 40 by 40 pixels of window `w` around `dx`, `dy` from its middle.
inline Picture area_of(Window w, int dx = 0, int dy = 0) {
  const Geometry g = geometry(w);
  return capture_rgb({g.x + g.w / 2 + dx - 20, g.y + g.h / 2 + dy - 20, 40, 40});
}

inline size_t pixels_differing(const Picture& a, const Picture& b) {
  size_t differing = 0;
  for (size_t i = 0; i < a.px.size() && i < b.px.size(); ++i) differing += a.px[i] != b.px[i];
  return differing;
}

// Whether something (a dialog, a list) covers the area of `w` around `dx`,
// `dy` from its middle that `plain` showed before.
inline bool covered(Window w, const Picture& plain, int dx = 0, int dy = 0) {
  return pixels_differing(area_of(w, dx, dy), plain) > plain.px.size() / 4;
}

inline bool middle_covered(Window w, const Picture& plain) { return covered(w, plain); }
inline Picture middle_of(Window w) { return area_of(w); }

// Clicks window `w` at `dx`, `dy` from its middle, in its pixels.
inline bool click_at(Window w, int dx, int dy) {
  const Geometry g = geometry(w);
  return xdotool({"mousemove", std::to_string(g.x + g.w / 2 + dx), std::to_string(g.y + g.h / 2 + dy), "click", "1"});
}

// Saves the open sample with Ctrl+S where the chooser proposes, the title
// as its name beside the file (`wav`, removed first with its side file so
// that nothing asks to replace them); Return is pressed again while nothing
// is saved, for a chooser still settling under load. The side file's text.
inline std::string save_through_the_chooser(pid_t pid, Window w, const fs::path& wav) {
  const fs::path side_path = side_file_path(wav);
  fs::remove(wav);
  fs::remove(side_path);
  if (!press_key("ctrl+s")) return "ctrl+s not pressed";
  std::vector<Window> chooser;
  if (!wait_for([&] { return !(chooser = other_windows(pid, w)).empty(); }, 20s)) return "no file chooser";
  const std::string chooser_window = std::to_string(chooser.front());
  const bool saved = wait_for(
      [&] {
        if (fs::exists(side_path)) return true;
        if (!other_windows(pid, w).empty()) xdotool({"windowfocus", "--sync", chooser_window, "key", "Return"});
        return wait_for([&] { return fs::exists(side_path); }, 3s);
      },
      30s);
  // The side file is put in place whole (written beside it, then renamed).
  return saved ? read_file(side_path) : "nothing saved as " + side_path.string();
}

// Opens the dialog of the marker at the left of the lanes (at the start of
// a sample in full view) by a double-click on its flag.
inline bool open_first_marker_dialog(Window w) {
  const Geometry g = geometry(w);
  const auto at = [](int origin, float points) { return std::to_string(origin + std::lround(points * kGuiZoom)); };
  return xdotool({"mousemove", at(g.x, 58 + 1), at(g.y, kCanvasTop + 22 + 6), "sleep", "0.3", "click", "--repeat", "2",
                  "--delay", "100", "1", "sleep", "0.3", "mousemove", at(g.x, 4), at(g.y + g.h, -4)});
}

// A dialog opened by `open` takes `typed` at the end of the field that has
// the keys, and closes on Enter: the dialog covers the middle of the
// window while it is open. The marker's dialog gives its Name field the
// keys by a click (`needs_click`); the sample's properties give them to the
// Title at once. Empty when done, else what did not happen. `shot`: a
// screenshot's name, taken with the typed text in the field.
inline std::string edit_in_dialog(Window w, const std::function<bool()>& open, const std::string& typed,
                                  bool needs_click, const std::string& shot = {}) {
  const Picture plain = middle_of(w);
  const auto is_covered = [&] { return middle_covered(w, plain); };
  // Under load a double-click can reach the window as two clicks: ask again
  // while nothing covers the middle.
  bool shown = false;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) shown = open() && wait_for(is_covered, 20s);
  if (!shown) return "the dialog did not open";
  if (needs_click) {
    // A click into the Name field (40, -99 pixels from the window's middle)
    // gives it the keys, as a person gives them: Tab would go nowhere when
    // the double-click's last press, reaching a busy window in the frame
    // the dialog opens, gave the focus to the window behind. The field
    // takes the keys a frame after the click: an End sent before that frame
    // would go nowhere.
    const Geometry g = geometry(w);
    const Picture before = capture_rgb(g);
    const auto active = [&] { return pixels_differing(capture_rgb(g), before) > 50; };
    if (!click_at(w, 40, -99) || !wait_for(active, 10s)) return "a click did not give the Name field the keys";
  }
  if (!press_key("End") || !type_text(typed)) return "the keys could not be sent";
  if (!shot.empty()) {
    // Drawn once its glyphs are in.
    std::this_thread::sleep_for(500ms);
    screenshot(shot);
  }
  if (!press_key("Return")) return "Return could not be sent";
  return wait_for([&] { return !is_covered(); }, 10s) ? "" : "the dialog did not close";
}

// Opens the sample's properties with F2 (the Title field takes the keys,
// its text selected), presses `keys`, types `typed` and closes them with
// Enter: true once the dialog opened and closed.
inline bool edit_title(Window w, const std::vector<std::string>& keys, const std::string& typed) {
  const Picture plain = middle_of(w);
  const auto is_covered = [&] { return middle_covered(w, plain); };
  if (!press_key("F2") || !wait_for(is_covered, 20s)) return false;
  if (!typed.empty()) {
    for (const std::string& k : keys)
      if (!press_key(k)) return false;
    if (!type_text(typed) || !press_key("Return")) return false;
  } else {
    // The keys one after another, as quick hands press them.
    std::vector<std::string> args{"key"};
    args.insert(args.end(), keys.begin(), keys.end());
    args.push_back("Return");
    if (!xdotool(args)) return false;
  }
  return wait_for([&] { return !is_covered(); }, 20s);
}

}  // namespace korvane::window_test
