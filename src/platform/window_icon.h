#pragma once
// The window icon: the embedded PNG decoded to 8-bit RGBA at every start.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/shell.h"

namespace korvane {

// Any PNG to RGBA rows; none when the bytes are not a readable PNG.
std::optional<RgbaImage> decode_png_rgba(std::span<const unsigned char> bytes);

// The embedded icon, or an empty image when it cannot be decoded.
RgbaImage window_icon();

}  // namespace korvane
