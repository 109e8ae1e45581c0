#pragma once
// The desktop's file chooser, which the window runs in a process of its
// own, driven as a person would: wait until it is drawn and holds the
// keyboard, type the name, see that its field took the name (copied back
// through the clipboard), then press Return. A loaded machine takes seconds
// to ready a chooser and can lose keys meanwhile; what did not take is typed
// again, never guessed from a fixed time.
#include <algorithm>

#include "integration/window_harness.h"

namespace korvane::window_test {

// Whether the keyboard focus is on `w` or on a window inside it.
inline bool holds_focus(Window w) {
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(g_x.display, &focused, &revert);
  for (int depth = 0; focused != 0 && depth < 16; ++depth) {
    if (focused == w) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(g_x.display, focused, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    focused = parent;
  }
  return false;
}

// Whether `w` is a popup (a completion list, a menu) rather than a window.
inline bool is_popup(Window w) {
  XWindowAttributes attr{};
  return XGetWindowAttributes(g_x.display, w, &attr) && attr.override_redirect;
}

// The chooser that `pid` opened over `main`, once it is mapped, holds the
// keyboard focus and is drawn: more than one colour, the same picture a
// moment apart but for a text cursor's blink. None after `timeout`.
inline std::optional<Window> ready_chooser(pid_t pid, Window main, std::chrono::milliseconds timeout = 60s) {
  std::optional<Window> ready;
  wait_for(
      [&] {
        std::vector<Window> shown = other_windows(pid, main);
        std::erase_if(shown, is_popup);
        if (shown.empty()) return false;
        const Window c = shown.front();
        if (!holds_focus(c) && !(xdotool({"windowfocus", "--sync", std::to_string(c)}) && holds_focus(c)))
          return false;
        const Geometry g = geometry(c);
        const Brightness first = capture(g);
        std::this_thread::sleep_for(300ms);
        const Brightness second = capture(g);
        if (first.sum.empty() || first.sum.size() != second.sum.size()) return false;
        size_t changed = 0;
        for (size_t i = 0; i < first.sum.size(); ++i) changed += first.sum[i] != second.sum[i];
        if (changed > first.sum.size() / 1000) return false;
        if (std::adjacent_find(first.sum.begin(), first.sum.end(), std::not_equal_to<>()) == first.sum.end())
          return false;
        ready = c;
        return true;
      },
      timeout);
  return ready;
}

// How a chooser is answered: the keys that reach its text field (an open's
// location needs Ctrl+L; a save's name has the focus already), and whether
// the desktop's "Replace?" is answered Replace after Return.
struct ChooserAnswer {
  std::vector<std::string> to_field;
  bool replace = false;
};

// Names `path` in the chooser `pid` opened over `main` and waits for it to
// close. `scratch` is a file for the clipboard's text. Empty once the
// chooser took the name and closed, else what went wrong.
inline std::string name_in_chooser(pid_t pid, Window main, const fs::path& path, const fs::path& scratch,
                                   const ChooserAnswer& answer = {}) {
  auto closed = [&] { return other_windows(pid, main).empty(); };
  std::string problem = "no file chooser";
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::optional<Window> chooser = ready_chooser(pid, main);
    if (!chooser) return closed() ? problem : "the file chooser never took the focus";
    const std::string id = std::to_string(*chooser);
    // The clipboard holds something else first, so that the copy below
    // shows what the field holds now.
    if (!set_clipboard_text("-", scratch)) return "the clipboard could not be set";
    std::vector<std::string> keys{"windowfocus", "--sync", id};
    for (const std::string& k : answer.to_field) keys.insert(keys.end(), {"key", k, "sleep", "0.2"});
    // `type` takes every argument after it as text: the copy is a call of its own.
    // A character the keyboard map lacks is bound to a spare key only
    // around its press; a busy chooser reads it too late at a short delay.
    const std::string& p = path.string();
    const bool unmapped = std::any_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    keys.insert(keys.end(), {"key", "ctrl+a", "type", "--delay", unmapped ? "250" : "20", p});
    if (!xdotool(keys) || !xdotool({"windowfocus", "--sync", id, "key", "ctrl+a", "ctrl+c"})) {
      problem = "the keys could not be sent";
      continue;
    }
    // A folder's name comes back completed with its slash.
    auto took = [&] {
      const std::optional<std::string> held = clipboard_text(scratch);
      return held && (*held == path.string() || *held == path.string() + "/");
    };
    if (!wait_for(took, 5s)) {
      problem = "the chooser's field did not take " + path.string() + " (it held \"" +
                clipboard_text(scratch).value_or("<nothing>") + "\")";
      continue;
    }
    // Return, pressed again while the chooser stays: one that still reads
    // the typed name's folder can let the first pass. The desktop's
    // "Replace?" is a window of the chooser's own, answered Replace.
    const bool answered = wait_for(
        [&] {
          if (closed()) return true;
          std::optional<Window> question;
          for (Window o : other_windows(pid, main))
            if (o != *chooser && !is_popup(o)) question = o;
          if (question && answer.replace)
            xdotool({"windowfocus", "--sync", std::to_string(*question), "key", "alt+r"});
          else if (!question)
            xdotool({"windowfocus", "--sync", id, "key", "End", "Return"});
          return wait_for(closed, 3s);
        },
        30s);
    if (answered) return "";
    problem = "the chooser stayed after Return";
  }
  return problem;
}

// Closes the chooser with Escape, pressed again while it stays (a chooser
// still settling misses keys). False when it stayed.
inline bool dismiss_chooser(pid_t pid, Window main) {
  auto closed = [&] { return other_windows(pid, main).empty(); };
  return wait_for(
      [&] {
        if (closed()) return true;
        const std::optional<Window> chooser = ready_chooser(pid, main, 10s);
        if (chooser) xdotool({"windowfocus", "--sync", std::to_string(*chooser), "key", "Escape"});
        return wait_for(closed, 3s);
      },
      60s);
}

}  // namespace korvane::window_test
