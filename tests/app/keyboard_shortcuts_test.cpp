/*
 * Tests how read_keyboard turns one frame's shell events into queued commands, display flips and
 * the colon command line, in both the full and the compact view. The Keyboard fixture reuses one
 * app across cases. Each run pushes the events into a FrameEvents, clears the command queue, reads
 * the keyboard and returns the queue, and afterwards the consumed flags show which events were
 * taken. A table of cases covers modifier combinations, order within a frame, auto-repeat, snap
 * digits, the colon line and the focus guard. Further tests check that every shortcut row is
 * reachable, that loop digits are read by key position, and that app_update passes the shell's
 * text focus through.
 */
#include "app/keyboard_shortcuts.h"

#include <gtest/gtest.h>

#include "app/app_update.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/keys.h"

namespace korvane {
namespace {

using K = CommandKind;
using namespace keys;

constexpr Modifiers kC{.ctrl = true};
constexpr Modifiers kS{.shift = true};
constexpr Modifiers kA{.alt = true};
constexpr Modifiers kCS{.shift = true, .ctrl = true};
constexpr Modifiers kAS{.shift = true, .alt = true};

// Builds a key-down event that is not a repeat; a physical position of 0 means none is given, and
// the digit cases pass one where the key code alone does not name the digit.
KeyEvent press(int32_t key, Modifiers mods = {}, uint32_t physical = 0) { return {key, physical, mods, true, false}; }
// A repeat carries no modifiers or position. On its own it still fires, as the "auto-repeated
// Space plays" row shows, but after a press of the same key it adds nothing.
KeyEvent repeat(int32_t key) { return {key, 0, {}, true, true}; }
KeyEvent release(int32_t key, Modifiers mods = {}) { return {key, 0, mods, false, false}; }

// One window for many cases: `reset` brings back what the keyboard touches.
struct Keyboard : AppFixture {
  // Kept between runs so that consumed() can read the flags read_keyboard set during the last
  // frame.
  FrameEvents events;
  // Every case relies on these starting values. The colon line and both focus flags must start
  // false, or keys left for a field would swallow the next case's shortcuts; command_line_text is
  // left as it is.
  void reset(DisplayMode display = DisplayMode::Waveform, bool compact = false) {
    app.display = display;
    app.compact = compact;
    app.command_line_open = app.command_line_focus = app.tempo_edit_focus = false;
  }
  // Both the events and the queue are cleared first, so the returned queue holds only this frame's
  // commands. `focus` is the shell's text-focus flag, which makes every shortcut do nothing.
  CommandQueue run(const std::vector<ShellEvent>& evs, bool focus = false) {
    events.clear();
    for (const auto& e : evs) events.push(e);
    app.commands.clear();
    read_keyboard(app, events, focus);
    return app.commands;
  }
  // One flag per pushed entry in push order, text events included.
  std::vector<bool> consumed() const {
    std::vector<bool> out;
    for (const auto& e : events.entries()) out.push_back(e.consumed);
    return out;
  }
};

// Each row sets its starting display and compact flag and states the commands it expects, the
// display afterwards and whether the colon line ended up open and focused.
TEST(KeyboardShortcuts, FrameCases) {
  struct Case {
    const char* name;
    std::vector<ShellEvent> events;
    std::vector<Command> want;
    // Both display fields default to Waveform, so a row that expects a flip must set both of them.
    DisplayMode display = DisplayMode::Waveform;
    DisplayMode want_display = DisplayMode::Waveform;
    bool compact = false;
    bool focus = false;
    // Checked against both command_line_open and command_line_focus. In the colon rows, the key
    // pressed after the colon yields no command because the line holds it.
    bool want_colon_line = false;
  };
  const Case cases[] = {
      {"Ctrl+Shift+Z redoes", {press('z', kCS)}, {K::Redo}},
      {"Ctrl+Z undoes", {press('z', kC)}, {K::Undo}},
      {"Ctrl+Y redoes", {press('y', kC)}, {K::Redo}},
      {"Alt+Shift+Space is Shift+Space", {press(kSpace, kAS)}, {K::PlayHalfSpeed}},
      {"Alt+Space plays looped", {press(kSpace, kA)}, {K::PlayLooped}},
      {"Alt+Shift+M splits", {press('m', kAS)}, {K::SplitRegion}},
      {"Alt+M adds a region", {press('m', kA)}, {K::AddRegion}},
      {"M adds a marker", {press('m')}, {K::AddMarker}},
      {"Backspace deletes", {press(kBackspace)}, {K::Delete}},
      {"Shift+Delete clears", {press(kDelete, kS)}, {K::Clear}},
      {"Ctrl+Delete trims", {press(kDelete, kC)}, {K::Trim}},
      {"auto-repeated Space plays", {repeat(kSpace)}, {K::Play}},
      {"a release does nothing", {release(kSpace)}, {}},
      {"presses in one frame each act, in order", {press(kDelete), press(kSpace)}, {K::Delete, K::Play}},
      {"Ctrl+Z then Ctrl+Shift+Z in one frame undo, then redo",
       {press('z', kC), release('z', kC), press('z', kCS)},
       {K::Undo, K::Redo}},
      {"Ctrl+Z twice in one frame undoes twice", {press('z', kC), release('z', kC), press('z', kC)},
       {K::Undo, K::Undo}},
      {"a clipboard key and a table key in the order pressed", {press('c', kC), press('z', kC)}, {K::Copy, K::Undo}},
      {"mini view: presses in one frame each act", {press(kSpace, kS), press(kEscape)},
       {K::PlayHalfSpeed, K::ToggleCompactView}, DisplayMode::Waveform, DisplayMode::Waveform, true},
      {"every repeat of the key is taken once", {press(kSpace), repeat(kSpace), repeat(kSpace)}, {K::Play}},
      {"Shift+1 and Shift+3 pick loops, no snap",
       {press('1', kS, kPos1), TextEvent{"!"}, press('3', kS, kPos1 + 2), TextEvent{"#"}},
       {Command::with_index(K::SelectLoop, 0), Command::with_index(K::SelectLoop, 2)}},
      {"Shift+0 turns snap off", {press('0', kS, kPos0)}, {K::SnapOff}},
      {"digits toggle snap targets in order",
       {press('5'), press('1'), press('0')},
       {K::SnapOff, Command::with_option(K::ToggleSnap, 0), Command::with_option(K::ToggleSnap, 4)}},
      {"S from Spectrum shows the waveform", {press('s')}, {}, DisplayMode::Spectrum, DisplayMode::Waveform},
      {"S from Waveform shows the spectrum", {press('s')}, {}, DisplayMode::Waveform, DisplayMode::Spectrum},
      {"S from Dual shows the spectrum", {press('s')}, {}, DisplayMode::Dual, DisplayMode::Spectrum},
      {"Shift+S flips too", {press('s', kS)}, {}, DisplayMode::Waveform, DisplayMode::Spectrum},
      {"Alt+S slices, no flip", {press('s', kA)}, {Command::with_option(K::AutoSlice, 1)}, DisplayMode::Spectrum,
       DisplayMode::Spectrum},
      {"Ctrl+S saves, no flip", {press('s', kC)}, {K::SaveSampleAs}, DisplayMode::Spectrum, DisplayMode::Spectrum},
      {"colon as Shift+semicolon", {press(kSemicolon, kS, kPosSemicolon), TextEvent{":"}, press('r')}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, false, false, true},
      {"colon as a key of its own", {press(kColon, kS), press(kSpace)}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, false, false, true},
      {"colon as text only", {press('.', kS, 55), TextEvent{":"}, press('s')}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, false, false, true},
      {"colon by position on another layout", {press(0xF6, kS, kPosSemicolon)}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, false, false, true},
      {"Ctrl+semicolon is no colon", {press(kSemicolon, kCS, kPosSemicolon)}, {}},
      {"a focused field stops all", {press(kSpace), press('s'), TextEvent{":"}, press('1')}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, false, true},
      {"mini view: Escape returns", {press(kEscape)}, {K::ToggleCompactView},
       DisplayMode::Waveform, DisplayMode::Waveform, true},
      {"mini view: Delete does nothing", {press(kDelete)}, {}, DisplayMode::Waveform, DisplayMode::Waveform, true},
      {"mini view: S and digits do nothing", {press('s'), press('1')}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, true},
      {"mini view: Shift+Space", {press(kSpace, kS)}, {K::PlayHalfSpeed}, DisplayMode::Waveform,
       DisplayMode::Waveform, true},
      {"mini view: colon opens the line", {TextEvent{":"}, press(kSpace)}, {},
       DisplayMode::Waveform, DisplayMode::Waveform, true, false, true},
      {"Escape in the full view does nothing", {press(kEscape)}, {}},
      {"Ctrl+X cuts", {press('x', kC)}, {K::Cut}},
      {"Ctrl+C copies, no click-free toggle", {press('c', kC)}, {K::Copy}},
      {"C toggles click-free editing", {press('c')}, {K::ToggleSmoothEditing}},
      {"Ctrl+V pastes", {press('v', kC)}, {K::PasteInsert}},
      {"Ctrl+Shift+V pastes replacing", {press('v', kCS)}, {K::PasteReplace}},
      {"Ctrl+Alt+Shift+V pastes mixing", {press('v', {.shift = true, .ctrl = true, .alt = true})}, {K::PasteMix}},
      {"Alt+Shift+V never pastes", {press('v', kAS)}, {}},
      {"mini view: Ctrl+Shift+V does nothing", {press('v', kCS)}, {}, DisplayMode::Waveform, DisplayMode::Waveform,
       true},
      {"Ctrl+Alt+V never pastes", {press('v', {.ctrl = true, .alt = true})}, {}},
  };
  // One Keyboard serves every row; the reset before each row keeps display, compact and colon-line
  // state from leaking into the next.
  Keyboard k;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.reset(c.display, c.compact);
    EXPECT_EQ(k.run(c.events, c.focus), c.want);
    EXPECT_EQ(k.app.display, c.want_display);
    EXPECT_EQ(k.app.command_line_open, c.want_colon_line);
    EXPECT_EQ(k.app.command_line_focus, c.want_colon_line);
  }
}

// Every row fires when its own keys are pressed: no earlier row with fewer
// modifiers for the same key hides it.
TEST(KeyboardShortcuts, EveryRowIsReachable) {
  // The counts pin both table sizes. Each row is then pressed with exactly its own key and
  // modifiers and must come out first; a row hidden by an earlier row with fewer modifiers on the
  // same key would yield that earlier row's command instead.
  EXPECT_EQ(full_shortcut_table().size(), 55u);
  EXPECT_EQ(compact_shortcut_table().size(), 7u);
  Keyboard k;
  for (bool compact : {false, true}) {
    auto table = compact ? compact_shortcut_table() : full_shortcut_table();
    for (size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE(testing::Message() << (compact ? "compact " : "full ") << i);
      k.reset(DisplayMode::Waveform, compact);
      CommandQueue got = k.run({press(table[i].key, table[i].modifiers)});
      // ASSERT ends the test at the first row that fires nothing, before front() is read from an
      // empty queue.
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), table[i].command);
    }
  }
}

// A shortcut's event must be marked consumed so that no widget acts on it as well; events that
// fire nothing stay unconsumed.
TEST(KeyboardShortcuts, TakenPressesReachNoWidget) {
  Keyboard k;
  k.run({press(kDelete), press(kSpace), release(kSpace), TextEvent{" "}, press('1', kS, kPos1), press('1')});
  // Delete and Space fired in turn (the release and the typed space are no
  // shortcut's); Shift+1 picked a loop and took the plain 1 as a snap toggle.
  EXPECT_EQ(k.consumed(), (std::vector<bool>{true, true, false, false, true, true}));
  EXPECT_EQ(k.app.commands, (CommandQueue{K::Delete, K::Play, Command::with_index(K::SelectLoop, 0),
                                          Command::with_option(K::ToggleSnap, 0)}));
}

// Typing a colon opens the line with empty text, and keys stay unconsumed for its field until the
// field holds the focus.
TEST(KeyboardShortcuts, ColonLineStartsEmptyAndHoldsTheKeysUntilItHasFocus) {
  Keyboard k;
  // Stale text that must be gone once the line opens.
  k.app.command_line_text = "old";
  EXPECT_TRUE(k.run({TextEvent{":"}}).empty());
  EXPECT_EQ(k.app.command_line_text, "");
  // The line's field takes the focus only when it is next drawn: an R typed
  // in between belongs to it and never starts a recording.
  EXPECT_TRUE(k.run({press('r')}).empty());
  // The R is left unconsumed, so the field can still receive it once it is drawn.
  EXPECT_EQ(k.consumed(), std::vector<bool>{false});
  k.app.command_line_focus = false;  // the field took the focus and lost it again
  EXPECT_EQ(k.run({press('r')}), CommandQueue{K::Record});
  k.app.tempo_edit_focus = true;  // the tempo field asked for the focus
  // A pending focus request from the tempo field holds the keys the same way, so Space plays
  // nothing.
  EXPECT_TRUE(k.run({press(kSpace)}).empty());
}

// next_loop_digit_key resumes at `cursor`, skips repeats and presses with Ctrl held, and returns
// the loop index of the next Shift digit. When given, the physical position decides the digit over
// the key code. The loop ends when it returns nothing.
TEST(KeyboardShortcuts, LoopDigitsWalkTheEvents) {
  FrameEvents ev;
  ev.push(press('9', kS, kPos9));       // physical 9 → 8
  ev.push(KeyEvent{'3', kPos1 + 2, kS, true, true});  // a repeat: skipped
  ev.push(press('2', kCS, kPos1 + 1));  // Ctrl held: skipped
  ev.push(press('&', kS, kPos1));       // a layout with "&" on the 1 key: its position wins
  ev.push(press(kExclaim, kS));         // "!" without a position gives 0
  ev.push(press('4', kS));              // a logical digit without a position
  std::vector<uint64_t> got;
  size_t cursor = 0;
  while (auto i = next_loop_digit_key(ev, cursor)) got.push_back(*i);
  EXPECT_EQ(got, (std::vector<uint64_t>{8, 0, 0, 3}));
  // The walk reached the end, with the trailing events checked too.
  EXPECT_EQ(cursor, ev.entries().size());
}

// The shell's text focus reaches read_keyboard through app_update. With focus, S leaves the
// display on Waveform; without it, the same press flips it to Spectrum.
TEST(KeyboardShortcuts, FrameReadsTheShellsFocus) {
  // Both audio host factories return an empty AudioHostPtr, so app_update runs without a real
  // audio system.
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  AppFixture w;
  FakeShell shell;
  shell.text_focus = true;
  shell.frame_events.push(press('s'));
  app_update(w.app, shell);
  EXPECT_EQ(w.app.display, DisplayMode::Waveform);
  shell.text_focus = false;
  // Cleared so the second frame holds only the one new press.
  shell.frame_events.clear();
  shell.frame_events.push(press('s'));
  app_update(w.app, shell);
  EXPECT_EQ(w.app.display, DisplayMode::Spectrum);
}

}  // namespace
}  // namespace korvane
