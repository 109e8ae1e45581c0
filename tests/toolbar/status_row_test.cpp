// The status row's texts, the zoom slider, the varispeed knob and the
// colon commands.
#include "toolbar/status_row.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../app/app_fixture.h"
#include "toolbar/colon_command.h"
#include "toolbar/varispeed_knob.h"
#include "ui/recording_painter.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::RecordingPainter;
using testing::Shape;

struct StatusRow : AppFixture, ::testing::Test {};

TEST_F(StatusRow, FactsOfTheSample) {
  // 480000 frames at 48000 Hz give the 10.00 s; the depth set to 16-bit shows in the facts text.
  SampleDoc& d = load(1, 480'000, 0.0f, 48'000);
  d.depth = SampleDepth::Int16;
  EXPECT_EQ(sample_facts_text(d), "48000 Hz \u00b7 16-bit int \u00b7 Mono");
  EXPECT_EQ(sample_size_text(d), "\u00b7  10.00 s  \u00b7  1.8 MB");
  // A six-channel load is described as Stereo, and the depth a load leaves untouched reads 32-bit
  // float.
  SampleDoc& six = load(6, 10, 0.0f, 44'100);
  EXPECT_EQ(sample_facts_text(six), "44100 Hz \u00b7 32-bit float \u00b7 Stereo");
  // Zero channels and zero frames still give 0.00 s and 0.0 MB.
  SampleDoc& none = load(0, 0);
  EXPECT_EQ(sample_size_text(none), "\u00b7  0.00 s  \u00b7  0.0 MB");
}

TEST_F(StatusRow, SelectionAndRecordingTexts) {
  load(1, 100'000);
  app.time_fmt = TimeFormat::Samples;
  app.selection = SampleRange{4'410, 4'410};  // a cursor
  EXPECT_FALSE(selection_text(app));
  // The number is the start, 4410, in samples as time_fmt asks; the bracket gives the length,
  // 48510 minus 4410 = 44100 samples, as 1.000 s at 44100 Hz.
  app.selection = SampleRange{4'410, 48'510};
  EXPECT_EQ(selection_text(app), "Selection 4410  (1.000 s)");
  // recording_text gives nothing while not recording, and otherwise depends only on triggered.
  EXPECT_FALSE(recording_text(app));
  app.recording = true;
  EXPECT_EQ(recording_text(app), "\u25cf waiting for input");
  app.triggered = true;
  EXPECT_EQ(recording_text(app), "\u25cf recording");
}

TEST_F(StatusRow, StatusTextGoesAfterSixWholeSeconds) {
  set_status(app, "Saved");
  // Shown at 5999 ms and gone at exactly 6 s on the fixture's clock.
  EXPECT_TRUE(status_text_shown(app, clock->now() + 5999ms));
  EXPECT_FALSE(status_text_shown(app, clock->now() + 6s));
}

TEST_F(StatusRow, ZoomSliderKeepsThePlayPositionOnScreen) {
  load(1, 16);
  // Sixteen samples is the shortest view the slider reaches, so a document that long has nothing
  // to zoom; seventeen does.
  EXPECT_FALSE(zoom_slider_reacts(*app.doc));
  load(1, 17);
  EXPECT_TRUE(zoom_slider_reacts(*app.doc));

  load(1, 1'600'000);
  app.view_start = 0;
  app.view_len = 1'600'000;
  EXPECT_EQ(zoom_slider_fraction(app), 0.0f);
  // The play position keeps its place a quarter into the view: with the 16-sample view, the start
  // is 400000 minus 16 / 4 = 399996.
  app.shared().position = 400'000.0;  // a quarter into the view
  zoom_slider_set(app, 1.0f);
  EXPECT_NEAR(app.view_len, 16.0, 1e-6);
  EXPECT_NEAR(app.view_start, 400'000.0 - 4.0, 1e-6);
  EXPECT_NEAR(zoom_slider_fraction(app), 1.0f, 1e-6);
  zoom_slider_set(app, 0.0f);
  EXPECT_EQ(app.view_len, 1'600'000.0);
  EXPECT_EQ(app.view_start, 0.0);
  // Off screen: about the view's centre.
  app.view_start = 0;
  // Position 400000 lies outside 0 to 100000, so the zoom centres on 50000; the length is
  // geometric between the whole sample and 16: 1600000 × (16 / 1600000)^0.5 = 1600000 / √100000 ≈
  // 5060.
  app.view_len = 100'000;
  zoom_slider_set(app, 0.5f);
  EXPECT_NEAR(app.view_len, 1'600'000.0 * std::exp(-0.5 * std::log(100'000.0)), 1e-3);
  EXPECT_NEAR(app.view_start + app.view_len / 2, 50'000.0, 1e-6);
}

TEST(ZoomSlider, FadedKnobWhenInert) {
  RecordingPainter p;
  const ThemePalette pal = theme_palette(true);
  // At fraction 0.5 the knob lands mid-width at x 55 whatever the side margins, and mid-height at
  // y 10; with both flags false it is drawn in text_dim at half strength.
  paint_zoom_slider(p, pal, {0, 0, 110, 20}, 0.5f, false, false);
  const auto knob = p.of(Shape::Kind::Circle);
  ASSERT_EQ(knob.size(), 1u);
  EXPECT_EQ(knob[0].colour, scale_colour(pal.text_dim, 0.5f));
  EXPECT_EQ(knob[0].points[0], (Pt{55, 10}));
  EXPECT_EQ(knob[0].radius, 6.0f);
}

TEST(VarispeedKnob, TurnedByDragScrollAndDoubleClick) {
  auto drag = [](float dy) { return KnobInput{true, dy}; };
  // A drag of 80 points up doubles the speed, so 40 points gives 2^0.5; the result is clamped to
  // 0.5 through 2.
  EXPECT_NEAR(*turn_knob(1.0f, drag(-40)), std::sqrt(2.0f), 1e-6);
  EXPECT_EQ(*turn_knob(1.0f, drag(-80)), 2.0f);
  EXPECT_EQ(*turn_knob(1.0f, drag(-400)), 2.0f);
  EXPECT_EQ(*turn_knob(1.0f, drag(400)), 0.5f);
  // Within 0.02 of 0: exactly 1x.
  EXPECT_EQ(*turn_knob(std::exp2(0.05f), KnobInput{false, 0, true, -15.0f}), 1.0f);
  // A scroll without the third field set is ignored, and no input at all also returns no value,
  // meaning nothing to change.
  EXPECT_EQ(*turn_knob(1.7f, KnobInput{false, 0, false, 0, true}), 1.0f);
  EXPECT_FALSE(turn_knob(1.7f, KnobInput{false, 0, false, 30.0f}));  // scrolling elsewhere
  EXPECT_FALSE(turn_knob(1.7f, KnobInput{}));
}

TEST(VarispeedKnob, TextAndArc) {
  const ThemePalette pal = theme_palette(true);
  RecordingPainter p;
  // log2 of √2 is 0.5, so the value arc spans half an octave at 40 segments per octave; the
  // 81-point track is 80 segments, two octaves from 0.5x to 2x.
  paint_varispeed_knob(p, pal, {0, 0, 90, 32}, std::sqrt(2.0f), std::sqrt(2.0f), true);
  const auto texts = p.of(Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Speed");
  EXPECT_EQ(texts[1].text, "1.41x");
  EXPECT_EQ(texts[1].colour, pal.accent);
  const auto lines = p.of(Shape::Kind::Polyline);
  ASSERT_EQ(lines.size(), 2u);  // the track, the value arc
  EXPECT_EQ(lines[0].points.size(), 81u);
  EXPECT_EQ(lines[1].points.size(), 21u);  // ceil(0.5 × 40) segments
  RecordingPainter one;
  // At 1x there is no arc, only the track, and the value is drawn in plain text colour.
  paint_varispeed_knob(one, pal, {0, 0, 90, 32}, 1.0f, 1.0f, false);
  EXPECT_EQ(one.of(Shape::Kind::Polyline).size(), 1u);
  EXPECT_EQ(one.of(Shape::Kind::Text)[1].colour, pal.text);
}

struct ColonCommands : AppFixture, ::testing::Test {};

// Steps run in order on one window, so state carries over: the second halfspeed cancels the first,
// and the fifth step cancels the doublespeed armed before it.
TEST_F(ColonCommands, EveryAnswer) {
  struct Step {
    const char* typed;
    bool recording;
    std::string status;
    std::optional<double> stretch;
    bool disinterleave;
  } steps[] = {
      {"halfspeed", false, "Press Record: the take is turned into half speed when you stop", 2.0, false},
      {"halfspeed", false, "halfspeed cancelled", std::nullopt, false},
      {"halfspeed now", false, "Press Record: the take is turned into half speed when you stop", 2.0, false},
      {"doublespeed", false, "Press Record: the take is turned into double speed when you stop", 0.5, false},
      {"  doublespeed  ", true, "doublespeed cancelled", std::nullopt, false},  // cancelling works while recording
      {"halfspeed", true, "Stop recording first, then enter :halfspeed", std::nullopt, false},
      {"disinterleave", false, "Disinterleave needs something already recorded to splice with", std::nullopt, false},
      {"Halfspeed", false, "Unknown command: Halfspeed", std::nullopt, false},
      {"speed up please", false, "Unknown command: speed up please", std::nullopt, false},
  };
  // Commands are trimmed and case-sensitive; a word after the command, as in halfspeed now, still
  // arms it; with nothing loaded disinterleave is refused.
  for (const Step& s : steps) {
    app.recording = s.recording;
    run_colon_command(app, s.typed);
    EXPECT_EQ(app.status_text, s.status) << s.typed;
    EXPECT_EQ(app.next_record_stretch, s.stretch) << s.typed;
    EXPECT_EQ(app.disinterleave_armed, s.disinterleave) << s.typed;
  }
}

TEST_F(ColonCommands, DisinterleaveDropsASpeedChange) {
  // With a document loaded, disinterleave arms and drops the pending 2.0 stretch; the two arming
  // commands exclude each other.
  load(1, 100);
  app.next_record_stretch = 2.0;
  run_colon_command(app, "disinterleave");
  EXPECT_EQ(app.status_text, disinterleave_hint());
  EXPECT_TRUE(app.disinterleave_armed);
  EXPECT_FALSE(app.next_record_stretch);
  run_colon_command(app, "halfspeed");  // arming a speed disarms it
  EXPECT_FALSE(app.disinterleave_armed);
  app.disinterleave_armed = true;
  // Cancelling disinterleave also leaves no stretch, though halfspeed had armed one just before.
  run_colon_command(app, "disinterleave");
  EXPECT_EQ(app.status_text, "Disinterleave cancelled");
  EXPECT_FALSE(app.next_record_stretch);
  app.recording = true;
  run_colon_command(app, "disinterleave");
  EXPECT_EQ(app.status_text, "Stop recording first, then enter :disinterleave");
  EXPECT_FALSE(app.disinterleave_armed);
}

TEST_F(ColonCommands, LineClosesAndRunsItsCommand) {
  auto open = [&](const char* text) {
    app.command_line_open = true;
    app.command_line_text = text;
    app.status_text.clear();
  };
  open("");
  colon_line_frame(app, {true, false, false, true, false});  // Backspace on nothing typed
  EXPECT_FALSE(app.command_line_open);
  open("half");
  colon_line_frame(app, {true, false, false, true, false});  // Backspace with text: typing goes on
  EXPECT_TRUE(app.command_line_open);
  colon_line_frame(app, {true, false, true, false, false});  // Escape
  EXPECT_FALSE(app.command_line_open);
  open("   ");
  colon_line_frame(app, {false, true, false, false, true});  // Enter on spaces: closes silently
  EXPECT_FALSE(app.command_line_open);
  EXPECT_EQ(app.status_text, "");
  open("halfspeed");
  colon_line_frame(app, {false, true, false, false, true});
  EXPECT_FALSE(app.command_line_open);
  EXPECT_EQ(app.next_record_stretch, 2.0);
  // The focus flag says focus is still due, so a frame reporting no focus must not close the line
  // yet.
  open("halfspeed");
  app.command_line_focus = true;  // the focus is still coming
  colon_line_frame(app, {false, true, false, false, false});
  EXPECT_TRUE(app.command_line_open);
  app.command_line_focus = false;
  // Once the flag is clear the lost focus closes the line; running halfspeed again would have
  // cancelled the 2.0 stretch, so its staying shows nothing ran.
  colon_line_frame(app, {false, true, false, false, false});
  EXPECT_FALSE(app.command_line_open);
  EXPECT_EQ(app.next_record_stretch, 2.0);  // losing the focus runs nothing
}

}  // namespace
}  // namespace korvane
