/*
 * Draws the main view of a two-channel, one-second 8 kHz document once in each display mode and
 * reads the recording painter's log to see what appeared. Each mode is checked for three things:
 * whether a spectrogram image is drawn and where it starts, whether the frequency labels are
 * drawn, and whether the lane's dB label is drawn. One WindowCanvasLayers object serves all three
 * draws.
 */
#include "window/window_layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

// The window's canvas in each view: the spectrogram under the grid in the
// Spectrum and Dual views, frequency labels in place of the lane labels in
// the Spectrum view only.
TEST(WindowLayers, SpectrogramAndLabelsByView) {
  AppState app;
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  doc->rate = 8000;
  doc->channels.assign(2, std::vector<float>(8000));
  // Only channel 0 carries a sine wave, and channel 1 stays at zero.
  for (size_t i = 0; i < 8000; ++i) doc->channels.write(0)[i] = std::sin(0.3f * static_cast<float>(i));
  app.doc = doc;
  // The view spans all 8000 samples, so the canvas covers the whole document.
  app.view_start = 0;
  app.view_len = 8000;
  WindowCanvasLayers layers;
  struct Case {
    DisplayMode display;
    bool image, frequencies;
  };
  for (const Case& c : {Case{DisplayMode::Waveform, false, false}, Case{DisplayMode::Spectrum, true, true},
                        Case{DisplayMode::Dual, true, false}}) {
    SCOPED_TRACE(static_cast<int>(c.display));
    app.display = c.display;
    RecordingPainter painter({0, 0, 2000, 2000});
    PointerFrame no_pointer;
    draw_main_view(app, painter, {0, 0, 900, 500}, layers, no_pointer);
    auto text = [&](const std::string& t) {
      return std::any_of(painter.shapes.begin(), painter.shapes.end(),
                         [&](const Shape& s) { return s.kind == Shape::Kind::Text && s.text == t; });
    };
    auto image = std::find_if(painter.shapes.begin(), painter.shapes.end(),
                              [](const Shape& s) { return s.kind == Shape::Kind::Image; });
    EXPECT_EQ(image != painter.shapes.end(), c.image);
    if (image != painter.shapes.end()) {
      // 58 is the lanes' left edge, past the label margin, so the image starts where the lanes
      // start.
      EXPECT_EQ(image->rect.left, 58.0f);
    }
    EXPECT_EQ(text("0 Hz"), c.frequencies);
    EXPECT_EQ(text("2 kHz"), c.frequencies);
    // The lane's dB label and the frequency labels exclude each other: a view draws one or the
    // other.
    EXPECT_EQ(text("L 0 dB"), !c.frequencies);
  }
}

}  // namespace
}  // namespace korvane
