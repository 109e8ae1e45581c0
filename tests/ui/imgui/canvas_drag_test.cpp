// Primary-button drags on the lanes, through whole window frames: what a
// press takes hold of, how each kind of drag follows the pointer, and what
// the release hands on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "takes/shared_markers.h"
#include "toolbar/tempo_box.h"
#include "ui/peak_summary.h"
#include "window/window_layers.h"

namespace korvane {
namespace {

using testing::CanvasTest;

constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kAltShift{.shift = true, .alt = true};
constexpr Modifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr Modifiers kAll{.shift = true, .ctrl = true, .alt = true};

Marker region(uint64_t pos, uint64_t end) {
  Marker m;
  m.pos = pos;
  m.end = end;
  return m;
}
Marker marker(uint64_t pos) {
  Marker m;
  m.pos = pos;
  return m;
}

// 10,000 samples over 1,000 points: 10 samples a point.
struct Drag : CanvasTest {
  void SetUp() override { load(10'000); }
};

TEST_F(Drag, PressRules) {
  struct Case {
    std::string name;
    Modifiers mods;
    float press_x;  // points from the lanes' left
    CanvasDrag kind;
    std::string undo;                 // label of the drag's undo entry; empty: none
    std::optional<uint64_t> selected;  // the selected item afterwards (7 before)
    bool frozen = false;
    bool regions_shown = true;
  };
  // Regions [1000, 3000) and [3000, 5000) at x 100 .. 300 .. 500, a marker
  // at x 700, a loop [6000, 8000) at x 600 .. 800, a selection at x 420 .. 460.
  // A press that no rule above the selection's takes moves the nearer
  // selection edge.
  const Case cases[] = {
      {"tempo", kAll, 700, CanvasDrag::DragTempo, "", 7},
      {"downbeat", kCtrlShift, 700, CanvasDrag::SetDownbeat, "Set downbeat", 7},
      {"boundary", kAltShift, 302, CanvasDrag::MoveRegionBoundary, "Move region boundary", 1},
      {"boundary frozen", kAltShift, 302, CanvasDrag::SelectStart, "", {}, true},
      {"region", kShift, 200, CanvasDrag::MoveRegion, "Move region", 0},
      {"region hidden", kShift, 200, CanvasDrag::SelectStart, "", {}, false, false},
      {"loop point", kAlt, 798, CanvasDrag::MoveLoopPoint, "Move loop point", 7},
      {"marker", kAlt, 704, CanvasDrag::MoveMarker, "Move marker", 2},
      {"marker frozen", kAlt, 704, CanvasDrag::SelectEnd, "", {}, true},
      {"marker hidden", kAlt, 704, CanvasDrag::SelectEnd, "", {}, false, false},
      {"selection start", {}, 423, CanvasDrag::SelectStart, "", 7},
      {"selection end", {}, 455, CanvasDrag::SelectEnd, "", 7},
      {"left of the selection", {}, 400, CanvasDrag::SelectStart, "", {}},
      {"right of the selection", {}, 480, CanvasDrag::SelectEnd, "", {}},
      {"anew with Ctrl", kCtrl, 400, CanvasDrag::Select, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(10'000);
    doc().markers = {region(1000, 3000), region(3000, 5000), marker(7000)};
    doc().loops = {{6000, 8000}};
    doc().frozen = c.frozen;
    app.show_regions = c.regions_shown;
    app.had_markers = true;  // keeps the frame from showing the marks by itself
    app.selection = SampleRange{4200, 4600};
    app.selected_item = 7;
    app.undo_stack.clear();
    const float x = kLeft + c.press_x;
    press({x, kMid}, c.mods);
    EXPECT_EQ(app.drag_kind, CanvasDrag::None);  // not a drag yet
    move({x + 7, kMid}, c.mods);
    EXPECT_EQ(app.drag_kind, c.kind);
    if (c.undo.empty()) {
      EXPECT_TRUE(app.undo_stack.empty());
    } else {
      ASSERT_EQ(app.undo_stack.size(), 1u);
      EXPECT_EQ(app.undo_stack[0].label, c.undo);
    }
    EXPECT_EQ(app.selected_item, c.selected);
    release({x + 7, kMid}, c.mods);
    EXPECT_EQ(app.drag_kind, CanvasDrag::None);
  }
}

TEST_F(Drag, AwayFromASelectionMovesItsNearerEdgeWithCtrlStartsAnew) {
  app.selection = SampleRange{4000, 6000};
  // 20 points left of the start, to sample 3000.
  drag(at(3800), at(3000));
  EXPECT_EQ(app.selection, (SampleRange{3000, 6000}));
  app.selection = SampleRange{4000, 6000};
  drag(at(3800), at(3000), kCtrl);
  EXPECT_EQ(app.selection, (SampleRange{3000, 3800}));
  // Without a selection a drag selects from the press.
  app.selection.reset();
  drag(at(2000), at(2500));
  EXPECT_EQ(app.selection, (SampleRange{2000, 2500}));
}

TEST_F(Drag, AStartDraggedPastTheEndSwapsAndGoesOnAsAnEnd) {
  app.selection = SampleRange{4000, 6000};
  press(at(4000));
  move(at(7000));
  EXPECT_EQ(app.selection, (SampleRange{6000, 7000}));
  EXPECT_EQ(app.drag_kind, CanvasDrag::SelectEnd);
  move(at(6500));
  EXPECT_EQ(app.selection, (SampleRange{6000, 6500}));
  release(at(6500));
}

TEST_F(Drag, LoopPointsStopOneSampleFromTheOtherEdgeAndAreSortedAtRelease) {
  doc().loops = {{2000, 4000}, {5000, 6000}};
  drag(at(4000), at(1000), kAlt);
  EXPECT_EQ(doc().loops[0], (LoopSpan{2000, 2001}));
  drag(at(5000), at(7000), kAlt);
  EXPECT_EQ(doc().loops[1], (LoopSpan{5999, 6000}));
  // A start dragged before the first loop: the list is sorted again, the
  // moved loop stays current and a queued switch is dropped.
  app.pending_loop = 0;
  app.shared().next_loop_pending = true;
  drag(at(5999), at(1000), kAlt);
  EXPECT_EQ(doc().loops, (std::vector<LoopSpan>{{1000, 6000}, {2000, 2001}}));
  EXPECT_EQ(app.current_loop, 0u);
  EXPECT_FALSE(app.pending_loop);
  EXPECT_FALSE(app.shared().next_loop_pending);
}

TEST_F(Drag, ARegionMovedRightStopsAtTheEndAndCarriesTheSelection) {
  doc().markers = {region(1000, 3000)};
  app.show_regions = app.had_markers = true;
  // Grabbed in its middle, dragged past the lanes' right edge.
  drag(at(2000), {kRight + 30, kMid}, kShift);
  EXPECT_EQ(doc().markers[0].pos, 8000u);
  EXPECT_EQ(doc().markers[0].end, 10'000u);
  EXPECT_EQ(app.selection, (SampleRange{8000, 10'000}));
}

TEST_F(Drag, ABoundaryStopsBeforeTheNextRegionsEnd) {
  doc().markers = {region(1000, 3000), region(3000, 5000)};
  app.show_regions = app.had_markers = true;
  press(at(3000), kAltShift);
  move(at(4000), kAltShift);
  EXPECT_EQ(doc().markers[0].end, 4000u);
  EXPECT_EQ(doc().markers[1].pos, 4000u);
  move(at(9000), kAltShift);
  release(at(9000), kAltShift);
  EXPECT_EQ(doc().markers[0].end, 4999u);
  EXPECT_EQ(doc().markers[1].pos, 4999u);
  drag(at(4999), at(500), kAltShift);
  EXPECT_EQ(doc().markers[0].end, 1001u);  // one after the first region's start
}

// Alt+Shift at a region's end takes the boundary only when a plain marker
// or a region reaching past the end starts there.
TEST_F(Drag, ABoundaryIsSharedWithAMarkerOrARegionReachingPastIt) {
  struct Case {
    std::string name;
    std::vector<Marker> markers;  // the first is the region ending at 3000
    CanvasDrag kind;
    uint64_t next = 0;  // the entry that starts at the boundary
  };
  const Case cases[] = {
      {"a region after it", {region(1000, 3000), region(3000, 5000)}, CanvasDrag::MoveRegionBoundary, 1},
      {"a plain marker", {region(1000, 3000), marker(3000)}, CanvasDrag::MoveRegionBoundary, 1},
      {"a region of no length", {region(1000, 3000), region(3000, 3000)}, CanvasDrag::MoveMarker},
      {"a region of no length before a marker",
       {region(1000, 3000), region(3000, 3000), marker(3000)},
       CanvasDrag::MoveRegionBoundary,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(10'000);
    doc().markers = c.markers;
    app.show_regions = app.had_markers = true;
    press(at(3000), kAltShift);
    move({at(3000).x + 7, kMid}, kAltShift);
    EXPECT_EQ(app.drag_kind, c.kind);
    if (c.kind == CanvasDrag::MoveRegionBoundary) {
      EXPECT_EQ(app.drag_grab[0], c.next);
    }
    release({at(3000).x + 7, kMid}, kAltShift);
  }
}

// The loop under the pointer is removed before the release: a switch
// queued while playing looped is still dropped.
TEST_F(Drag, ALoopGoneBeforeTheReleaseDropsTheQueuedSwitch) {
  doc().loops = {{2000, 4000}, {5000, 6000}};
  app.loop_on = true;
  app.shared().playing = true;
  press(at(6000), kAlt);
  move(at(6500), kAlt);
  ASSERT_EQ(app.drag_kind, CanvasDrag::MoveLoopPoint);
  app.pending_loop = 0;
  app.shared().next_loop_pending = true;
  make_doc_unique(app.doc).loops.resize(1);
  release(at(6500), kAlt);
  EXPECT_FALSE(app.pending_loop);
  EXPECT_FALSE(app.shared().next_loop_pending);
  EXPECT_EQ(app.current_loop, 0u);
  app.shared().playing = false;
}

TEST_F(Drag, DownbeatAndTempo) {
  drag(at(2000), at(2500), kCtrlShift);
  EXPECT_EQ(doc().downbeat, 2500u);
  // Ctrl+Shift+Alt: the tempo for one beat from the downbeat to the pointer.
  drag(at(7000), at(8260), kAll);
  EXPECT_NEAR(app.bpm, 500.0f, 0.001f);  // 5,760 samples at 48 kHz
  // On the downbeat itself: one sample, far above the highest tempo.
  drag(at(7000), at(2500), kAll);
  EXPECT_FLOAT_EQ(app.bpm, 999.999f);
  EXPECT_EQ(app.undo_stack.size(), 1u);  // only the downbeat's
}

TEST_F(Drag, AMarkerDragIsOneUndoStepTheEngineHearsOfAtRelease) {
  doc().markers = {marker(2000)};
  app.show_regions = app.had_markers = true;
  const DocPtr before = app.doc;
  press(at(2000), kAlt);
  for (double s : {2100.0, 2400.0, 2700.0, 3000.0}) {
    move(at(s), kAlt);
    EXPECT_EQ(engine_document(app.shared()), before);
  }
  EXPECT_EQ(doc().markers[0].pos, 3000u);
  EXPECT_EQ(before->markers[0].pos, 2000u);  // copied on write once, kept for undo
  EXPECT_NE(doc().revision, before->revision);
  // The copy shares the audio with the document kept for undo.
  ASSERT_EQ(doc().channels.size(), before->channels.size());
  for (size_t c = 0; c < before->channels.size(); ++c)
    EXPECT_EQ(doc().channels[c].data(), before->channels[c].data()) << c;
  EXPECT_FALSE(app.modified);
  release(at(3000), kAlt);
  EXPECT_EQ(engine_document(app.shared()), app.doc);
  EXPECT_TRUE(app.modified);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack[0].label, "Move marker");
  EXPECT_EQ(app.undo_stack[0].doc, before);
  EXPECT_EQ(app.selected_item, 0u);
}

// Each follow frame of a drag brings the window's marks index along for the
// marks it moves, kept in place rather than made again, and equal to one
// made from scratch: past marks sharing a position, to sample 0 and back,
// both sides of a region boundary. A region end dragged before its start
// makes a plain marker of it; the index is then made again, equal all the
// same.
TEST_F(Drag, FollowFramesBringTheMarksIndexAlong) {
  struct Case {
    std::string name;
    std::vector<Marker> markers;
    double from;
    Modifiers mods;
    std::vector<double> steps;
    bool kept = true;  // the index stays in place
  };
  std::vector<Marker> marks = {marker(0), region(1000, 3000), marker(2000), marker(2000), region(2000, 2500),
                               region(3000, 5000), marker(8000)};
  marks[0].bpm = 120.0f;
  const Case cases[] = {
      {"a marker", marks, 8000, kAlt, {7000, 2000, 1990, 2010, 0, 1, 9900, 2000}},
      {"a boundary", marks, 3000, kAltShift, {3500, 4900, 2600, 3000}},
      {"a region", marks, 4000, kShift, {3000, 100, 9000, 1990}},
      {"a region's end before its start", marks, 5000, kAlt, {4000, 2990}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(10'000);
    doc().markers = c.markers;
    app.show_regions = app.had_markers = true;
    press(at(c.from), c.mods);
    const MarksIndex* index = &app.marks_index.of(app.doc);
    for (double s : c.steps) {
      SCOPED_TRACE(s);
      move(at(s), c.mods);
      ASSERT_NE(app.drag_kind, CanvasDrag::None);
      if (c.kept) {
        EXPECT_EQ(&app.marks_index.of(app.doc), index);
      }
      EXPECT_EQ(app.marks_index.of(app.doc), MarksIndex(doc()));
    }
    release(at(c.steps.back()), c.mods);
  }
}

// With takes, each frame of a drag carries the moved marks into the shared
// markers and the synced list, which stay where they are: a plain marker
// dragged becomes the shared markers, a region dragged leaves them as they
// are. The frame's sync comes before its pointer handling, so each frame
// syncs the list as the frame before left it.
TEST_F(Drag, WithTakesEachFrameOfADragSyncsTheSharedMarkersInPlace) {
  struct Case {
    std::string name;
    double from;
    Modifiers mods;
    std::vector<double> steps;
  };
  const Case cases[] = {
      {"a plain marker", 6000, kAlt, {6500, 1000, 999, 3000, 7000}},
      {"a region", 3000, kShift, {3500, 500, 5000}},
      {"a boundary", 4000, kAltShift, {4500, 3100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(10'000);
    auto take = std::make_shared<SampleDoc>(new_sample_doc());
    take->rate = doc().rate;
    take->channels.assign(1, std::vector<float>(20'000, 0.5f));
    stamp_audio_change(*take);
    app.takes = {Take{{}, {}, {}, take, 2}};
    doc().markers = {marker(1000), region(2000, 4000), marker(4000), marker(6000)};
    app.show_regions = app.had_markers = true;
    gui.frame();
    press(at(c.from), c.mods);
    const Marker* shared = app.shared_markers.data();
    const Marker* synced = app.synced_markers.data();
    for (double s : c.steps) {
      SCOPED_TRACE(s);
      const std::vector<Marker> before = doc().markers;
      move(at(s), c.mods);
      ASSERT_NE(app.drag_kind, CanvasDrag::None);
      EXPECT_TRUE(markers_equal(app.synced_markers, before));
      EXPECT_TRUE(markers_equal(app.shared_markers, plain_markers_of(before)));
      EXPECT_EQ(app.shared_markers_rate, doc().rate);
      EXPECT_EQ(app.shared_markers.data(), shared);
      EXPECT_EQ(app.synced_markers.data(), synced);
    }
    release(at(c.steps.back()), c.mods);
    gui.frame();
    EXPECT_TRUE(markers_equal(app.synced_markers, doc().markers));
    EXPECT_TRUE(markers_equal(app.shared_markers, plain_markers_of(doc().markers)));
  }
}

// Marks are not audio: dragging a marker or typing a new tempo for the
// governing marker into the tempo box makes no cache of the samples again,
// in the Waveform view (summaries, lanes of an unmoved view) nor in the
// Spectrum view (mono mix, picture).
TEST_F(Drag, MarksAndTempoRebuildNoCacheOfTheSamples) {
  gui.layers = std::make_unique<WindowCanvasLayers>();  // the spectrogram too
  for (DisplayMode display : {DisplayMode::Waveform, DisplayMode::Spectrum}) {
    SCOPED_TRACE(static_cast<int>(display));
    load(400'000, 2);
    doc().markers = {marker(100'000)};
    doc().markers[0].bpm = 100.0f;
    app.show_regions = app.had_markers = true;
    app.display = display;
    gui.frame();
    const auto* summaries = app.peak_cache.summaries.get();
    const uint64_t builds = summaries ? summaries->builds : 0;
    const auto* mix = app.mono_mix_cache.samples.get();
    const auto picture = app.spectrogram_cache.key;
    ASSERT_NE(summaries, nullptr);  // the Spectrum view's waveform strip has them too
    ASSERT_EQ(mix != nullptr, display == DisplayMode::Spectrum);
    auto unchanged = [&](const char* what) {
      SCOPED_TRACE(what);
      EXPECT_EQ(app.peak_cache.summaries.get(), summaries);
      if (summaries) {
        EXPECT_EQ(summaries->builds, builds);
      }
      EXPECT_EQ(app.mono_mix_cache.samples.get(), mix);
      EXPECT_EQ(app.spectrogram_cache.key, picture);
    };

    const uint64_t revision = doc().revision;
    press(at(100'000), kAlt);
    for (double s : {120'000.0, 150'000.0, 210'000.0}) {
      move(at(s), kAlt);
      unchanged("drag");
    }
    release(at(210'000), kAlt);
    EXPECT_EQ(doc().markers[0].pos, 210'000u);
    EXPECT_NE(doc().revision, revision);
    unchanged("release");

    app.shared().position = 300'000.0;
    finish_tempo_edit(app, "140", true);
    gui.frame();
    EXPECT_EQ(doc().markers[0].bpm, 140.0f);
    unchanged("tempo box");
  }
}

TEST_F(Drag, AboveSixteenMebibytesWithoutLargeUndoNoEntryNoText) {
  load(2'200'000, 2);  // 17.6 MB of audio
  doc().markers = {marker(1'000'000)};
  app.show_regions = app.had_markers = true;
  app.undo_large = false;
  drag(at(1'000'000), at(1'500'000), kAlt);
  EXPECT_EQ(doc().markers[0].pos, 1'500'000u);
  EXPECT_TRUE(app.undo_stack.empty());
  EXPECT_EQ(app.status_text, "");
}

TEST_F(Drag, HeldAtAnEdgeTheViewScrollsEveryFrameAndAsksForTheNext) {
  app.view_start = 4000;
  app.view_len = 2000;
  press(at(5000));
  move({kLeft + 3, kMid});  // the drag starts here: 2 % of the view
  EXPECT_DOUBLE_EQ(app.view_start, 3960);
  gui.shell.log.clear();
  gui.frame();  // no input at all
  EXPECT_DOUBLE_EQ(app.view_start, 3920);
  EXPECT_EQ(gui.shell.logged("repaint").size(), 1u);
  EXPECT_EQ(app.selection->end, 5000u);
  release({kLeft + 3, kMid});
  gui.shell.log.clear();
  gui.frame();
  EXPECT_DOUBLE_EQ(app.view_start, 3920);
  EXPECT_TRUE(gui.shell.logged("repaint").empty());  // an idle window draws nothing more
}

TEST_F(Drag, CursorsShowWhatAPressWouldTake) {
  doc().markers = {region(1000, 3000)};
  doc().markers[0].name = "Kick";
  app.show_regions = app.had_markers = true;
  move(at(2000));
  EXPECT_EQ(gui.feedback.cursor, CursorShape::Default);
  move(at(2000, kTop + 3));  // the region's band along the top
  EXPECT_EQ(gui.feedback.cursor, CursorShape::PointingHand);
  move(at(3000), kAlt);
  EXPECT_EQ(gui.feedback.cursor, CursorShape::ResizeHorizontal);
  move(at(2000), kShift);
  EXPECT_EQ(gui.feedback.cursor, CursorShape::Grab);
  press(at(2000), kShift);
  move(at(2300), kShift);
  move(at(2400), kShift);
  EXPECT_EQ(gui.feedback.cursor, CursorShape::Grabbing);
  release(at(2400), kShift);
}

}  // namespace
}  // namespace korvane
