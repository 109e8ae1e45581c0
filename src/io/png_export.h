#pragma once
// A picture of the visible part of a sample: 1600 x 600 pixels, one lane per
// channel, one min-max bar per pixel column, in the light or dark theme.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/sample_doc.h"

namespace korvane {

inline constexpr uint32_t kDisplayPngWidth = 1600;
inline constexpr uint32_t kDisplayPngHeight = 600;

// The picture as RGB bytes, row 0 at the top, three bytes per pixel.
// [start, end) is the range of samples shown; end <= start shows the single
// sample at start across the width.
std::vector<uint8_t> render_display_image(const ChannelBuffers& channels, uint64_t start, uint64_t end, bool dark);

// Renders the picture and writes it as a PNG file (IHDR, IDAT, IEND only).
// The file is written under a temporary name and renamed into place, so a
// failed export leaves any earlier file as it was. Returns the system's or
// the encoder's error text on failure.
std::optional<std::string> export_display_png(const ChannelBuffers& channels, uint64_t start, uint64_t end,
                                              const std::string& path, bool dark);

}  // namespace korvane
