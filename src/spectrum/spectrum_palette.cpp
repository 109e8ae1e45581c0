/*
 * Fills a 1024-entry colour table for a gradient, entry i at level t = i / 1023. Steps12dB is
 * computed from the level directly. Every other gradient looks up its colour stops and blends
 * linearly between the two stops around t. Each colour comes out with alpha 255.
 */
#include "spectrum/spectrum_palette.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace korvane {

namespace {

// One colour stop, each channel on a 0 .. 255 scale, kept as float so blending needs no
// conversion.
struct Stop {
  float r, g, b;
};

constexpr Stop kVioletHeat[] = {{0, 0, 0},     {14, 4, 70},    {86, 12, 130},   {176, 24, 90},
                                {226, 48, 30}, {250, 140, 20}, {255, 232, 110}, {255, 255, 255}};
constexpr Stop kCharcoal[] = {{10, 10, 12}, {90, 90, 100}, {235, 235, 240}};
constexpr Stop kFurnace[] = {{8, 4, 4}, {150, 20, 10}, {250, 140, 20}, {255, 250, 200}};
constexpr Stop kDeeperFurnace[] = {{0, 0, 0}, {70, 0, 30}, {200, 30, 20}, {255, 150, 30}, {255, 240, 180}};
constexpr Stop kGlacier[] = {{4, 8, 20}, {20, 70, 140}, {90, 190, 230}, {240, 252, 255}};
constexpr Stop kTemperature[] = {{10, 10, 90}, {20, 160, 200}, {60, 200, 60}, {250, 230, 40}, {230, 30, 20}};
constexpr Stop kMatrix[] = {{0, 6, 0}, {0, 90, 20}, {30, 255, 80}, {220, 255, 220}};

// Steps12dB, and any value the switch does not name, falls back to kVioletHeat. spectrum_palette
// never asks for Steps12dB here.
std::span<const Stop> stops_of(SpecGradient g) {
  switch (g) {
    case SpecGradient::VioletHeat:
      return kVioletHeat;
    case SpecGradient::Charcoal:
      return kCharcoal;
    case SpecGradient::Furnace:
      return kFurnace;
    case SpecGradient::DeeperFurnace:
      return kDeeperFurnace;
    case SpecGradient::Glacier:
      return kGlacier;
    case SpecGradient::Temperature:
      return kTemperature;
    case SpecGradient::Matrix:
      return kMatrix;
    case SpecGradient::Steps12dB:
      break;
  }
  return kVioletHeat;
}

// Blends from a toward b by f, clamps to 0 .. 255, then truncates.
uint8_t channel(float a, float b, float f) { return static_cast<uint8_t>(std::clamp(a + f * (b - a), 0.0f, 255.0f)); }

// Evenly spaced stops over t = 0 .. 1, interpolated channel by channel.
Rgba from_stops(std::span<const Stop> stops, float t) {
  const size_t n = stops.size();
  // Every table has at least three stops, so n - 2 is a valid index. With 8 stops and t = 1, s is
  // 7, k is capped at 6 and f is 1, which lands exactly on the last stop.
  const float s = t * static_cast<float>(n - 1);
  const size_t k = std::min(static_cast<size_t>(s), n - 2);
  const float f = s - static_cast<float>(k);
  const Stop& a = stops[k];
  const Stop& b = stops[k + 1];
  return {channel(a.r, b.r, f), channel(a.g, b.g, f), channel(a.b, b.b, f), 255};
}

// Six grey-blue steps of equal level.
Rgba twelve_db_step(float t) {
  // floor(5t) / 5 gives the six levels 0, 0.2 … 1. Only t = 1 (entry 1023) reaches the top one. t
  // = 0.5 gives floor(2.5) = 2, so v = 102.
  const auto v = static_cast<uint32_t>(std::clamp(std::floor(5.0f * t) / 5.0f * 255.0f, 0.0f, 255.0f));
  // Red is v × 171 / 512, about a third of v; green is half and blue is all of it. v = 255 gives
  // 85, 127 and 255.
  return {static_cast<uint8_t>((v * 171) >> 9), static_cast<uint8_t>(v >> 1), static_cast<uint8_t>(v), 255};
}

}  // namespace

SpectrumPalette spectrum_palette(SpecGradient gradient) {
  SpectrumPalette p;
  for (size_t i = 0; i < kSpectrumPaletteSize; ++i) {
    // Dividing by 1023 rather than 1024 makes the last entry exactly t = 1.
    const float t = static_cast<float>(i) / 1023.0f;
    p[i] = gradient == SpecGradient::Steps12dB ? twelve_db_step(t) : from_stops(stops_of(gradient), t);
  }
  return p;
}

}  // namespace korvane
