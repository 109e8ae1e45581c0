/*
 * Tests the compact mini view. mini_time_text formats a time, and a fixture gives AppState one
 * second of constant audio at 1000 Hz in a 360 × 100 area. Each frame passes pointer events
 * through a PointerTracker and then draws with draw_mini_view into a RecordingPainter. The tests
 * check the commands the buttons push, seeking by clicks on the strip, and the lines and texts the
 * strip draws.
 */
#include "mini/mini_view.h"

#include <gtest/gtest.h>

#include "ui/recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

TEST(MiniTime, HoursOnlyFromAnHourOn) {
  struct Case {
    double samples;
    uint32_t rate;
    const char* text;
  };
  // The cases show hours from 3600 s on and negative counts shown as zero. 59.9996 s rounds up
  // into the next minute. A rate of 0 reads 100 samples as 100 s, giving 01:40.
  for (Case c : {Case{65.25 * 48000, 48000, "01:05.250"}, Case{3600.0 * 44100, 44100, "01:00:00.000"},
                 Case{0, 44100, "00:00.000"}, Case{-5, 44100, "00:00.000"}, Case{59.9996 * 1000, 1000, "01:00.000"},
                 Case{100, 0, "01:40.000"}})
    EXPECT_EQ(mini_time_text(c.samples, c.rate), c.text) << c.samples;
}

// A window in the mini view, 360 × 100 points, with a second of audio.
struct MiniView : ::testing::Test {
  MiniView() {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = 1000;
    doc->channels = {std::vector<float>(1000, 0.5f)};
    stamp_audio_change(*doc);
    app.doc = doc;
  }

  // One frame with these pointer events.
  void frame(std::vector<PointerEvent> events = {}) {
    // Shapes are cleared first so the texts and line counts come from this frame alone.
    FrameEvents ev;
    for (auto& e : events) ev.push(e);
    painter.shapes.clear();
    PointerFrame& f = tracker.update(ev, 1.0f, false);
    last = f;
    draw_mini_view(app, painter, area, f, measurer);
    // `last` is copied again after drawing so tests see what the draw step set on the frame, such
    // as repaint.
    last = f;
  }
  void click(Pt at, Modifiers mods = {}) {
    using K = PointerEvent::Kind;
    // The move and press share one frame and the release comes in the next, as a real click spread
    // over two frames.
    frame({{K::Move, {at.x, at.y}, 0, {}, mods, 0}, {K::Press, {at.x, at.y}, 1, {}, mods, 1}});
    frame({{K::Release, {at.x, at.y}, 1, {}, mods, 1}});
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Shape& s : painter.of(Shape::Kind::Text)) out.push_back(s.text);
    return out;
  }

  AppState app;
  UiRect area{0, 0, 360, 100};
  RecordingPainter painter;
  testing::FixedMeasurer measurer;
  PointerTracker tracker;
  PointerFrame last;
};

TEST_F(MiniView, ButtonsPushTheirCommands) {
  using K = CommandKind;
  struct Case {
    const char* what;
    Pt at;
    Modifiers mods;
    bool recording;
    K want;
  };
  // Shift turns record into an append, and stop pressed while recording pushes Record.
  const std::vector<Case> cases = {
      {"record", {24, 24}, {}, false, K::Record},
      {"record with Shift appends", {24, 24}, {.shift = true}, false, K::RecordAppend},
      {"stop", {62, 24}, {}, false, K::Stop},
      {"stop while recording ends the recording", {62, 24}, {}, true, K::Record},
      {"play", {100, 24}, {}, false, K::Play},
      {"expand", {336, 24}, {}, false, K::ToggleCompactView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.recording = c.recording;
    // Commands are cleared for each case so exactly one pushed command can be checked.
    app.commands.clear();
    click(c.at, c.mods);
    ASSERT_EQ(app.commands.size(), 1u);
    EXPECT_EQ(app.commands[0].kind, c.want);
  }
}

TEST_F(MiniView, StripPlacesThePlayPositionNeverAtTheLength) {
  // The strip runs from x 8 across 344 points. Its last point lands at sample 999, one short of
  // the 1000-sample length.
  click({351.9f, 70});  // the strip's last point
  EXPECT_EQ(app.shared().position.load(), 999.0);
  EXPECT_TRUE(last.repaint);
  click({8, 70});
  EXPECT_EQ(app.shared().position.load(), 0.0);
  click({180, 70});
  // (180 − 8) / 344 × 1000 = 500.
  EXPECT_NEAR(app.shared().position.load(), 500.0, 0.01);
  app.recording = true;
  // While recording, a click on the strip leaves the position at 500.
  click({8, 70});
  EXPECT_NEAR(app.shared().position.load(), 500.0, 0.01) << "not while recording";
  app.recording = false;
  // An active punch-in blocks seeking in the same way.
  app.punch_in.emplace();
  click({8, 70});
  EXPECT_NEAR(app.shared().position.load(), 500.0, 0.01) << "not during a punch-in";
}

TEST_F(MiniView, StripShowsTheOverviewOrTheRecordingsLevels) {
  frame();
  auto bars = painter.of(Shape::Kind::Line);
  // The expand icon's five lines, the centre line, 160 columns and the
  // play position's line.
  ASSERT_EQ(bars.size(), 167u);
  const ThemePalette pal = theme_palette(app.dark);
  EXPECT_EQ(bars[6].colour, pal.text_faint);
  // The last line, index 166, is the play position.
  EXPECT_EQ(bars[166].colour, pal.accent);
  // The only text is the length of the 1000 samples at 1000 Hz.
  EXPECT_TRUE(texts().size() == 1 && texts()[0] == "00:01.000");

  app.recording = true;
  app.triggered = true;
  app.meter_history = {0.5f, 0.0f, 0.25f};
  frame();
  bars = painter.of(Shape::Kind::Line);
  // Of the three levels, the 0.0 one draws no line.
  ASSERT_EQ(bars.size(), 8u);  // the icon, the centre line and two levels
  EXPECT_EQ(bars[6].colour, pal.danger);
  // The first level sits half a column in, where each column is 344 / 160 = 2.15 points wide.
  EXPECT_FLOAT_EQ(bars[6].points[0].x, 8 + 0.5f * 344 / 160);
  EXPECT_EQ(texts().back(), "recording");

  app.recording = false;
  app.triggered = false;
  // An empty document shows the hint text in place of a time.
  app.doc = std::make_shared<SampleDoc>(new_sample_doc());
  frame();
  EXPECT_EQ(texts().back(), "Press R to record");
}

TEST_F(MiniView, TooSmallForTheStripKeepsTheButtons) {
  // 55 − 16 = 39 points leave too little room for the strip.
  area = {0, 0, 55, 100};  // the strip would be 39 wide
  frame();
  EXPECT_TRUE(painter.of(Shape::Kind::Line).size() == 5u) << "the expand icon's lines only";
  // The play button still draws its triangle without the strip.
  EXPECT_EQ(painter.of(Shape::Kind::Triangle).size(), 1u);  // the play button
  area = {0, 0, 360, 61};  // the strip would be 7 high
  frame();
  EXPECT_EQ(painter.of(Shape::Kind::Line).size(), 5u);
}

}  // namespace
}  // namespace korvane
