/*
 * Places the Spectrum view's frequency labels as fractions of the lanes' height and draws them.
 * The natural scale puts fixed round frequencies on a log axis from 20 Hz. The linear scale picks
 * an even step from the lanes' height and half the rate.
 */
#include "spectrum/frequency_labels.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "ui/main_canvas.h"

namespace korvane {

std::string frequency_text(double hz) {
  if (hz == 0.0) return "0 Hz";
  if (hz >= 1000.0) return fmt::format("{} kHz", hz / 1000.0);
  return fmt::format("{} Hz", hz);
}

std::vector<FrequencyLabel> frequency_labels(uint32_t rate, bool natural_scale, float lanes_height) {
  std::vector<FrequencyLabel> out;
  const double nyq = rate / 2.0;
  if (natural_scale) {
    if (nyq <= 100.0) return out;
    for (double f : {100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
      if (f >= nyq) break;
      // Log position from 20 Hz up to half the rate: at 44100 Hz, 1 kHz gives ln(50)/ln(1102.5) ≈
      // 0.56.
      const double p = std::log(std::max(f / 20.0, 1.0)) / std::log(nyq / 20.0);
      out.push_back({frequency_text(f), static_cast<float>(p)});
    }
    return out;
  }
  // A rate of 0 gives no labels and keeps the divisions below away from zero.
  if (!(nyq > 0.0)) return out;
  const double h = lanes_height;
  double step = 10000.0;
  for (double s : {1000.0, 2000.0, 5000.0}) {
    // h·s/nyq is the gap in points between labels. With 400 points at 22050 Hz, 1 kHz gives 18 and
    // 2 kHz gives 36, so the step is 2 kHz.
    if (h * s / nyq >= 34.0) {
      step = s;
      break;
    }
  }
  // Past 10 kHz a step goes on by 2, 5 and 10 times while labels would come
  // closer than 10 points: any rate keeps their count within the height.
  static constexpr double kGrowth[] = {2.0, 2.5, 2.0};
  // The step runs 20, 50, 100 kHz and so on; isfinite ends the loop if it overflows to infinity.
  for (size_t i = 0; !(h * step / nyq >= 10.0) && std::isfinite(step); ++i) step *= kGrowth[i % 3];
  // Counting from k = 0 includes 0 Hz, and half the rate itself when the step divides it.
  for (uint64_t k = 0; static_cast<double>(k) * step <= nyq; ++k) {
    const double f = static_cast<double>(k) * step;
    out.push_back({frequency_text(f), static_cast<float>(f / nyq)});
  }
  return out;
}

void draw_frequency_labels(const AppState& app, Painter& painter, const CanvasLayout& l, const ThemePalette& pal) {
  const UiRect& lanes = l.lanes;
  const float h = lanes.height();
  for (const FrequencyLabel& label : frequency_labels(app.doc->rate, app.natural_scale, h)) {
    // Kept 7 points inside the lanes, so the end labels are not cut.
    const float y = std::max(std::min(lanes.bottom - std::clamp(label.fraction, 0.0f, 1.0f) * h, lanes.bottom - 7.0f),
                             lanes.top + 7.0f);
    vertical_text_centred(painter, l.canvas.left + 6.0f, y, label.text, 13.0f, pal.text_dim);
  }
}

}  // namespace korvane
