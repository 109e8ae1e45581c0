#pragma once
// Paths on Linux are bytes; texts we write or show are UTF-8.
#include <string>
#include <string_view>

namespace korvane {

// The bytes as UTF-8, each malformed byte replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace korvane
