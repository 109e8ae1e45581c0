/*
 * Builds the shortcut tables once as function-local statics and runs the keyboard step over one
 * frame's events. read_keyboard checks the focus flags first, then the colon, then either the
 * compact table alone or the full table with the clipboard rows as a fallback, followed by the
 * bare S display flip, the Shift-digit loop picks and the snap digits. Each stage takes its
 * presses through FrameEvents::consume_if or consume_shortcut, so a press taken by an earlier
 * stage is never seen by a later one. Within a table the rows are tried in order and the first
 * match wins.
 */
#include "app/keyboard_shortcuts.h"

#include <algorithm>
#include <vector>

#include "platform/keys.h"

namespace korvane {

namespace {

using K = CommandKind;

// Modifier sets for the table rows, with unnamed flags left false; the designated initializers
// list shift, ctrl and alt in that order, as C++ requires them to follow the declaration order of
// Modifiers.
constexpr Modifiers kNone{};
constexpr Modifiers kC{.ctrl = true};
constexpr Modifiers kS{.shift = true};
constexpr Modifiers kA{.alt = true};
constexpr Modifiers kCS{.shift = true, .ctrl = true};
constexpr Modifiers kAS{.shift = true, .alt = true};
constexpr Modifiers kCAS{.shift = true, .ctrl = true, .alt = true};

// table_row takes the first matching row, so order decides between rows that could both match a
// press: for Delete, Ctrl+Shift, Ctrl, Alt and Shift all come before the bare key. Delete and
// Backspace both fire Delete, and Ctrl+Y and Ctrl+Shift+Z both fire Redo.
std::vector<ShortcutEntry> make_full_table() {
  using namespace keys;
  return {
      {kCS, kSpace, K::PunchIn},
      {kCS, 'm', K::ToggleCompactView},
      {kCS, kDelete, K::DeleteAtCursor},
      {kCS, kLeft, K::GoToPreviousRegion},
      {kCS, kRight, K::GoToNextRegion},
      {kC, kComma, K::Preferences},
      {kCS, 'z', K::Redo},
      {kCS, 's', K::PackageProject},
      {kCS, 't', K::ToggleAlwaysOnTop},
      {kC, 't', K::NewTake},
      {kC, kF2, K::RenameAll},
      {kA, kF2, K::QuickRenameAll},
      {kNone, kF2, K::EditProperties},
      {kC, kDelete, K::Trim},
      {kA, kDelete, K::DeleteAfterLoop},
      {kS, kDelete, K::Clear},
      {kNone, kDelete, K::Delete},
      {kNone, kBackspace, K::Delete},
      {kC, 'o', K::LoadSample},
      {kC, 's', K::SaveSampleAs},
      {kC, 'z', K::Undo},
      {kC, 'y', K::Redo},
      {kNone, kInsert, K::InsertSilence},
      {kA, 'i', K::OpenInsertSilence},
      {kA, 'a', K::OpenAmp},
      {kC, 'n', K::Normalize},
      {kC, 'f', K::FadeIn},
      {kA, 'f', K::FadeOut},
      {kA, kLeft, K::Reverse},
      {kC, kLeft, K::ZoomOnSelectionLeft},
      {kC, kRight, K::ZoomOnSelectionRight},
      {kC, 'a', K::SelectZoomed},
      {kAS, 'm', K::SplitRegion},
      {kA, 'm', K::AddRegion},
      {kA, 'l', K::AddLoop},
      {kC, 'l', K::ToggleLoop},
      {kS, kLeft, K::PreviousLoop},
      {kS, kRight, K::NextLoop},
      {kA, 's', Command::with_option(K::AutoSlice, 1)},  // the middle sensitivity
      {kNone, 'm', K::AddMarker},
      {kNone, 'c', K::ToggleSmoothEditing},
      {kS, kSpace, K::PlayHalfSpeed},
      {kA, kSpace, K::PlayLooped},
      {kNone, kSpace, K::Play},
      {kS, 'r', K::RecordAppend},
      {kNone, 'r', K::Record},
      {kC, kPeriod, K::CancelRecording},
      {kNone, kUp, K::Deselect},
      {kNone, kDown, K::Deselect},
      {kNone, kLeft, K::SelectPreviousRegion},
      {kNone, kRight, K::SelectNextRegion},
      {kNone, kPageUp, K::ZoomIn},
      {kNone, kPageDown, K::ZoomOut},
      {kNone, kHome, K::ZoomFull},
      {kNone, kEnd, K::ZoomToSelection},
  };
}

// Besides Ctrl+Shift+M, Escape also toggles the compact view; every other row plays or records.
std::vector<ShortcutEntry> make_compact_table() {
  using namespace keys;
  return {
      {kCS, 'm', K::ToggleCompactView}, {kNone, kEscape, K::ToggleCompactView}, {kS, kSpace, K::PlayHalfSpeed},
      {kNone, kSpace, K::Play},         {kS, 'r', K::RecordAppend},              {kNone, 'r', K::Record},
      {kC, kPeriod, K::CancelRecording},
  };
}

// Null for every other event kind and for key releases, so callers test one pointer.
const KeyEvent* key_press(const ShellEvent& ev) {
  const auto* key = std::get_if<KeyEvent>(&ev);
  return key && key->pressed ? key : nullptr;
}

// Ctrl or Alt held makes it false; the super flag is not looked at.
bool shift_only(const Modifiers& m) { return m.shift && !m.ctrl && !m.alt; }

// ":" as a Colon key, as Shift with the Semicolon key (by name or by
// position, so that every layout reaches it) or as typed text.
bool is_colon(const ShellEvent& ev) {
  if (const KeyEvent* key = key_press(ev)) {
    if (key->logical == keys::kColon) return true;
    // Ctrl or Alt together with Semicolon is not a colon.
    return shift_only(key->mods) && (key->logical == keys::kSemicolon || key->physical == keys::kPosSemicolon);
  }
  // A non-key event counts only as text that is exactly ":".
  const auto* text = std::get_if<TextEvent>(&ev);
  return text && text->text == ":";
}

bool is_digit_1_to_9(int32_t logical) { return logical >= '1' && logical <= '9'; }
// Any physical code from kPos1 to kPos9 inclusive counts as a digit position.
bool is_position_1_to_9(uint32_t physical) { return physical >= keys::kPos1 && physical <= keys::kPos9; }

// The row of `table` a press fires: the first that matches it.
const ShortcutEntry* table_row(std::span<const ShortcutEntry> table, const KeyEvent& key) {
  for (const ShortcutEntry& e : table)
    if (matches_shortcut(key, e.key, e.modifiers)) return &e;
  return nullptr;
}

// The clipboard row of a press: each matches only its own modifiers.
const ShortcutEntry* clipboard_row(const KeyEvent& key) {
  // Ctrl must be held and Shift and Alt must equal the row's own, so Ctrl+Alt+V matches no row and
  // Ctrl+Alt+Shift+V matches only PasteMix. The row's ctrl flag is not read, because every
  // clipboard row asks for Ctrl.
  for (const ShortcutEntry& e : clipboard_shortcut_table())
    if (key.logical == e.key && key.mods.ctrl && key.mods.shift == e.modifiers.shift &&
        key.mods.alt == e.modifiers.alt)
      return &e;
  return nullptr;
}

// Every press a table knows pushes its row's command, in the order the keys
// were pressed: keys typed faster than the frames come (a slow frame on a
// busy machine) are neither lost nor taken out of turn, so Ctrl+Z then
// Ctrl+Shift+Z in one frame undoes, then redoes. A key held down acts once
// a frame: auto-repeats of a row already fired in this frame go with it.
void fire_presses(std::span<const ShortcutEntry> table, bool clipboard, FrameEvents& events, CommandQueue& out) {
  // Row pointers compared by address. A fresh press pushes even when its row has already fired, so
  // two quick Ctrl+Z presses in one frame undo twice.
  std::vector<const ShortcutEntry*> fired;
  events.consume_if([&](const ShellEvent& ev) {
    const KeyEvent* key = key_press(ev);
    if (!key) return false;
    const ShortcutEntry* row = table_row(table, *key);
    // Clipboard rows are tried only after the table misses, and only when the caller asks for
    // them.
    if (!row && clipboard) row = clipboard_row(*key);
    // A press that no row knows is left in the events for the later stages and for widgets.
    if (!row) return false;
    // Example: a repeat of Ctrl+Z, then Ctrl+Z, then another repeat in one frame gives two Undo
    // commands. The first repeat fires because its row has not fired yet, and the last is dropped.
    if (!key->repeat || std::find(fired.begin(), fired.end(), row) == fired.end()) {
      out.push_back(row->command);
      fired.push_back(row);
    }
    // Consumed even when a repeat pushed nothing, so a widget never sees it.
    return true;
  });
}

// Collects every pick first with the read-only scan, then consumes the Shift-digit presses in one
// pass and pushes SelectLoop for each pick in order. The consume test does not check repeat, so
// held-key repeats are swallowed too, though they picked nothing.
void select_loops(FrameEvents& events, CommandQueue& out) {
  std::vector<uint64_t> picked;
  size_t cursor = 0;
  while (auto index = next_loop_digit_key(events, cursor)) picked.push_back(*index);
  // With no fresh pick nothing is consumed, not even repeats.
  if (picked.empty()) return;
  events.consume_if([](const ShellEvent& ev) {
    const KeyEvent* key = key_press(ev);
    return key && shift_only(key->mods) &&
           (is_digit_1_to_9(key->logical) || key->logical == keys::kExclaim || is_position_1_to_9(key->physical));
  });
  for (uint64_t index : picked) out.push_back(Command::with_index(K::SelectLoop, index));
}

// 0 turns snapping off, and 1 to 5 toggle options 0 to 4: '3' gives ToggleSnap with option 2. The
// keys 6 to 9 are left for others.
void snap_digits(FrameEvents& events, CommandQueue& out) {
  if (events.consume_shortcut('0', kNone)) out.push_back(K::SnapOff);
  for (uint8_t target = 0; target < 5; ++target)
    if (events.consume_shortcut('1' + target, kNone)) out.push_back(Command::with_option(K::ToggleSnap, target));
}

}  // namespace

std::span<const ShortcutEntry> full_shortcut_table() {
  static const std::vector<ShortcutEntry> table = make_full_table();
  return table;
}

std::span<const ShortcutEntry> compact_shortcut_table() {
  static const std::vector<ShortcutEntry> table = make_compact_table();
  return table;
}

std::span<const ShortcutEntry> clipboard_shortcut_table() {
  static const std::vector<ShortcutEntry> table = {{kC, 'x', K::Cut},
                                                    {kC, 'c', K::Copy},
                                                    {kC, 'v', K::PasteInsert},
                                                    {kCS, 'v', K::PasteReplace},
                                                    {kCAS, 'v', K::PasteMix}};
  return table;
}

// Consumed entries are skipped, and cursor ends just past the entry returned, so the next call
// resumes there; the function reads the events and never consumes them.
std::optional<uint64_t> next_loop_digit_key(const FrameEvents& events, size_t& cursor) {
  const auto& entries = events.entries();
  while (cursor < entries.size()) {
    const auto& entry = entries[cursor++];
    if (entry.consumed) continue;
    const KeyEvent* key = key_press(entry.event);
    if (!key || key->repeat || !shift_only(key->mods)) continue;
    // The physical position is checked before the logical key, so a layout whose shifted first key
    // yields another character still gives 0.
    if (is_position_1_to_9(key->physical)) return key->physical - keys::kPos1;
    if (is_digit_1_to_9(key->logical)) return static_cast<uint64_t>(key->logical - '1');
    if (key->logical == keys::kExclaim) return 0;
  }
  return std::nullopt;
}

// The colon ends the step at once, with an empty line, and leaves every other key of the frame
// unconsumed. Compact mode fires only its own table and skips the clipboard rows, the display
// flip, the loop picks and the snap digits.
void read_keyboard(AppState& app, FrameEvents& events, bool text_focus) {
  if (text_focus || app.command_line_focus || app.tempo_edit_focus) return;
  if (events.consume_if(is_colon)) {
    app.command_line_open = true;
    app.command_line_focus = true;
    app.command_line_text.clear();
    return;
  }
  CommandQueue& out = app.commands;
  if (app.compact) {
    fire_presses(compact_shortcut_table(), false, events, out);
    return;
  }
  fire_presses(full_shortcut_table(), true, events, out);
  // Runs after the table, whose rows for 's' all ask for modifiers, so only bare S reaches here.
  // Any display mode other than Spectrum becomes Spectrum.
  if (events.consume_shortcut('s', kNone))
    app.display = app.display == DisplayMode::Spectrum ? DisplayMode::Waveform : DisplayMode::Spectrum;
  select_loops(events, out);
  snap_digits(events, out);
}

}  // namespace korvane
