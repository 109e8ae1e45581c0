/*
 * Tests the takes strip's pure helpers and painting: which rows it lists and in what order, how
 * long overviews are scaled to one time axis and reduced to columns, how a row is drawn in each
 * state, how list requests change AppState, and where the frame, heading and toolbar buttons go.
 * Painting is checked through a RecordingPainter, whose shapes are filtered by kind and colour
 * instead of being compared pixel by pixel. The RowPaint fixture builds one strip with a 5-second
 * timeline, a 10-second take and an empty take, so one row fills its box, one half-fills it, and
 * one shows nothing.
 */
#include "ui/takes_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "recording_painter.h"
#include "ui/toolbar_button.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

// One channel of seconds × rate samples all set to value, so 5 seconds at 1000 Hz gives 5000
// samples.
DocPtr doc_of_seconds(double seconds, uint32_t rate, float value = 0.5f) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = rate;
  doc->channels.assign(1, std::vector<float>(static_cast<size_t>(seconds * rate), value));
  stamp_audio_change(*doc);
  return doc;
}

// The overview is computed from the doc's channels so the take is shown as it would be once kept.
Take kept(DocPtr doc, uint32_t number) {
  Take t;
  t.doc = std::move(doc);
  t.overview = take_overview(t.doc->channels);
  t.number = number;
  return t;
}

TEST(TakesStrip, RowsByNumberWithTheTimelineAndTheHeadingCountsThem) {
  AppState app;
  // With no kept takes there is just the timeline row, numbered by current_take and marked as not
  // kept.
  EXPECT_EQ(takes_strip_rows(app), (std::vector<TakeRow>{{1, false, 0}}));
  EXPECT_EQ(takes_heading(takes_strip_rows(app).size()), "TAKES  1");

  app.takes.push_back(kept(doc_of_seconds(1, 100), 2));
  app.takes.push_back(kept(doc_of_seconds(1, 100), 3));
  app.current_take = 1;
  // Kept takes 2 and 3 carry their indices 0 and 1; the timeline row takes number 1 from
  // current_take.
  EXPECT_EQ(takes_strip_rows(app), (std::vector<TakeRow>{{1, false, 0}, {2, true, 0}, {3, true, 1}}));
  app.current_take = 4;
  app.takes[0].number = 1;
  // After renumbering, rows are sorted by number, so the timeline row with number 4 now comes
  // last.
  EXPECT_EQ(takes_strip_rows(app), (std::vector<TakeRow>{{1, true, 0}, {3, true, 1}, {4, false, 0}}));
}

TEST(TakesStrip, LongestTakeAndTheOverviewWidthsShareOneTimeScale) {
  AppState app;
  app.doc = doc_of_seconds(5, 1000);
  app.takes.push_back(kept(doc_of_seconds(10, 1000), 1));
  app.takes.push_back(kept(std::make_shared<SampleDoc>(new_sample_doc()), 2));
  app.takes.back().doc->rate = 0;  // counted as 1
  // The 5-second timeline is not counted as a take, and the empty take with rate 0 adds nothing,
  // so the longest is 10.
  EXPECT_DOUBLE_EQ(longest_take_seconds(app), 10.0);

  struct {
    double row, longest;
    float box;
    int columns;
  } cases[] = {
      {5, 10, 200.7f, 100},  // half the box, whole points
      {10, 10, 200, 200},     {0, 10, 200, 1},  {0.001, 10, 200, 1},
      {3, 0, 150.5f, 150},    // nothing longer: the whole box
      {3, 10, 0, 1},
  };
  for (auto c : cases)
    EXPECT_EQ(take_overview_columns(c.row, c.longest, c.box), c.columns) << c.row << " of " << c.longest;
}

TEST(TakesStrip, OverviewColumnsTakeTheExtremesOfTheirPairsFromZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const TakeOverview o = {{0.2f, 0.5f}, {-0.3f, nan}, {nan, 2.0f}, {0.1f, 0.2f}};
  // Column 0 of 2 reads pairs 0 and 1, skipping the NaN, so it spans -0.3 to 0.5.
  EXPECT_EQ(take_overview_column(o, 0, 2), (OverviewPair{-0.3f, 0.5f}));
  // Column 1 reads pairs 2 and 3: the min starts from 0 and the max of 2.0 is clamped to 1.
  EXPECT_EQ(take_overview_column(o, 1, 2), (OverviewPair{0.0f, 1.0f}));  // NaN skipped, clamped
  EXPECT_EQ(take_overview_column(o, 3, 4), (OverviewPair{0.0f, 0.2f}));  // starts at 0
  // More columns than pairs: each column reads at least one pair.
  EXPECT_EQ(take_overview_column(o, 7, 8), (OverviewPair{0.0f, 0.2f}));
  // With no pairs at all the column is the default pair.
  EXPECT_EQ(take_overview_column({}, 0, 8), (OverviewPair{}));
}

// Rows are take 1 (10 s, index 0), take 2 (empty, index 1) and the 5-second timeline as take 3.
struct RowPaint : ::testing::Test {
  AppState app;
  RecordingPainter painter;
  std::vector<TakeRow> rows;
  ThemePalette pal = theme_palette(true);
  UiRect row{0, 0, 200, kTakeRowHeight};

  void SetUp() override {
    app.dark = true;
    app.doc = doc_of_seconds(5, 1000);
    app.takes.push_back(kept(doc_of_seconds(10, 1000), 1));
    app.takes.push_back(kept(std::make_shared<SampleDoc>(new_sample_doc()), 2));
    app.current_take = 3;
    refresh_timeline_overview(app);
    rows = takes_strip_rows(app);
  }
  void paint(size_t i, TakeRowState state = {}) {
    painter.shapes.clear();
    // The longest take is passed in the view, so every row's overview is scaled to the same 10
    // seconds.
    const TakesPanelView view{rows, &app, &app.timeline_overview->pairs, longest_take_seconds(app), pal};
    paint_take_row(painter, row, rows[i], view, state);
  }
  // Overview columns are the 1-point-wide rects in the given colour, so their count is the number
  // of columns drawn.
  std::vector<Shape> bars(Rgba colour) const {
    std::vector<Shape> out;
    for (const Shape& s : painter.of(Shape::Kind::Rect))
      if (s.colour == colour && s.rect.width() == 1.0f) out.push_back(s);
    return out;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Shape& s : painter.of(Shape::Kind::Text)) out.push_back(s.text);
    return out;
  }
};

TEST_F(RowPaint, TheTimelineRowOfHalfTheLongestFillsHalfItsBox) {
  paint(2);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Take 3", "5.00 s"}));
  const UiRect box = take_overview_box(row);
  const auto columns = bars(pal.accent);
  // A 184-point box at 5 of 10 seconds gives 92 columns.
  ASSERT_EQ(columns.size(), 92u);  // 184 points of box
  EXPECT_EQ(columns.front().rect.left, box.left);
  // The rest of the box is shaded.
  const auto rects = painter.of(Shape::Kind::Rect);
  // The shade starts right after the 92 columns and runs to the box's right edge.
  EXPECT_EQ(rects.back().rect, (UiRect{box.left + 92, box.top, box.right, box.bottom}));
  // Outlined in the accent, no switch.
  const auto outlines = painter.of(Shape::Kind::RoundedOutline);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(outlines[0].colour, faded(pal.accent, 0.7f));
  // The timeline row has no play-along switch, so it has no headphones polyline.
  EXPECT_EQ(painter.of(Shape::Kind::Polyline).size(), 0u);
}

TEST_F(RowPaint, AnEmptyKeptTakeShowsNoLengthAndAnEmptyBox) {
  paint(1);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Take 2", "0.00 s"}));
  EXPECT_TRUE(bars(pal.text_faint).empty());
  // An empty kept take still gets its play-along switch.
  EXPECT_EQ(painter.of(Shape::Kind::Polyline).size(), 1u);  // the headphones of the switch
}

TEST_F(RowPaint, KeptRowOutlineAndSwitchFollowSelectionHoverAndPlayAlong) {
  struct {
    bool selected, hovered, switch_hovered, on;
    std::vector<float> outline_widths;
    std::optional<Rgba> switch_fill;
  } cases[] = {
      {false, false, false, false, {}, std::nullopt},
      {false, true, false, false, {1.0f}, std::nullopt},
      {true, true, false, false, {2.0f}, std::nullopt},
      {false, true, true, false, {1.0f}, Rgba{7, 7, 7, 14}},
      {false, false, false, true, {}, faded(theme_palette(true).accent, 0.25f)},
  };
  for (const auto& c : cases) {
    app.take_row_selected = c.selected;
    // Selection refers to the row numbered 1, the row painted here.
    app.take_row_number = 1;
    app.play_along = c.on ? std::vector<uint32_t>{1} : std::vector<uint32_t>{};
    paint(0, {c.hovered, c.switch_hovered});
    std::vector<float> widths;
    for (const Shape& s : painter.of(Shape::Kind::RoundedOutline)) widths.push_back(s.width);
    EXPECT_EQ(widths, c.outline_widths);
    const auto fills = painter.of(Shape::Kind::RoundedRect);
    const UiRect sw = take_switch_rect(row);
    auto fill = std::find_if(fills.begin(), fills.end(), [&](const Shape& s) { return s.rect == sw; });
    EXPECT_EQ(fill != fills.end() ? std::optional<Rgba>(fill->colour) : std::nullopt, c.switch_fill);
    // The headphones are drawn in the accent while the take plays along, and dimmed otherwise.
    EXPECT_EQ(painter.of(Shape::Kind::Polyline).at(0).colour, c.on ? pal.accent : pal.text_dim);
    EXPECT_EQ(bars(pal.text_faint).size(), 184u);  // the longest take fills its box
  }
}

TEST(TakesStrip, TimelineOverviewFollowsTheRevisionEvenAtTheSameLength) {
  AppState app;
  app.doc = doc_of_seconds(1, 1000, 0.5f);
  refresh_timeline_overview(app);
  ASSERT_TRUE(app.timeline_overview);
  EXPECT_EQ(app.timeline_overview->pairs[0].max, 0.5f);
  auto edited = std::make_shared<SampleDoc>(*app.doc);
  // Same length, different samples: only the new audio generation can tell the refresh that the
  // overview is stale.
  edited->channels.write(0).assign(1000, -0.25f);
  stamp_audio_change(*edited);
  app.doc = edited;
  refresh_timeline_overview(app);
  // The min starts from 0, so an all -0.25 column reads as -0.25 to 0.
  EXPECT_EQ(app.timeline_overview->pairs[0], (OverviewPair{-0.25f, 0.0f}));
  EXPECT_EQ(app.timeline_overview->audio_generation, edited->audio_generation);
}

// A request that only flips play-along for take number n.
TakesListRequests flip(uint32_t n) {
  TakesListRequests r;
  r.flip_play_along = n;
  return r;
}

TEST(TakesStrip, RequestsFlipPlayAlongAndQueueTakeCommands) {
  AppState app;
  app.play_along = {2, 5, 2};
  apply_takes_list_requests(app, flip(2));
  // Flipping 2 removes only its first occurrence, so the later 2 stays.
  EXPECT_EQ(app.play_along, (std::vector<uint32_t>{5, 2}));  // the first occurrence only
  apply_takes_list_requests(app, flip(7));
  apply_takes_list_requests(app, flip(7));
  // Flipping 7 twice adds it and then removes it, leaving the list unchanged.
  EXPECT_EQ(app.play_along, (std::vector<uint32_t>{5, 2}));
  TakesListRequests both;
  both.load = 1;
  both.ask_delete = 0;
  apply_takes_list_requests(app, both);
  // Both requests in one call queue two commands, the load before the delete prompt.
  ASSERT_EQ(app.commands.size(), 2u);
  EXPECT_EQ(app.commands[0].kind, CommandKind::LoadTake);
  EXPECT_EQ(app.commands[0].index, 1u);
  EXPECT_EQ(app.commands[1].kind, CommandKind::AskDeleteTake);
  EXPECT_EQ(app.commands[1].index, 0u);
}

TEST(TakesStrip, FrameAndHeading) {
  RecordingPainter painter;
  const ThemePalette pal = theme_palette(false);
  const TakesStripLayout l = takes_strip_layout({361, 0, 593, 400});
  // The 28-point new-take button sits 10 in from the strip's right edge at 593 and 9 from the top.
  EXPECT_EQ(l.new_take_button, (UiRect{555, 9, 583, 37}));
  // The list is inset 10 points on the left and right, 44 from the top and 6 from the bottom.
  EXPECT_EQ(l.list, (UiRect{371, 44, 583, 394}));
  paint_takes_strip_frame(painter, l, 3, pal);
  ASSERT_EQ(painter.of(Shape::Kind::Rect).at(0).colour, pal.surface);
  const Shape heading = painter.of(Shape::Kind::Text).at(0);
  EXPECT_EQ(heading.text, "TAKES  3");
  EXPECT_EQ(heading.colour, pal.text_dim);
  // The heading starts at x 373 and its 11-point text is centred on y 23, so its top is at 17.5.
  EXPECT_EQ(heading.points[0], (Pt{373, 23 - 5.5f}));  // 11-point text centred on 23
}

// Builds a button look with only the icon, label and caret set, leaving the other fields at their
// defaults.
ToolbarButtonLook look(Icon icon, std::string_view label = {}, bool caret = false) {
  ToolbarButtonLook s;
  s.icon = icon;
  s.label = label;
  s.caret = caret;
  return s;
}

TEST(ToolbarButton, WidthAndColoursByState) {
  testing::FixedMeasurer m;
  ToolbarButtonLook plus = look(Icon::Plus);
  // An icon alone makes a 28-point button, and min_width can widen it to 40.
  EXPECT_EQ(toolbar_button_width(plus, m), 28.0f);
  plus.min_width = 40.0f;
  EXPECT_EQ(toolbar_button_width(plus, m), 40.0f);
  const ToolbarButtonLook labelled = look(Icon::Plus, "Takes", true);
  // 11 + 22 + 33.75 for "Takes" at 6.75 a character + 13 + 11 gives 90.75.
  EXPECT_EQ(toolbar_button_width(labelled, m), 11 + 22 + 5 * 13.5f / 2 + 13 + 11);

  const ThemePalette pal = theme_palette(true);
  ToolbarButtonLook active;
  active.active = true;
  for (bool hovered : {false, true}) {
    const ToolbarButtonColours c = toolbar_button_colours(active, hovered, pal);
    EXPECT_EQ(c.fill, pal.accent_soft);
    EXPECT_EQ(c.outline, faded(pal.accent, 0.6f));
    EXPECT_EQ(c.content, pal.accent);
  }
  // A plain button takes the hover fill only when hovered.
  EXPECT_EQ(toolbar_button_colours({}, true, pal).fill, hover_fill(pal));
  ToolbarButtonLook frameless;
  frameless.frameless = true;
  // A frameless button has no fill at rest and dims its content.
  EXPECT_EQ(toolbar_button_colours(frameless, false, pal).fill, std::nullopt);
  EXPECT_EQ(toolbar_button_colours(frameless, false, pal).content, pal.text_dim);
  EXPECT_EQ(toolbar_button_colours({}, false, pal).outline, pal.border);

  RecordingPainter painter;
  paint_toolbar_button(painter, {10, 20, 38, 48}, look(Icon::Plus), false, pal);
  const auto lines = painter.of(Shape::Kind::Line);
  ASSERT_EQ(lines.size(), 2u);
  // The 28-point button from (10, 20) has its centre at (24, 34); the plus has 2-point strokes
  // running 6 points each way from it.
  EXPECT_EQ(lines[0].points, (std::vector<Pt>{{18, 34}, {30, 34}}));
  EXPECT_EQ(lines[1].points, (std::vector<Pt>{{24, 28}, {24, 40}}));
  EXPECT_EQ(lines[0].width, 2.0f);
  EXPECT_EQ(painter.of(Shape::Kind::RoundedRect).at(0).radius, 8.0f);
}

}  // namespace
}  // namespace korvane
