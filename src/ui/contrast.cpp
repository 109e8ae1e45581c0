/*
 * Computes the contrast of two colours from their relative luminance. It then finds the smallest
 * tenth-step blend toward a second colour that reaches a required ratio on a ground.
 */
#include "ui/contrast.h"

#include <cmath>

namespace korvane {

namespace {

double luminance(Rgba c) {
  const auto lin = [](uint8_t v) {
    const double x = v / 255.0;
    // Each sRGB channel is linearised before weighting; alpha is ignored.
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

}  // namespace

double contrast_ratio(Rgba a, Rgba b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba readable_on(Rgba colour, Rgba toward, Rgba ground, double least) {
  // Tries k = 0, 0.1, … 0.9, the unblended colour first, and returns the first that passes.
  for (int tenth = 0; tenth < 10; ++tenth) {
    const float k = static_cast<float>(tenth) / 10.0f;
    const Rgba c = blend_colours(colour, 1.0f - k, toward, k);
    if (contrast_ratio(c, ground) >= least) return c;
  }
  return toward;
}

}  // namespace korvane
