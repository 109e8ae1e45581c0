#pragma once
// The keyboard step of the frame: turns this frame's key presses into
// commands through two fixed shortcut tables, each press in the order it
// came (a held key's auto-repeats once a frame), and acts at once on a few
// keys (":" opens the colon line, S flips the display, Shift with a digit
// picks a loop, the plain digits set the snap targets). It consumes what it
// acts on, so no widget sees those presses afterwards.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "app/app_state.h"
#include "platform/shell.h"

namespace korvane {

// One row of a shortcut table. Ctrl stands for the command key; the super
// flag is never asked for.
struct ShortcutEntry {
  Modifiers modifiers;
  int32_t key = 0;  // logical key
  Command command;
};

// The full window's table (55 rows) and the mini view's (7 rows), in the
// order that decides which row wins: a row asking for more modifiers stands
// before one asking fewer for the same key.
std::span<const ShortcutEntry> full_shortcut_table();
std::span<const ShortcutEntry> compact_shortcut_table();

// The clipboard keys of the full window: Ctrl+X, Ctrl+C and Ctrl+V (Cut,
// Copy, Paste insert), Ctrl+Shift+V (Paste replace) and Ctrl+Alt+Shift+V
// (Paste mix). Each matches only its own modifiers: Ctrl+Alt+V is no paste.
std::span<const ShortcutEntry> clipboard_shortcut_table();

// The next loop index 0..8 picked with Shift and a digit (Shift+1 or "!"
// gives 0, Shift+9 gives 8), reading the events from `cursor` on and moving
// it past the event returned; none when no such press is left. Releases,
// auto-repeats and presses with Ctrl or Alt held are skipped.
std::optional<uint64_t> next_loop_digit_key(const FrameEvents& events, size_t& cursor);

// The keyboard step. Nothing happens while a text field holds the focus
// (`text_focus`) or has a pending focus request (the colon line, the tempo
// field): a key typed right after ":" belongs to the line, not to a shortcut.
void read_keyboard(AppState& app, FrameEvents& events, bool text_focus);

}  // namespace korvane
