// The dispatcher's marker, region, loop and detection commands: their
// refusals and the choices they make before calling an edit.
#include <gtest/gtest.h>

#include <cmath>

#include "command_fixture.h"

namespace korvane {
namespace {

using K = CommandKind;
using MarkerCommands = CommandTest;

// Region (100, 101) holds one sample, too short to split, and `selected_item` 0 picks it.
TEST_F(MarkerCommands, SplitRegionNeedsRoomAndAPlaceInsideARegion) {
  SampleDoc& d = load(1, 1000);
  d.markers = {region_marker(100, 101), region_marker(200, 400)};
  app.selected_item = 0;
  run(K::SplitRegion);
  EXPECT_EQ(app.status_text, "That region is too short to split");
  EXPECT_TRUE(app.undo_stack.empty());
  // A selection starting exactly at a region's start lies inside no slice.
  app.selected_item.reset();
  app.selection = SampleRange{200, 300};
  run(K::SplitRegion);
  EXPECT_EQ(app.status_text, "Place the cursor inside a region, or select one, to split it");
  // 250 lies inside (200, 400), so the region splits there into three markers, the second ending
  // at 250.
  app.selection = SampleRange{250, 300};
  run(K::SplitRegion);
  ASSERT_EQ(app.doc->markers.size(), 3u);
  EXPECT_EQ(app.doc->markers[1].end, 250u);
}

TEST_F(MarkerCommands, SnapRegionsToGridSaysWhenThereIsNothingToMove) {
  // 120 BPM at 44.1 kHz: 22,050 samples a beat, 100 points a beat on the
  // canvas, so the grid step is half a beat.
  SampleDoc& d = load(1, 441'000);
  app.canvas_width = 1000;
  app.view_len = 220'500;
  // 11,025 is half of 22,050, so both markers already sit on grid steps and nothing is pushed to
  // undo.
  d.markers = {plain_marker(0), plain_marker(11'025)};
  run(K::SnapRegionsToGrid);
  EXPECT_EQ(app.status_text, "Already on the grid");
  EXPECT_TRUE(app.undo_stack.empty());
  // 11,100 is 75 samples past the step at 11,025 and snaps back to it.
  app.doc->markers.push_back(plain_marker(11'100));
  run(K::SnapRegionsToGrid);
  EXPECT_EQ(app.doc->markers[2].pos, 11'025u);
  EXPECT_EQ(app.undo_stack.size(), 1u);
}

TEST_F(MarkerCommands, DeleteAtCursorPrefersALoopAndKeepsTheCurrentOne) {
  SampleDoc& d = load(1, 1000);
  d.loops = {{0, 50}, {100, 200}, {300, 400}};
  d.markers = {region_marker(100, 200)};
  app.current_loop = 2;
  app.selection = SampleRange{100, 200};  // a loop and a region alike
  // The selection matches loop [100, 200) and the region alike, and the loop goes first.
  run(K::DeleteAtCursor);
  EXPECT_EQ(app.doc->loops, (std::vector<LoopSpan>{{0, 50}, {300, 400}}));
  EXPECT_EQ(app.doc->markers.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Delete loop");
  // Removing index 1 shifts the current loop [300, 400) from 2 to 1.
  EXPECT_EQ(app.current_loop, 1u);  // still [300, 400)
  // No loop matches [100, 200) now, so the region is deleted.
  run(K::DeleteAtCursor);
  EXPECT_TRUE(app.doc->markers.empty());
  EXPECT_EQ(app.undo_stack.back().label, "Delete region");
  app.selection.reset();
  run(K::DeleteAtCursor);
  EXPECT_EQ(app.status_text, "Select a marker or region to delete");
}

TEST_F(MarkerCommands, DetectBpmOnShortAudioSaysSoAndChangesNothing) {
  SampleDoc& d = load(1, 44'100);
  // 200-sample pulses every 11,025 samples over 44,100 samples are still refused as too short, and
  // `bpm` keeps its old value.
  for (size_t i = 0; i < d.channels[0].size(); ++i) d.channels.write(0)[i] = i % 11'025 < 200 ? 0.8f : 0.0f;
  app.bpm = 97;
  run(K::DetectBpm);
  EXPECT_EQ(app.status_text, "Could not detect the BPM (the audio is too short or has no clear beat)");
  EXPECT_EQ(app.bpm, 97);
  EXPECT_TRUE(app.undo_stack.empty());
}

TEST_F(MarkerCommands, AddMarkerWhileARecordingWaitsForItsTriggerDoesNothing) {
  load(1, 1000);
  app.recording = true;
  app.triggered = false;
  run(K::AddMarker);
  EXPECT_TRUE(app.doc->markers.empty());
  app.triggered = true;
  app.record_write_pos = 600;
  // While recording, the marker goes at the write position and no undo entry is pushed.
  run(K::AddMarker);
  ASSERT_EQ(app.doc->markers.size(), 1u);
  EXPECT_EQ(app.doc->markers[0].pos, 600u);
  EXPECT_EQ(app.status_text, "Marker added");
  EXPECT_TRUE(app.undo_stack.empty());
}

TEST_F(MarkerCommands, RefusalsAndStaleIndices) {
  SampleDoc& d = load(1, 1000);
  d.markers = {region_marker(0, 100, "Intro")};
  struct Case {
    Command command;
    const char* status;
  };
  const Case cases[] = {
      {K::AddRegion, "Select a span of audio first (drag across the waveform), then add a region"},
      {K::AddLoop, "Make a selection first"},
      {K::ConvertMarkersToRegions, "No markers to convert"},
  };
  for (const Case& c : cases) {
    app.status_text.clear();
    run(c.command);
    EXPECT_EQ(app.status_text, c.status);
  }
  for (K kind : {K::EditMarker, K::DeleteMarker, K::TurnIntoMarker, K::QuickRename}) {
    // Index 1 is past the one marker present: no dialog opens and nothing is pushed to undo.
    run(Command::with_index(kind, 1));
    EXPECT_FALSE(app.dialog);
    EXPECT_TRUE(app.undo_stack.empty());
  }
  // A valid index opens the edit dialog with the marker's name in `edit_text`.
  run(Command::with_index(K::EditMarker, 0));
  EXPECT_EQ(app.edit_text, "Intro");
  EXPECT_EQ(std::get<Dialog::EditMarker>(app.dialog->kind).index, 0u);
}

}  // namespace
}  // namespace korvane
