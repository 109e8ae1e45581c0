// The tempo box and the time-signature box.
#include "toolbar/tempo_box.h"

#include <gtest/gtest.h>

#include "../app/app_fixture.h"
#include "app/window_tempo.h"

namespace korvane {
namespace {

struct TempoBox : AppFixture, ::testing::Test {
  TempoBox() { load(1, 44'100); }
};

TEST(TempoText, ShownAndOfferedForTyping) {
  // The fraction is always three digits, 98.5 giving 500, while the text offered for typing drops
  // trailing zeros and the point.
  const TempoText t = tempo_display_text(120.0f);
  EXPECT_EQ(t.whole, "120");
  EXPECT_EQ(t.fraction, "000");
  EXPECT_EQ(tempo_display_text(98.5f).fraction, "500");
  EXPECT_EQ(tempo_edit_text(120.0f), "120");
  EXPECT_EQ(tempo_edit_text(98.5f), "98.5");
  EXPECT_EQ(tempo_edit_text(100.25f), "100.25");
}

TEST(TempoText, OnlyAFiniteNumberReads) {
  // Surrounding spaces and a plus sign are accepted; non-finite values, 1e40 beyond float range,
  // trailing letters and a comma all give no value.
  EXPECT_EQ(read_typed_tempo(" 140 "), 140.0f);
  EXPECT_EQ(read_typed_tempo("98.5"), 98.5f);
  EXPECT_EQ(read_typed_tempo("+90"), 90.0f);
  // The standard readers take "nan" and "inf"; the tempo rule would turn
  // NaN into 120 and infinity into the highest tempo.
  for (const char* bad : {"nan", "inf", "-inf", "1e40", "abc", "", "   ", "12abc", "1,5"})
    EXPECT_FALSE(read_typed_tempo(bad)) << bad;
}

TEST_F(TempoBox, TypedTextThatIsNoNumberChangesNothing) {
  app.bpm = 140.0f;
  for (const char* bad : {"nan", "inf", "1e40", "abc", ""}) {
    app.tempo_edit = bad;
    // With Enter, bad text still closes the edit and leaves the tempo at 140; with false, as for
    // Escape, even a good number is dropped.
    finish_tempo_edit(app, bad, true);
    EXPECT_EQ(app.bpm, 140.0f) << bad;
    EXPECT_FALSE(app.tempo_edit);
  }
  finish_tempo_edit(app, "150", false);  // Escape
  EXPECT_EQ(app.bpm, 140.0f);
  finish_tempo_edit(app, "150", true);
  EXPECT_EQ(app.bpm, 150.0f);
}

TEST_F(TempoBox, TypingAtDoubleSpeedStoresHalf) {
  app.varispeed = 2.0f;
  // The box shows bpm times varispeed, 120 × 2 = 240, and a typed tempo is divided back: 240 / 2 =
  // 120.
  EXPECT_EQ(tempo_at_play_position(app), 240.0f);
  finish_tempo_edit(app, "240", true);
  EXPECT_EQ(app.bpm, 120.0f);
}

TEST_F(TempoBox, DraggingDownOnePointAFrameStepsEveryThirdFrame) {
  app.bpm = 119.6f;
  app.tempo_drag_rest = 0.0f;
  std::vector<float> seen;
  for (int frame = 0; frame < 6; ++frame) {
    // Each point adds to tempo_drag_rest and three make one step: the first, on frame three, lands
    // on the whole number 119 rather than 118.6, the next on frame six.
    tempo_drag(app, 1.0f, false);
    seen.push_back(app.bpm);
  }
  EXPECT_EQ(seen, (std::vector<float>{119.6f, 119.6f, 119.0f, 119.0f, 119.0f, 118.0f}));
}

TEST_F(TempoBox, ShiftDragAndScroll) {
  // With Shift ten points give 0.1; a scroll needs 20 units per whole step, holding the first 10
  // until the second completes it; Shift scroll and Shift step move by 0.1.
  tempo_drag(app, -10.0f, true);  // Shift, 10 points up
  EXPECT_NEAR(app.bpm, 120.1f, 1e-4);
  app.bpm = 120.0f;
  tempo_scroll(app, 10.0f, false);  // half a step
  EXPECT_EQ(app.bpm, 120.0f);
  tempo_scroll(app, 10.0f, false);
  EXPECT_EQ(app.bpm, 121.0f);
  tempo_scroll(app, 20.0f, true);
  EXPECT_NEAR(app.bpm, 121.1f, 1e-4);
  tempo_step(app, 1, false);
  EXPECT_NEAR(app.bpm, 122.1f, 1e-3);
  tempo_step(app, -1, true);
  EXPECT_NEAR(app.bpm, 122.0f, 1e-3);
}

TEST_F(TempoBox, TimeSignatureGoesIntoTheGoverningMarker) {
  Marker m;
  m.pos = 100;
  m.beats_per_bar = 4;
  app.doc->markers = {m};
  app.shared().position = 1'000.0;
  EXPECT_EQ(time_signature_at_play(app), 4u);
  // The marker at 100 governs position 1000, so the choice goes into it with a labelled undo
  // entry, leaving the window's own 4 untouched.
  choose_time_signature(app, 3);
  EXPECT_EQ(app.doc->markers[0].beats_per_bar, 3u);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Edit time signature");
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(time_signature_at_play(app), 3u);
  choose_time_signature(app, 3);  // the same value: no entry
  EXPECT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.beats_per_bar, 4u);

  app.shared().position = 50.0;  // before the marker: the window's own metre
  // Before any marker the window's own metre changes, with no undo entry.
  choose_time_signature(app, 7);
  EXPECT_EQ(app.beats_per_bar, 7u);
  EXPECT_EQ(app.undo_stack.size(), 1u);
}

}  // namespace
}  // namespace korvane
