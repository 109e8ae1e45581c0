#pragma once
// Files stored in the program at build time: the three Inter faces and the
// window icon.
#include <cstddef>
#include <span>

namespace korvane {

std::span<const unsigned char> embedded_inter_regular();
std::span<const unsigned char> embedded_inter_semibold();
std::span<const unsigned char> embedded_inter_italic();
std::span<const unsigned char> embedded_window_icon_png();

}  // namespace korvane
