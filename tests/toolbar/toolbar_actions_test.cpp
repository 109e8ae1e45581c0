// What the toolbar rows' controls do to the window state.
#include "toolbar/toolbar_actions.h"

#include <gtest/gtest.h>

#include "../app/app_fixture.h"

namespace korvane {
namespace {

const ThemePalette kPal = theme_palette(false);

struct ToolbarWindow : AppFixture, ::testing::Test {};

TEST_F(ToolbarWindow, RecordButtonColours) {
  // Idle, the fill is the palette's danger colour; armed disinterleave uses a fixed colour
  // instead.
  EXPECT_EQ(record_button_fill(kPal, app, false), kPal.danger);
  app.disinterleave_armed = true;
  EXPECT_EQ(record_button_fill(kPal, app, false), rgb_hex(0xD62AC8));
  app.disinterleave_armed = false;
  app.ghost_doc = std::make_shared<SampleDoc>();
  app.recording = true;
  // 171, 34, 160 is 214, 42, 200 scaled by 0.8.
  EXPECT_EQ(record_button_fill(kPal, app, true), (Rgba{171, 34, 160, 255}));  // recording wins over hover
  app.recording = false;
  const Rgba hovered = record_button_fill(kPal, app, true);
  // Hovering mixes 8% of 255 into each channel: 214 × 0.92 + 20.4 = 217.28 for red.
  EXPECT_EQ(hovered, (Rgba{colour_byte(214 * 0.92f + 20.4f), colour_byte(42 * 0.92f + 20.4f),
                           colour_byte(200 * 0.92f + 20.4f), 255}));
}

TEST_F(ToolbarWindow, MonitorClicks) {
  // Ctrl toggles keep_monitoring while turning monitoring on; a plain click on an active button
  // clears all three flags.
  monitor_click(app, true);  // Ctrl on an inactive button
  EXPECT_TRUE(app.monitoring);
  EXPECT_TRUE(app.keep_monitoring);
  EXPECT_EQ(app.status_text, "");
  monitor_click(app, true);  // Ctrl again: back to plain monitoring
  EXPECT_TRUE(app.monitoring);
  EXPECT_FALSE(app.keep_monitoring);
  app.keep_monitoring = true;
  app.monitoring_paused = true;
  monitor_click(app, false);  // plain click on an active button: all off
  EXPECT_FALSE(app.monitoring);
  EXPECT_FALSE(app.keep_monitoring);
  EXPECT_FALSE(app.monitoring_paused);

  app.engine.output_off = true;
  // With the output off, monitoring still turns on, with a status naming the missing output;
  // turning it off says nothing.
  monitor_click(app, false);
  EXPECT_TRUE(app.monitoring);
  EXPECT_EQ(app.status_text, "Monitoring needs an audio output, and the output is set to None.");
  app.status_text.clear();
  monitor_click(app, false);  // turned off: nothing to say
  EXPECT_EQ(app.status_text, "");
  EXPECT_NE(monitor_tooltip(app).find("Monitor: hear the selected input"), std::string::npos);
}

TEST(TransportTexts, SnapLabelAndTimeTemplates) {
  struct Case {
    Snap snap;
    std::string_view label;
  } cases[] = {
      {{}, "Off"},
      {{false, false, false, true, false}, "Zero"},
      {{true, false, false, false, false}, "Grid"},
      {{false, false, false, false, true}, "Pitch"},
      {{true, false, false, true, false}, "Multiple"},
  };
  // No flag reads Off, a single flag its own name, and more than one Multiple.
  for (const Case& c : cases) EXPECT_EQ(snap_label(c.snap), c.label);
  // Each template is zeros in the shape of its format.
  EXPECT_EQ(time_template(TimeFormat::Samples), "00000000");
  EXPECT_EQ(time_template(TimeFormat::Seconds), "00:00:00.000");
  EXPECT_EQ(time_template(TimeFormat::Bars), "000.0.000");
}

TEST_F(ToolbarWindow, ToStartResetsAScrolledView) {
  load(1, 10'000);
  app.selection = SampleRange{10, 20};
  app.shared().position = 500.0;
  app.view_start = 3'000;
  app.view_len = 50'000;  // longer than the sample
  // Position goes to 0, the selection is cleared and a single ToStart command is queued; the
  // scrolled view returns to 0 with its length clamped to the 10000-sample document.
  transport_to_start(app);
  EXPECT_EQ(app.shared().position.load(), 0.0);
  EXPECT_FALSE(app.selection);
  EXPECT_EQ(app.view_start, 0.0);
  EXPECT_EQ(app.view_len, 10'000.0);
  ASSERT_EQ(app.commands.size(), 1u);
  EXPECT_EQ(app.commands[0].kind, CommandKind::ToStart);
  // A view already at the start keeps its length.
  app.view_len = 50'000;
  transport_to_start(app);
  EXPECT_EQ(app.view_len, 50'000.0);
}

// A punch-in's take is written where playback was heard: the button then
// moves nothing, rewinds no linked window and says why.
TEST_F(ToolbarWindow, ToStartIsRefusedDuringAPunchIn) {
  load(1, 10'000);
  app.punch_in.emplace();
  app.selection = SampleRange{10, 20};
  app.shared().position = 500.0;
  app.view_start = 3'000;
  transport_to_start(app);
  EXPECT_EQ(app.shared().position.load(), 500.0);
  EXPECT_EQ(app.selection, (SampleRange{10, 20}));
  EXPECT_EQ(app.view_start, 3'000.0);
  EXPECT_TRUE(app.commands.empty());
  EXPECT_EQ(app.status_text, "Stop recording first");
}

// A plain click shows one segment; Shift on the other adds it to make Dual, while Shift on the
// only one shown keeps it.
TEST_F(ToolbarWindow, ViewSwitch) {
  struct Case {
    DisplayMode before;
    size_t segment;
    bool shift;
    DisplayMode after;
  } cases[] = {
      {DisplayMode::Waveform, 1, false, DisplayMode::Spectrum},
      {DisplayMode::Waveform, 1, true, DisplayMode::Dual},
      {DisplayMode::Waveform, 0, true, DisplayMode::Waveform},  // the one already shown stays
      {DisplayMode::Dual, 0, false, DisplayMode::Waveform},
      {DisplayMode::Dual, 0, true, DisplayMode::Dual},
  };
  // Each case sets display first, so the cases do not depend on each other.
  for (const Case& c : cases) {
    app.display = c.before;
    view_switch_click(app, c.segment, c.shift);
    EXPECT_EQ(app.display, c.after) << int(c.before) << " " << c.segment << " " << c.shift;
  }
  // In Dual both segments read as selected.
  EXPECT_TRUE(view_segment_selected(DisplayMode::Dual, 0));
  EXPECT_TRUE(view_segment_selected(DisplayMode::Dual, 1));
  EXPECT_FALSE(view_segment_selected(DisplayMode::Spectrum, 0));
}

TEST(ToolbarWidths, EstimatesOfBothRows) {
  // The third argument counts at least 44: 41 gives 44 and 50 stays 50; the flag adds 34.
  EXPECT_FLOAT_EQ(left_group_width(200, false, 41), 200 + 6 + 28 + 6 + 44 + 6 + 92 + 10 + 12);
  EXPECT_FLOAT_EQ(left_group_width(200, true, 50), 200 + 6 + 28 + 34 + 6 + 50 + 6 + 92 + 10 + 12);
  // The transport row is a plain sum of fixed widths around its three arguments.
  EXPECT_FLOAT_EQ(transport_row_width(900, 70, 30), 900 + 8 + 70 + 22 + 8 + 30 + 33 + 11 + 8 + 176 + 10 + 12);
}

}  // namespace
}  // namespace korvane
