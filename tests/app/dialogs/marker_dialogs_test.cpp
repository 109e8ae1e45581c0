/*
 * Exercises the marker dialogs' helpers against a loaded window. It covers the pure text functions
 * for note names and batch renames, and the live edit path that folds typed changes into one undo
 * step. It also covers tempo inheritance and ramp settling, the rename and trigger-note walks that
 * step through a held list of marker indices, and the helpers that check or show the current
 * slice. Most tests load audio through the fixture, set app.doc->markers directly and then call
 * one helper, so the document is the state that carries from step to step.
 */
#include "app/dialogs/marker_dialogs.h"

#include <gtest/gtest.h>

#include "app/commands/undo_redo.h"
#include "app/window_tempo.h"
#include "window_fixture.h"

namespace korvane {
namespace {

// Fixture for edits made the way the dialog makes them each frame, handing write_marker_edit both
// the stored entry and the altered copy so it can compare them.
struct MarkerDialogs : WindowTest {
  // One edit frame of the dialog: W from the entry, changed by `change`.
  template <class Change>
  void edit(uint64_t index, Change change) {
    // R is copied before the lambda runs, so it holds the entry as it stood; a lambda that changes
    // nothing makes W equal R, which the revision check at the end of the first test relies on.
    const Marker r = app.doc->markers[index];
    Marker w = r;
    change(w);
    write_marker_edit(app, index, w, r);
  }
};

// The octave naming puts 60 at C4 (61 is C#4 and 69 is A4), so 0 reads C-1 and the clamped 255
// lands on D#20.
TEST(MarkerDialogTexts, NoteNames) {
  // Clamped to 0..255 and truncated.
  const std::pair<double, const char*> cases[] = {
      {0, "0 (C-1)"}, {61.9, "61 (C#4)"}, {69, "69 (A4)"}, {127, "127 (G9)"}, {-3, "0 (C-1)"}, {300, "255 (D#20)"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(note_name_text(n), text) << n;
}

// Mode 1 replaces find with replacement, mode 2 adds text before or after the name, and in the
// case shown mode 0 returns the name untouched. An empty find changes nothing, and replacing scans
// left to right without overlap, so "aa" matches twice in "aaaaa" and the last a is kept.
TEST(MarkerDialogTexts, BatchRenameNames) {
  struct Case {
    uint8_t mode;
    const char *find, *replacement, *added;
    bool before;
    const char *name, *out;
  };
  for (const Case& c : {Case{1, "Kick", "BD", "", true, "Kick 2", "BD 2"}, {1, "Kick", "BD", "", true, "Snare", "Snare"},
                        {1, "", "BD", "", true, "Kick", "Kick"}, {1, "aa", "b", "", true, "aaaaa", "bba"},
                        {2, "", "", "x_", true, "Kick", "x_Kick"}, {2, "", "", "x_", false, "Kick", "Kickx_"},
                        {0, "K", "B", "x", true, "Kick", "Kick"}})
    EXPECT_EQ(batch_rename_name(c.mode, c.find, c.replacement, c.added, c.before, c.name), c.out) << c.name;
}

// Two edits on entry 0 and one on entry 1 still leave a single undo step, and undoing it restores
// both entries, so the merge is not limited to one index.
TEST_F(MarkerDialogs, TypingWritesLiveAsOneEditMarkerStep) {
  load(1, 44100);
  app.doc->markers = {plain_marker(100), plain_marker(200)};
  app.doc->markers[0].name = "old";
  edit(0, [](Marker& w) { w.name = "K"; });
  edit(0, [](Marker& w) { w.name = "Ki"; });
  edit(1, [](Marker& w) { w.info = "second entry, same opening"; });
  EXPECT_EQ(app.doc->markers[0].name, "Ki");
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Edit marker");
  EXPECT_TRUE(app.modified);
  ASSERT_TRUE(undo(app));
  EXPECT_EQ(app.doc->markers[0].name, "old");
  EXPECT_EQ(app.doc->markers[1].info, "");

  // An edit that changes nothing must leave the revision where it was: equal W and R write
  // nothing.
  const uint64_t revision = app.doc->revision;
  edit(0, [](Marker&) {});
  EXPECT_EQ(app.doc->revision, revision) << "nothing changed, nothing written";
}

// Marker 1 sits between a 100 BPM marker at 0 and a 140 BPM marker at four seconds, so
// marker_inherited reports the tempo it falls under, four beats per bar, and the tempo that
// follows.
TEST_F(MarkerDialogs, InheritedTempoLeavesNoChangeUnlessItRamps) {
  load(1, 44100 * 10);
  app.doc->markers = {tempo_marker(0, 100), plain_marker(44100), tempo_marker(44100 * 4, 140)};
  const MarkerInherited inh = marker_inherited(app, 1);
  EXPECT_EQ(inh.tempo, 100.0f);
  EXPECT_EQ(inh.beats_per_bar, 4u);
  EXPECT_EQ(inh.next_tempo, 140.0f);

  Marker w = app.doc->markers[1];
  // Settling to exactly the inherited 100 BPM and 4 beats leaves both fields unset, so the marker
  // adds no tempo change of its own.
  settle_marker_tempo(w, 100.0f, 4, inh);
  EXPECT_FALSE(w.bpm);
  EXPECT_FALSE(w.beats_per_bar);
  w.ramp = true;
  // With ramp on, the marker stores its own bpm and beats per bar even though the tempo equals the
  // inherited one.
  settle_marker_tempo(w, 100.0f, 3, inh);
  EXPECT_EQ(w.bpm, 100.0f) << "a ramp needs its own tempo";
  EXPECT_EQ(w.beats_per_bar, 3u);
  // The next tempo equal to this one: no ramp.
  settle_marker_tempo(w, 140.0f, 4, inh);
  EXPECT_FALSE(w.ramp);
}

// At a steady 120 BPM in 4/4 a bar is 88,200 samples, so the next marker at 265,600 is just over
// three bars. With the ramp toward 140 the beats shorten, and three whole bars of the ramp end at
// 244,246, where the marker is moved.
TEST_F(MarkerDialogs, RampOnMovesTheNextTempoMarkerToWholeBars) {
  load(1, 44100 * 20);
  app.doc->markers = {tempo_marker(0, 120), tempo_marker(44100 * 6 + 1000, 140)};  // three bars and a bit
  edit(0, [](Marker& w) { w.ramp = true; });
  EXPECT_TRUE(app.doc->markers[0].ramp);
  EXPECT_EQ(app.doc->markers[1].pos, 244'246u);
}

TEST_F(MarkerDialogs, RampOnKeepsTheNextMarkerWhenTheMoveWouldPassTheOneAfter) {
  load(1, 44100 * 20);
  // M2 at 2.6 bars rounds to 3 bars, which end at 244,246: past the marker
  // that follows M2.
  app.doc->markers = {tempo_marker(0, 120), tempo_marker(229'320, 140), plain_marker(240'000)};
  edit(0, [](Marker& w) { w.ramp = true; });
  EXPECT_TRUE(app.doc->markers[0].ramp);
  // The move is dropped rather than clamped, so M2 keeps its old place while the ramp itself is
  // still turned on.
  EXPECT_EQ(app.doc->markers[1].pos, 229'320u);
}

// The ramp from 120 to 180 starts on, with the play position two seconds in. Turning the ramp off
// changes the tempo map, so the position is moved to stay on the same beat under the new map.
TEST_F(MarkerDialogs, RampOffWhilePlayingKeepsBarAndBeat) {
  load(1, 44100 * 20);
  app.doc->markers = {tempo_marker(0, 120, true), tempo_marker(44100 * 4, 180), plain_marker(44100 * 10)};
  app.shared().position = 44100.0 * 2;
  // The beat is read from the map before the edit so it can be compared with the one after.
  const double beat = sample_to_beat(current_tempo_map(app), 44100.0 * 2);
  edit(0, [](Marker& w) { w.ramp = false; });
  const double pos = app.shared().position.load();
  EXPECT_NE(pos, 44100.0 * 2);
  EXPECT_NEAR(sample_to_beat(current_tempo_map(app), pos), beat, 1e-6);
}

// Only matching names change (Snare stays), yet the marks index is rebuilt. The second run with an
// empty find changes no name but still adds its own "Rename all" step, giving two.
TEST_F(MarkerDialogs, RenameAllAtOnceIsOneStepEvenWhenNothingChanges) {
  load(1, 1000);
  app.doc->markers = {region_marker(0, 10, "Kick 2"), region_marker(10, 20, "Snare")};
  Dialog::RenameAll d;
  d.indices = {0, 1};
  d.mode = 1;
  d.find = "Kick";
  d.replacement = "BD";
  const uint64_t marks = app.doc->marks_generation;
  rename_all_at_once(app, d);
  EXPECT_NE(app.doc->marks_generation, marks) << "every index of the marks is made again";
  EXPECT_EQ(app.doc->markers[0].name, "BD 2");
  EXPECT_EQ(app.doc->markers[1].name, "Snare");
  d.find.clear();
  rename_all_at_once(app, d);
  EXPECT_EQ(app.undo_stack.size(), 2u);
  EXPECT_EQ(app.undo_stack.back().label, "Rename all");
}

// Each call renames the entry at the current index and loads the next name into edit_text; it
// returns false once the last index is handled. An empty name skips the entry without a write, so
// three calls give two undo steps.
TEST_F(MarkerDialogs, OneByOneRenamesSkipsAndEndsAtTheLast) {
  load(1, 1000);
  app.doc->markers = {region_marker(0, 10, "a"), region_marker(10, 20, "b"), region_marker(20, 30, "c")};
  Dialog::RenameAll d;
  d.indices = {0, 1, 2};
  EXPECT_TRUE(rename_and_advance(app, d, "Chorus"));
  EXPECT_EQ(app.doc->markers[0].name, "Chorus");
  EXPECT_EQ(app.edit_text, "b");
  EXPECT_TRUE(rename_and_advance(app, d, ""));  // Skip, or Next with an empty field
  EXPECT_EQ(app.doc->markers[1].name, "b");
  EXPECT_FALSE(rename_and_advance(app, d, "Outro"));
  EXPECT_EQ(app.doc->markers[2].name, "Outro");
  EXPECT_EQ(app.undo_stack.size(), 2u);
}

// The first offer is 60 and each step adds one, capped at 127, so position 68 would be 128 and is
// offered 127; a third argument overrides the offer. While app.triggered is set, trigger_note_next
// still returns true but writes nothing, keeps the position and sets the status text.
TEST_F(MarkerDialogs, TriggerNotesCountUpToAtMost127AndStayPutWhileRecording) {
  load(1, 1000);
  app.doc->markers.assign(70, plain_marker(5));
  Dialog::TriggerNotes d;
  for (uint64_t i = 0; i < 70; ++i) d.indices.push_back(i);
  EXPECT_EQ(offered_trigger_note(app, d), 60);
  const uint64_t marks = app.doc->marks_generation;
  EXPECT_TRUE(trigger_note_next(app, d, offered_trigger_note(app, d)));
  EXPECT_NE(app.doc->marks_generation, marks) << "every index of the marks is made again";
  EXPECT_EQ(offered_trigger_note(app, d), 61);
  d.position = 68;
  EXPECT_EQ(offered_trigger_note(app, d), 127);
  EXPECT_EQ(offered_trigger_note(app, d, 40), 40) << "the user's pick";
  app.triggered = true;
  EXPECT_TRUE(trigger_note_next(app, d, 40));
  EXPECT_FALSE(app.doc->markers[68].trigger_note) << "nothing is written while recording";
  EXPECT_EQ(d.position, 68u) << "nor does the walk move on as if it had been";
  EXPECT_EQ(app.status_text, "Stop recording first");
  app.triggered = false;
  EXPECT_TRUE(trigger_note_next(app, d, 40));
  // Index 69 is the last one, so this call returns false and ends the walk.
  EXPECT_FALSE(trigger_note_next(app, d, 127));
  EXPECT_EQ(app.doc->markers[0].trigger_note, 60);
  EXPECT_EQ(app.doc->markers[69].trigger_note, 127);
}

// Held indices are checked against the current marker count, so one index past the end after a
// delete makes the whole set invalid.
TEST_F(MarkerDialogs, HeldIndicesOfDeletedEntriesCloseTheWalk) {
  load(1, 1000);
  app.doc->markers = {region_marker(0, 10), region_marker(10, 20)};
  EXPECT_TRUE(slice_indices_valid(app, {0, 1}));
  app.doc->markers.pop_back();
  EXPECT_FALSE(slice_indices_valid(app, {0, 1}));
}

// With a 1,000-sample view at 0, showing slice 0 selects its range, marks it as the selected item
// and moves the view so that the slice start falls inside it.
TEST_F(MarkerDialogs, ShowingTheCurrentSliceSelectsAndScrolls) {
  load(1, 441000);
  app.doc->markers = {region_marker(300000, 310000)};
  app.view_start = 0;
  app.view_len = 1000;
  show_current_slice(app, 0, true);
  EXPECT_EQ(app.selection, (SampleRange{300000, 310000}));
  EXPECT_EQ(app.selected_item, 0u);
  EXPECT_LE(app.view_start, 300000.0);
  EXPECT_GE(app.view_start + app.view_len, 300000.0);
}

}  // namespace
}  // namespace korvane
