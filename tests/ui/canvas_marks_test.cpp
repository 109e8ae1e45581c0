#include "ui/canvas_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/window_tempo.h"
#include "recording_painter.h"
#include "ui/contrast.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;
using Kind = Shape::Kind;

Marker marker_at(uint64_t pos, std::string name = {}) {
  Marker m;
  m.pos = pos;
  m.name = std::move(name);
  return m;
}

// Lanes 58 .. 858 by 22 .. 382; 100 samples a point, so sample s is at
// x = 58 + s / 100.
struct MarksFixture : ::testing::Test {
  AppState app;
  RecordingPainter painter;
  UiRect lanes{58, 22, 858, 382};
  ThemePalette pal = theme_palette(false);

  void SetUp() override {
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels.assign(1, std::vector<float>(200'000));
    app.doc = doc;
    app.view_start = 0;
    app.view_len = 80'000;
    app.show_regions = true;
  }
  SampleDoc& doc() { return *app.doc; }
  void draw() { draw_canvas_marks(app, painter, lanes, pal); }

  std::vector<const Shape*> all(Kind kind) const {
    std::vector<const Shape*> out;
    for (const Shape& s : painter.shapes)
      if (s.kind == kind) out.push_back(&s);
    return out;
  }
  const Shape* text(const std::string& t) const {
    for (const Shape& s : painter.shapes)
      if (s.kind == Kind::Text && s.text == t) return &s;
    return nullptr;
  }
  size_t count_text(const std::string& t) const {
    return std::count_if(painter.shapes.begin(), painter.shapes.end(),
                         [&](const Shape& s) { return s.kind == Kind::Text && s.text == t; });
  }
  // The painter holds the shapes of `expected`, in kind, place and text.
  void expect_painted(const std::vector<Shape>& expected) const {
    ASSERT_EQ(painter.shapes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(painter.shapes[i].kind, expected[i].kind) << i;
      EXPECT_EQ(painter.shapes[i].points, expected[i].points) << i;
      EXPECT_EQ(painter.shapes[i].rect, expected[i].rect) << i;
      EXPECT_EQ(painter.shapes[i].text, expected[i].text) << i;
    }
  }
  // The x of every dashed rule (its first dash starts at the lanes' top).
  std::vector<float> dashed_rules() const {
    std::vector<float> xs;
    for (const Shape& s : painter.shapes) {
      if (s.kind == Kind::Line && s.width == 1.2f && s.points[0].y == lanes.top) xs.push_back(s.points[0].x);
    }
    return xs;
  }
};

TEST(CanvasMarks, LoopLabelsAndWindowBadgeRules) {
  EXPECT_EQ(loop_label(1, 1), "Loop");
  EXPECT_EQ(loop_label(1, 2), "Loop 1");
  EXPECT_EQ(loop_label(2, 2), "Loop 2");

  auto with = [](uint64_t pos, std::optional<float> bpm, std::optional<uint32_t> bpb, std::optional<uint64_t> end = {}) {
    Marker m = marker_at(pos);
    m.bpm = bpm;
    m.beats_per_bar = bpb;
    m.end = end;
    return m;
  };
  struct Case {
    std::vector<Marker> markers;
    WindowBadges shown;
  } cases[] = {
      {{}, {false, false}},
      {{with(100, 90.0f, {})}, {true, false}},
      {{with(100, {}, 3)}, {false, true}},
      {{with(0, {}, {}), with(100, 90.0f, 3)}, {false, true}},     // a plain marker at 0 hides the tempo
      {{with(0, 90.0f, {}), with(100, {}, 3)}, {false, true}},     // a tempo at 0 leaves the meter
      {{with(0, {}, 3), with(100, 90.0f, 5)}, {false, false}},     // a meter at 0 hides both
      {{with(0, 90.0f, 3, 500), with(100, 90.0f, 3)}, {true, true}},  // a region at 0 is no marker
      {{with(100, 90.0f, 3, 500)}, {false, false}},                // regions carry no badges
  };
  for (const auto& c : cases) EXPECT_EQ(window_badges(c.markers), c.shown);
}

TEST_F(MarksFixture, OneLoopIsLabelledLoop) {
  doc().loops = {{10'000, 30'000}};
  draw();
  const Shape* label = text("Loop");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->points[0], (Pt{162, 382 - 4 - 11}));
  EXPECT_EQ(label->width, 11.0f);
  EXPECT_EQ(label->colour, pal.danger);
}

TEST_F(MarksFixture, TwoLoopsNumberedWithTheCurrentOneThick) {
  doc().loops = {{10'000, 30'000}, {40'000, 60'000}};
  app.current_loop = 1;
  draw();
  EXPECT_NE(text("Loop 1"), nullptr);
  EXPECT_NE(text("Loop 2"), nullptr);
  auto lines = all(Kind::Line);
  ASSERT_EQ(lines.size(), 4u);
  const Rgba faint = scale_colour(pal.danger, 0.6f);
  struct { float x, width; Rgba colour; } want[] = {
      {158, 1.0f, faint}, {358, 1.0f, faint}, {458, 1.5f, pal.danger}, {658, 1.5f, pal.danger}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i]->points, (std::vector<Pt>{{want[i].x, 22}, {want[i].x, 382}}));
    EXPECT_EQ(lines[i]->width, want[i].width);
    EXPECT_EQ(lines[i]->colour, want[i].colour);
  }
  auto bands = all(Kind::Rect);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0]->rect, (UiRect{158, 18, 358, 22}));
  EXPECT_EQ(bands[0]->colour, scale_colour(pal.danger, 0.4f));
  EXPECT_EQ(bands[1]->colour, scale_colour(pal.danger, 0.7f));
}

TEST_F(MarksFixture, RegionWithItsBandFillAndLabelBelowTheDot) {
  Marker r = marker_at(10'000, "Verse");
  r.end = 50'000;
  r.bpm = 100.0f;  // a region shows no tempo badge
  doc().markers = {r};
  draw();
  EXPECT_EQ(dashed_rules(), (std::vector<float>{158, 558}));
  auto dots = all(Kind::Circle);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0]->points[0], (Pt{158, 28}));
  EXPECT_EQ(dots[0]->colour, pal.accent);
  EXPECT_EQ(dots[1]->colour, scale_colour(pal.accent, 0.7f));
  auto fills = all(Kind::Rect);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0]->rect, (UiRect{158, 22, 558, 382}));
  EXPECT_EQ(fills[0]->colour, scale_colour(pal.accent, 0.1f));
  EXPECT_EQ(fills[1]->rect, (UiRect{158, 22, 558, 26}));
  EXPECT_EQ(fills[1]->colour, scale_colour(pal.accent, 0.85f));
  // "Verse" is 31.25 wide: its box runs from x + 9 − 5 to x + 9 + w + 13.
  auto boxes = all(Kind::RoundedRect);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->rect, (UiRect{162, 28, 167 + 31.25f + 13, 30 + 12.5f + 2}));
  EXPECT_EQ(boxes[0]->radius, 9.0f);
  EXPECT_EQ(boxes[0]->colour, pal.accent_soft);
  EXPECT_EQ(text("Verse")->points[0], (Pt{167, 30}));
  EXPECT_EQ(text("Verse")->colour, readable_on(pal.accent, pal.text, pal.accent_soft, 7.0));
  EXPECT_EQ(text("100"), nullptr);
}

TEST_F(MarksFixture, RegionOfNoLengthIsAPlainMarkerWithBadges) {
  Marker m = marker_at(10'000, "Hit");
  m.end = 10'000;
  m.bpm = 90.0f;
  m.beats_per_bar = 7;
  doc().markers = {m};
  draw();
  EXPECT_EQ(dashed_rules(), std::vector<float>{158});
  // Its dot and its tempo badge's note, then the window's own tempo badge.
  EXPECT_EQ(all(Kind::Circle).size(), 3u);
  // The label is centred on the dot: top at T + 6 − h / 2.
  EXPECT_EQ(text("Hit")->points[0], (Pt{167, 28 - 6.25f}));
  // Badges after the label: b = x_t + w + 14, the meter 3 further on.
  const float b = 167 + 18.75f + 14;
  auto boxes = all(Kind::RoundedRect);
  ASSERT_EQ(boxes.size(), 5u);  // label, tempo, meter; the window's tempo and meter
  EXPECT_EQ(boxes[1]->rect.left, b - 3);
  ASSERT_NE(text("90"), nullptr);
  EXPECT_EQ(text("90")->points[0].x, b + 11);
  const float tempo_width = 12.5f + 17;
  EXPECT_EQ(text("7/4")->points[0].x, b + tempo_width + 2 + 3);
  EXPECT_EQ(text("7/4")->colour, pal.accent);
}

TEST_F(MarksFixture, UnnamedMarkerHasNoBoxAndBadgesNinePointsRight) {
  Marker m = marker_at(20'000);
  m.bpm = 90.0f;
  doc().markers = {m};
  draw();
  auto boxes = all(Kind::RoundedRect);
  ASSERT_EQ(boxes.size(), 2u);  // the marker's tempo badge and the window's
  EXPECT_EQ(boxes[0]->rect.left, 258 + 9 - 3);
  // The window's tempo badge shows at the document start, dimmed.
  ASSERT_EQ(count_text("120"), 1u);
  EXPECT_EQ(text("120")->points[0].x, 58 + 9 + 11);
  EXPECT_EQ(text("120")->colour, pal.text_dim);
}

TEST_F(MarksFixture, MarkerAtZeroShowsTheMapTempoInsteadOfTheWindowBadge) {
  app.bpm = 128.0f;
  Marker tempo = marker_at(40'000);
  tempo.bpm = 90.0f;
  doc().markers = {marker_at(0), tempo};
  draw();
  // "128" once, in the marker's accent colour at x(0) + 9; no dimmed copy.
  ASSERT_EQ(count_text("128"), 1u);
  EXPECT_EQ(text("128")->colour, pal.accent);
  EXPECT_EQ(text("128")->points[0].x, 58 + 9 + 11);
  EXPECT_NE(text("90"), nullptr);
}

TEST_F(MarksFixture, TempoOnlyAtZeroKeepsTheWindowMeterBadge) {
  app.beats_per_bar = 5;
  Marker zero = marker_at(0);
  zero.bpm = 100.0f;
  Marker metre = marker_at(40'000);
  metre.beats_per_bar = 3;
  doc().markers = {zero, metre};
  draw();
  EXPECT_EQ(count_text("120"), 0u);  // the window's tempo is hidden
  const Shape* window_meter = text("5/4");
  ASSERT_NE(window_meter, nullptr);
  EXPECT_EQ(window_meter->colour, pal.text_dim);
  EXPECT_EQ(window_meter->points[0].x, 58 + 9 + 3);
  EXPECT_NE(text("3/4"), nullptr);
}

TEST_F(MarksFixture, RampingTempoMarkerSaysWhichWay) {
  struct {
    float from, to;
    bool ramp;
    RampKind kind;
    const char* word;
  } cases[] = {
      {100.0f, 140.0f, true, RampKind::Rising, "accel"},
      {140.0f, 100.0f, true, RampKind::Falling, "rit"},
      {100.0f, 140.0f, false, RampKind::None, nullptr},
      {100.0f, 100.0f, true, RampKind::None, nullptr},  // no change of tempo: no ramp
  };
  for (const auto& c : cases) {
    Marker start = marker_at(20'000);
    start.bpm = c.from;
    start.ramp = c.ramp;
    Marker target = marker_at(200'000);
    target.bpm = c.to;
    doc().markers = {start, target};
    stamp_marks_change(doc());
    EXPECT_EQ(marker_ramp(start, current_tempo_map(app)), c.kind) << c.from << " " << c.to;
    // The target marker starts no ramp of its own.
    EXPECT_EQ(marker_ramp(target, current_tempo_map(app)), RampKind::None);
    painter.shapes.clear();
    draw();
    for (const char* word : {"accel", "rit"}) {
      EXPECT_EQ(text(word) != nullptr, c.word && std::string(c.word) == word) << word;
    }
  }
}

TEST_F(MarksFixture, SelectedMarkerIsInverted) {
  doc().markers = {marker_at(10'000, "A"), marker_at(30'000, "B")};
  app.selected_item = 1;
  draw();
  auto boxes = all(Kind::RoundedRect);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->colour, pal.accent_soft);
  EXPECT_EQ(boxes[1]->colour, pal.text);
  EXPECT_EQ(text("A")->colour, readable_on(pal.accent, pal.text, pal.accent_soft, 7.0));
  EXPECT_EQ(text("B")->colour, pal.bg);
  auto dots = all(Kind::Circle);
  EXPECT_EQ(dots[1]->colour, pal.text);
}

// A label reads on its pill in either theme, selected or not, marker or
// region: the drawn colours well over the 4.5:1 of body text, since text this
// small loses contrast to the smoothing of its edges.
TEST_F(MarksFixture, LabelsReadOnTheirPillsInBothThemes) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    pal = theme_palette(dark);
    Marker region = marker_at(40'000, "Chorus");
    region.end = 60'000;
    doc().markers = {marker_at(10'000, "Intro"), marker_at(20'000, "Verse"), region};
    app.selected_item = 1;
    painter.shapes.clear();
    draw();
    auto pills = all(Kind::RoundedRect);
    ASSERT_EQ(pills.size(), 3u);
    for (const char* name : {"Intro", "Verse", "Chorus"}) {
      const Shape* label = text(name);
      ASSERT_NE(label, nullptr) << name;
      // Its pill: the rounded box it stands in.
      const auto pill = std::find_if(pills.begin(), pills.end(), [&](const Shape* p) {
        return p->rect.left <= label->points[0].x && p->rect.right > label->points[0].x &&
               p->rect.top <= label->points[0].y && p->rect.bottom > label->points[0].y;
      });
      ASSERT_NE(pill, pills.end()) << name;
      EXPECT_GE(contrast_ratio(label->colour, (*pill)->colour), 7.0) << name;
    }
  }
}

TEST_F(MarksFixture, RegionsOffKeepDownbeatAndLoops) {
  doc().markers = {marker_at(10'000, "A")};
  doc().loops = {{20'000, 30'000}};
  doc().downbeat = 5'000;
  app.show_regions = false;
  draw();
  EXPECT_EQ(text("A"), nullptr);
  EXPECT_TRUE(dashed_rules().empty());
  EXPECT_NE(text("Loop"), nullptr);
  const Shape* downbeat = text("Downbeat");
  ASSERT_NE(downbeat, nullptr);
  EXPECT_EQ(downbeat->points[0], (Pt{112, 38}));
  EXPECT_EQ(downbeat->width, 10.0f);
  EXPECT_EQ(downbeat->colour, pal.text_dim);
  app.show_loop = false;
  painter.shapes.clear();
  draw();
  EXPECT_EQ(text("Loop"), nullptr);
  EXPECT_NE(text("Downbeat"), nullptr);
}

TEST_F(MarksFixture, MarksThatCannotReachTheLanesAreSkipped) {
  // The view shows 100,000 .. 180,000: x = 58 + (s − 100,000) / 100.
  app.view_start = 100'000;
  auto region = [](uint64_t pos, uint64_t end, std::string name = {}) {
    Marker m = marker_at(pos, std::move(name));
    m.end = end;
    return m;
  };
  // In view, at its right edge, a region running into the view from the
  // left, and a long label reaching in from 10 points left of the view.
  const std::vector<Marker> reaching = {marker_at(110'000, "in"), region(120'000, 130'000, "R"),
                                        region(90'000, 150'000), marker_at(95'000, std::string(60, 'x')),
                                        marker_at(179'000, "edge")};
  // Far right, far left with a short label, just left without a label, and
  // a region that ends left of the view.
  const std::vector<Marker> beyond = {marker_at(190'000, "right"), marker_at(10'000, "left"), marker_at(90'000),
                                      region(20'000, 95'000)};

  doc().markers = reaching;
  draw();
  const std::vector<Shape> expected = painter.shapes;
  painter.shapes.clear();
  doc().markers = beyond;
  doc().markers.insert(doc().markers.begin() + 2, reaching.begin(), reaching.end());
  draw();
  expect_painted(expected);
  EXPECT_NE(text(std::string(60, 'x')), nullptr);
  EXPECT_EQ(dashed_rules().front(), 158.0f);
}

// 10,000 named regions, 20 of them in view: the frame paints what a
// document holding only the regions near the view paints, and the index
// gives no more than those. A region moved into view, as a drag moves it
// (under a fresh stamp), is drawn in the next frame.
TEST_F(MarksFixture, TenThousandRegionsCostWhatTheFewInViewCost) {
  constexpr uint64_t kSpacing = 200, kFirst = 5'000;
  auto regions = [&](uint64_t from, uint64_t to) {
    std::vector<Marker> out;
    for (uint64_t n = from; n < to; ++n) {
      Marker m = marker_at(n * kSpacing + 50, "Region " + std::to_string(n));
      m.end = m.pos + 100;
      out.push_back(std::move(m));
    }
    return out;
  };
  app.doc->channels.assign(1, std::vector<float>(10'000 * kSpacing));
  app.view_start = kFirst * kSpacing;
  app.view_len = 20 * kSpacing;  // 5 samples a point
  // A label ("Region 4999", 11 bytes) reaches 9 + 11 × 6.25 + 14 points,
  // 92 points or 460 samples, right of its mark: the regions from four
  // before the view on hold all that may show.
  doc().markers = regions(kFirst - 4, kFirst + 21);
  stamp_marks_change(doc());
  draw();
  const std::vector<Shape> few = painter.shapes;
  painter.shapes.clear();
  doc().markers = regions(0, 10'000);
  stamp_marks_change(doc());
  draw();
  expect_painted(few);
  std::vector<uint32_t> near;
  app.marks_index.of(app.doc).near_view(app.view_start, app.view_start + app.view_len,
                                        [](uint64_t, uint32_t) { return false; }, near);
  EXPECT_LE(near.size(), 22u);

  painter.shapes.clear();
  SampleDoc& moved = make_doc_unique(app.doc);
  moved.markers[0].pos = app.view_start + 1'025;
  moved.markers[0].end = moved.markers[0].pos + 100;
  stamp_marks_change(moved);
  draw();
  EXPECT_NE(text("Region 0"), nullptr);
  const std::vector<float> rules = dashed_rules();
  EXPECT_NE(std::find(rules.begin(), rules.end(), 58.0f + 1'025.0f / 5.0f), rules.end());
}

// More marks in view than one per 8 points: merged per pixel column, no
// text drawn, and as many shapes for 28,800 slices as for 1,000; the
// selected slice is still drawn whole, over the others.
TEST_F(MarksFixture, DenseMarksAreMergedPerPixelColumnWithoutText) {
  auto slices = [&](uint64_t count, uint64_t length) {
    std::vector<Marker> out;
    const uint64_t spacing = 2'880'000 / count;
    for (uint64_t n = 0; n < count; ++n) {
      Marker m = marker_at(n * spacing, "Slice " + std::to_string(n));
      m.end = m.pos + length;
      out.push_back(std::move(m));
    }
    return out;
  };
  app.doc->channels.assign(1, std::vector<float>(2'880'000));
  app.view_start = 0;
  app.view_len = 2'880'000;
  std::vector<size_t> counts;
  for (auto [count, length] : {std::pair<uint64_t, uint64_t>{28'800, 100}, {1'000, 2'880}, {48'000, 1}}) {
    painter.shapes.clear();
    doc().markers = slices(count, length);
    stamp_marks_change(doc());
    draw();
    EXPECT_EQ(all(Kind::Text).size(), 0u) << count;
    counts.push_back(painter.shapes.size());
    // One fill under all the slices, from the first to the end of the last.
    const Rgba fill = scale_colour(pal.accent, 0.1f);
    size_t fills = 0;
    for (const Shape& sh : painter.shapes) {
      if (sh.kind != Kind::Rect || sh.colour != fill) continue;
      ++fills;
      EXPECT_FLOAT_EQ(sh.rect.left, 58.0f);
    }
    EXPECT_EQ(fills, 1u) << count;
  }
  EXPECT_EQ(counts[0], counts[1]);
  EXPECT_LE(counts[0], 10u);
  EXPECT_EQ(counts[2], counts[0]);

  painter.shapes.clear();
  app.selected_item = 14'400;
  draw();
  EXPECT_NE(text("Slice 14400"), nullptr);
  EXPECT_EQ(all(Kind::Text).size(), 1u);

  // 100 in view (one per 8 points) are drawn each with its label.
  painter.shapes.clear();
  app.selected_item.reset();
  doc().markers = slices(100, 100);
  stamp_marks_change(doc());
  draw();
  EXPECT_EQ(all(Kind::Text).size(), 100u);
}

}  // namespace
}  // namespace korvane
