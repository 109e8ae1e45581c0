#pragma once
// Files stored in the program at build time: the three Inter faces, the
// window icon and the font atlas of the start-up zoom.
#include <cstddef>
#include <span>

namespace korvane {

std::span<const unsigned char> embedded_inter_regular();
std::span<const unsigned char> embedded_inter_semibold();
std::span<const unsigned char> embedded_inter_italic();
std::span<const unsigned char> embedded_window_icon_png();
std::span<const unsigned char> embedded_start_font_atlas();

}  // namespace korvane
