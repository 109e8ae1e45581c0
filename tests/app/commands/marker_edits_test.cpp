/*
 * Runs each marker, region, loop and detection edit on one fixture document and checks that it
 * pushes an undo entry under its label and sets `modified`. Each edit works on a copy, leaving the
 * pre-edit markers in the undo snapshot. Some edits renew the revision, while renames, setting a
 * purpose, turning into a marker and cloning as a region keep it. It also checks the index
 * `edit_add_loop` returns, the refusal of edits while a capture is triggered, and what the undo
 * entry holds.
 */
#include "app/commands/marker_edits.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_fixture.h"

namespace korvane {
namespace {

struct MarkerEdits : AppFixture, ::testing::Test {
  // A second of stereo noise-free audio with a plain marker at 1,000 and a
  // region (2,000, 3,000).
  void load_with_markers() {
    SampleDoc& d = load(2, 44100, 0.25f);
    Marker marker;
    marker.pos = 1000;
    marker.name = "Marker 1";
    Marker region;
    region.pos = 2000;
    region.end = 3000;
    region.name = "Region #1";
    d.markers = {marker, region};
  }
  // An empty stack gives "" so a case that pushed nothing fails on its label.
  std::string label() const { return app.undo_stack.empty() ? "" : app.undo_stack.back().label; }
};

TEST_F(MarkerEdits, LabelsAndRevisions) {
  // Shared by the snap and grid slice cases.
  const TempoMap map = build_tempo_map(120.0f, 44100, 0.0, 4, {});
  struct Case {
    const char* label;
    std::function<void(AppState&)> run;
    bool renewed;
  };
  // `renewed` says whether the edit must change the revision; the rename variants, purpose, turn
  // into marker and clone keep it.
  const Case cases[] = {
      {"Zero-cross check", [](AppState& a) { edit_zero_cross_check(a); }, true},
      {"Freeze regions", [](AppState& a) { edit_set_frozen(a, true); }, true},
      {"Unfreeze regions", [](AppState& a) { edit_set_frozen(a, false); }, true},
      {"Split region", [](AppState& a) { edit_split_region(a, 1, std::nullopt); }, true},
      {"Snap to grid", [&](AppState& a) { edit_snap_to_grid(a, std::nullopt, map, 1.0, 44100); }, true},
      {"Add marker", [](AppState& a) { edit_add_marker(a, 5); }, true},
      {"Convert markers to regions", [](AppState& a) { edit_convert_markers_to_regions(a); }, true},
      {"Set first downbeat", [](AppState& a) { edit_set_first_downbeat(a, 5); }, true},
      {"Rename", [](AppState& a) { edit_rename_marker(a, 0, "Kick"); }, false},
      {"Rename", [](AppState& a) { edit_rename_marker_from_dialog(a, 0, "Kick"); }, false},
      {"Rename", [](AppState& a) { edit_rename_in_rename_all(a, 0, "Kick"); }, false},
      {"Set purpose", [](AppState& a) { edit_set_purpose(a, 0, MarkerPurpose::CdIndex); }, false},
      {"Delete marker", [](AppState& a) { edit_delete_marker(a, 0); }, true},
      {"Delete region", [](AppState& a) { edit_delete_marker(a, 1); }, true},
      {"Turn into marker", [](AppState& a) { edit_turn_into_marker(a, 1); }, false},
      {"Clone as region", [](AppState& a) { edit_clone_as_region(a, 0, 2000); }, false},
      {"Auto rename all", [](AppState& a) { edit_auto_rename_all(a); }, true},
      {"Assign trigger notes", [](AppState& a) { edit_assign_trigger_notes(a, TriggerNoteMode::WhiteKeys); }, true},
      {"Add region", [](AppState& a) { edit_add_region(a, 10, 20); }, true},
      {"Detect beats", [](AppState& a) { edit_detect_beats(a); }, true},
      {"Detect pitch regions", [](AppState& a) { edit_detect_pitch_regions(a); }, true},
      {"Auto slice", [](AppState& a) { edit_auto_slice(a, 2); }, true},
      {"Grid slice", [&](AppState& a) { edit_grid_slice(a, map, 1.0); }, true},
      {"Detect BPM", [](AppState& a) { edit_apply_detected_bpm(a, 128.0f); }, true},
  };
  for (const Case& c : cases) {
    load_with_markers();
    const DocPtr before = app.doc;
    const std::vector<Marker> markers_before = before->markers;
    c.run(app);
    EXPECT_EQ(label(), c.label);
    EXPECT_TRUE(app.modified) << c.label;
    // Copy-on-write: the old document stays, untouched, for undo.
    EXPECT_NE(app.doc, before) << c.label;  // copied on write: the old one stays for undo
    EXPECT_TRUE(markers_equal(before->markers, markers_before)) << c.label;
    EXPECT_EQ(app.doc->revision != before->revision, c.renewed) << c.label;
    // Cleared so the next case is judged only by its own effect.
    app.modified = false;
    app.undo_stack.clear();
  }
}

TEST_F(MarkerEdits, AddLoopHandsBackItsIndex) {
  load_with_markers();
  // Each call returns the loop's index: (10, 50) is placed ahead of the first loop, which moves to
  // index 1. Adding (900, 100) again returns that index and leaves two loops.
  EXPECT_EQ(edit_add_loop(app, 900, 100), 0u);
  EXPECT_EQ(edit_add_loop(app, 10, 50), 0u);
  EXPECT_EQ(edit_add_loop(app, 900, 100), 1u);
  EXPECT_EQ(app.doc->loops.size(), 2u);
  app.triggered = true;
  // A triggered capture refuses the add and returns no index.
  EXPECT_EQ(edit_add_loop(app, 1, 2), std::nullopt);
}

TEST_F(MarkerEdits, RefusedWhileCapturing) {
  load_with_markers();
  app.triggered = true;
  const DocPtr before = app.doc;
  edit_detect_beats(app);
  // Both a detection and a deletion are refused, leaving the same document, no undo entry and
  // `modified` unset.
  edit_delete_marker(app, 0);
  EXPECT_EQ(app.doc, before);
  EXPECT_EQ(app.doc->markers.size(), 2u);
  EXPECT_TRUE(app.undo_stack.empty());
  EXPECT_FALSE(app.modified);
}

TEST_F(MarkerEdits, UndoKeepsTheDocumentAsItWasBefore) {
  load_with_markers();
  edit_add_region(app, 10, 20);
  EXPECT_EQ(app.doc->markers.size(), 3u);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  // The undo entry holds the two markers from before the region was added.
  EXPECT_EQ(app.undo_stack.back().doc->markers.size(), 2u);
}

}  // namespace
}  // namespace korvane
