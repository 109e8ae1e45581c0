#pragma once
// Colours of the window: four bytes red, green, blue, alpha with the colour
// already multiplied by its alpha. Scaling all four bytes by f paints the
// colour at f opacity. Each channel is worked in floating point, then 0.5 is
// added and the result clamped to 0..255 and truncated.
#include <algorithm>
#include <cstdint>

namespace korvane {

struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  bool operator==(const Rgba&) const = default;
};

// An opaque colour from 0xRRGGBB.
constexpr Rgba rgb_hex(uint32_t hex) {
  return {static_cast<uint8_t>(hex >> 16), static_cast<uint8_t>(hex >> 8), static_cast<uint8_t>(hex), 255};
}

// A channel worked in floating point: + 0.5, clamped, truncated.
inline uint8_t colour_byte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// The colour at f opacity: all four bytes times f.
inline Rgba scale_colour(Rgba c, float f) {
  return {colour_byte(c.r * f), colour_byte(c.g * f), colour_byte(c.b * f), colour_byte(c.a * f)};
}

// The same colour with straight alpha, as toolkits that blend with straight
// alpha take it. A colour without alpha stays (0, 0, 0, 0).
inline Rgba straight_alpha(Rgba c) {
  if (c.a == 0) return {};
  auto unmul = [&](uint8_t v) {
    return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(v) * 255.0f / static_cast<float>(c.a) + 0.5f));
  };
  return {unmul(c.r), unmul(c.g), unmul(c.b), c.a};
}

// Byte-wise blend: a × wa + b × wb on each of the four bytes.
inline Rgba blend_colours(Rgba a, float wa, Rgba b, float wb) {
  return {colour_byte(a.r * wa + b.r * wb), colour_byte(a.g * wa + b.g * wb), colour_byte(a.b * wa + b.b * wb),
          colour_byte(a.a * wa + b.a * wb)};
}

}  // namespace korvane
