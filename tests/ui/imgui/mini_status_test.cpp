// The compact view's status message on real ImGui frames, measured with the
// window's own fonts: it is drawn whole where it fits, or not at all.
#include <gtest/gtest.h>

#include <string>

#include "mini/mini_view.h"
#include "support/imgui_harness.h"
#include "ui/imgui/imgui_painter.h"

namespace korvane {
namespace {

using testing::Shape;

struct MiniStatus : ::testing::Test {
  MiniStatus() : gui({360, 100}) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->channels = {std::vector<float>(44100, 0.8f)};
    stamp_audio_change(*doc);
    app.doc = doc;
    gui.widgets = [this] {
      painter.shapes.clear();
      PointerFrame& f = tracker.update(gui.shell.events(), gui.shell.zoom(), false);
      draw_mini_view(app, painter, area(), f, measurer);
    };
  }
  UiRect area() const { return {0, 0, 360 / kGuiZoom, 100 / kGuiZoom}; }
  // The strip of the overview, as the view lays it out.
  UiRect strip() const { return {area().left + 8, area().top + 46, area().right - 8, area().bottom - 8}; }
  const Shape* text(const std::string& s) const {
    for (const Shape& shape : painter.shapes)
      if (shape.kind == Shape::Kind::Text && shape.text == s) return &shape;
    return nullptr;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  AppState app{clock};
  testing::ImGuiHarness gui;
  testing::RecordingPainter painter;
  ImGuiTextMeasurer measurer;
  PointerTracker tracker;
};

TEST_F(MiniStatus, DrawnWholeOnItsOwnBackingOrLeftOut) {
  struct Case {
    const char* name;
    std::string status;
    bool recording;
    bool shown;
  };
  // A message that fits the strip only where the recording label is.
  const float label_end = 6 + measurer.measure("recording", 11.0f, FontFace::Inter).x;
  std::string into_label = "Recorded";
  while (measurer.measure(into_label, 11.0f, FontFace::Inter).x < strip().width() - 9 - label_end)
    into_label += " and more";
  const Case cases[] = {
      {"a short message", "Saved", false, true},
      {"beside the recording label", "Input level is low", true, true},
      {"a message wider than the strip", "Could not open " + std::string(120, 'a'), false, false},
      {"one that would run into the label", into_label, true, false},
      {"the same without a label", into_label, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.recording = c.recording;
    app.triggered = c.recording;
    app.status_text = c.status;
    app.status_time = clock->now();
    gui.frame();
    const Shape* s = text(c.status);
    ASSERT_EQ(s != nullptr, c.shown);
    if (!s) continue;
    const Pt size = measurer.measure(c.status, 11.0f, FontFace::Inter);
    const UiRect r = strip();
    EXPECT_GE(s->points[0].x, r.left);
    EXPECT_LE(s->points[0].x + size.x, r.right);
    EXPECT_LE(s->points[0].y + size.y, r.bottom);
    if (const Shape* label = text("recording")) {
      EXPECT_GT(s->points[0].x, label->points[0].x + measurer.measure("recording", 11.0f, FontFace::Inter).x);
    }
    // The last thing under the text is its backing, covering it whole.
    const Shape* under = nullptr;
    for (const Shape& shape : painter.shapes) {
      if (&shape == s) break;
      under = &shape;
    }
    ASSERT_TRUE(under);
    EXPECT_EQ(under->kind, Shape::Kind::RoundedRect);
    EXPECT_LE(under->rect.left, s->points[0].x);
    EXPECT_GE(under->rect.right, s->points[0].x + size.x);
    EXPECT_LE(under->rect.top, s->points[0].y);
    EXPECT_GE(under->rect.bottom, s->points[0].y + size.y);
  }
}

}  // namespace
}  // namespace korvane
