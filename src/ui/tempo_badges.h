#pragma once
// The tempo badge (a note, the BPM and "rit" or "accel" on a ramp) and the
// meter badge ("7/4") that the canvas puts beside tempo markers and at the
// document start.
#include <cstdint>
#include <string>

#include "ui/painter.h"
#include "ui/theme_palette.h"

namespace korvane {

// How a tempo marker's ramp runs.
enum class RampKind : uint8_t { Falling = 0, Rising = 1, None = 2 };

// Three decimals without trailing zeros or point: 120, 95.5, 140.25.
std::string tempo_badge_text(float bpm);
// "{}/4": the lower number is always 4.
std::string meter_badge_text(uint32_t beats_per_bar);

// Draws the badge with its note at x and its vertical centre at y, and
// returns its size; the caller places the next badge at x + width + 2.
Pt draw_tempo_badge(Painter& painter, float x, float y, float bpm, RampKind ramp, Rgba text_colour,
                    const ThemePalette& palette);
void draw_meter_badge(Painter& painter, float x, float y, uint32_t beats_per_bar, Rgba text_colour,
                      const ThemePalette& palette);

}  // namespace korvane
