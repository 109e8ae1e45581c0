// The marker and region editor, Rename all and Trigger notes on real ImGui
// frames.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <tuple>

#include "app/commands/undo_redo.h"
#include "dialog_gui.h"

namespace korvane {
namespace {

struct MarkerWindows : DialogGui {
  MarkerWindows() {
    load(1, 44100);
    app.doc->markers = {region(0, 1000, "Kick 1"), region(1000, 2000, "Snare"), region(2000, 3000, "Kick 2")};
  }
  static Marker region(uint64_t pos, uint64_t end, std::string name) {
    Marker m;
    m.pos = pos;
    m.end = end;
    m.name = std::move(name);
    return m;
  }
  // Rename all opened by its command (at the end of a frame), its window
  // fitted to its contents.
  void open_rename_all() {
    app.commands.push_back(CommandKind::RenameAll);
    gui.frame();
    gui.frame();
    gui.frame();
  }
  bool window_shown(const char* name) const {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->WasActive;
  }
};

TEST_F(MarkerWindows, TypingANameWritesItLiveAsOneUndoStep) {
  app.doc->markers.push_back(Marker{});
  open(Dialog{Dialog::EditMarker{3}});
  EXPECT_TRUE(window_shown("Edit marker###korvane_edit_marker"));
  gui.click(control("Name"));
  gui.type("B");
  EXPECT_EQ(app.doc->markers[3].name, "B");
  gui.type("D");
  EXPECT_EQ(app.doc->markers[3].name, "BD");
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Edit marker");
  gui.click(control("Done"));
  EXPECT_FALSE(app.dialog);
  ASSERT_TRUE(undo(app));
  EXPECT_EQ(app.doc->markers[3].name, "");
}

// The toolkit holds 16-bit characters: a name with characters above U+FFFF
// keeps every one of them through an edit, and so does the info beside it.
TEST_F(MarkerWindows, AnEditedNameKeepsCharactersAboveTheFirstPlane) {
  Marker m;
  m.name = "\U0001F3B5A\U0001F600B";
  m.info = "\U0001F600 info";
  app.doc->markers.push_back(m);
  open(Dialog{Dialog::EditMarker{3}});
  gui.click(control("Name"));
  gui.key(keys::kEnd, 77);
  gui.type("x");
  EXPECT_EQ(app.doc->markers[3].name, "\U0001F3B5A\U0001F600Bx");
  gui.click(control("Done"));
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->markers[3].name, "\U0001F3B5A\U0001F600Bx");
  EXPECT_EQ(app.doc->markers[3].info, "\U0001F600 info");
}

// An opening that ends with the entry as it was leaves no undo step and the
// document unmodified, whatever the entry holds and however the dialog closes.
TEST_F(MarkerWindows, AnOpeningThatChangesNothingLeavesNoUndoStep) {
  struct Case {
    const char* name;
    Marker marker;
    bool type_and_erase = false;
    bool by_escape = true;
  };
  Marker plain;
  plain.pos = 500;
  Marker tempo = plain;
  tempo.bpm = 120.0f;  // the tempo the window has anyway
  tempo.beats_per_bar = 4;
  Marker ramp = plain;
  ramp.bpm = 90.0f;
  ramp.ramp = true;  // with no later tempo to ramp to
  Marker noted = region(3000, 4000, "Pad");
  noted.trigger_note = 200;
  const Case cases[] = {
      {"plain marker", plain},
      {"marker at the window's tempo and metre", tempo},
      {"ramp without a next tempo", ramp},
      {"region with a note past the keyboard", noted},
      {"a name typed and erased", plain, true},
      {"a name typed and erased, then Done", plain, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.bpm = 120.0f;
    app.beats_per_bar = 4;
    app.doc->markers.resize(3);
    app.doc->markers.push_back(c.marker);
    const Marker before = app.doc->markers[3];
    app.undo_stack.clear();
    app.modified = false;
    open(Dialog{Dialog::EditMarker{3}});
    if (c.type_and_erase) {
      gui.click(control("Name"));
      gui.type("B");
      EXPECT_EQ(app.doc->markers[3].name, "B");
      gui.key(keys::kBackspace, 42);
    }
    if (c.by_escape)
      escape();
    else
      gui.click(control("Done"));
    gui.frame();
    EXPECT_FALSE(app.dialog);
    EXPECT_TRUE(app.undo_stack.empty());
    EXPECT_FALSE(app.modified);
    const Marker& after = app.doc->markers[3];
    EXPECT_EQ(std::tie(after.name, after.info, after.purpose, after.trigger_note, after.bpm, after.beats_per_bar,
                       after.ramp),
              std::tie(before.name, before.info, before.purpose, before.trigger_note, before.bpm,
                       before.beats_per_bar, before.ramp));
  }
}

TEST_F(MarkerWindows, ARegionIsEditedUnderItsOwnTitleAndADeletedEntryCloses) {
  open(Dialog{Dialog::EditMarker{1}});
  EXPECT_TRUE(window_shown("Edit region###korvane_edit_marker"));
  app.doc->markers.resize(1);
  gui.frame();
  EXPECT_FALSE(app.dialog);
}

TEST_F(MarkerWindows, QuickRenameTakesTheWordAndMovesOn) {
  app.commands.push_back(CommandKind::QuickRenameAll);
  gui.frame();  // the command opens the dialog at the end of the frame
  gui.frame();
  gui.frame();  // its window has fitted its contents
  ASSERT_TRUE(open_as<Dialog::RenameAll>());
  EXPECT_EQ(app.selection, (SampleRange{0, 1000}));
  gui.click(control("Chorus"));
  EXPECT_EQ(app.doc->markers[0].name, "Chorus");
  ASSERT_TRUE(open_as<Dialog::RenameAll>());
  EXPECT_EQ(open_as<Dialog::RenameAll>()->position, 1u);
  EXPECT_EQ(app.edit_text, "Snare");
  gui.frame();
  EXPECT_EQ(app.selection, (SampleRange{1000, 2000}));
  EXPECT_EQ(app.selected_item, 1u);
}

// Done keeps the name being typed, as Next and Enter do; a Done with the
// entry's own name leaves no undo step.
TEST_F(MarkerWindows, RenameAllDoneKeepsWhatWasTyped) {
  open_rename_all();
  ASSERT_TRUE(open_as<Dialog::RenameAll>());
  gui.click(control("Skip"));
  ASSERT_EQ(open_as<Dialog::RenameAll>()->position, 1u);
  gui.click(control("Name"));
  gui.key(keys::kEnd, 77);
  gui.type(" 2");
  gui.click(control("Done"));
  gui.frame();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->markers[1].name, "Snare 2");
  EXPECT_EQ(app.doc->markers[0].name, "Kick 1") << "skipped";
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Rename");

  open_rename_all();
  ASSERT_TRUE(open_as<Dialog::RenameAll>());
  gui.click(control("Done"));
  gui.frame();
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.undo_stack.size(), 1u) << "nothing typed, nothing renamed";
}

TEST_F(MarkerWindows, RenameAllClosesWhenAHeldEntryIsGone) {
  app.commands.push_back(CommandKind::RenameAll);
  gui.frame();
  gui.frame();
  ASSERT_TRUE(open_as<Dialog::RenameAll>());
  app.doc->markers.pop_back();
  gui.frame();
  EXPECT_FALSE(app.dialog);
}

TEST_F(MarkerWindows, TriggerNotesWithEnterCountUpFromSixty) {
  app.commands.push_back(CommandKind::OpenTriggerNotes);
  gui.frame();
  for (int i = 0; i < 3; ++i) {
    gui.frame();
    enter();
  }
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.doc->markers[0].trigger_note, 60);
  EXPECT_EQ(app.doc->markers[1].trigger_note, 61);
  EXPECT_EQ(app.doc->markers[2].trigger_note, 62);
  EXPECT_EQ(app.undo_stack.back().label, "Trigger note");
}

}  // namespace
}  // namespace korvane
