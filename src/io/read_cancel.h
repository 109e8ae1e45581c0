#pragma once
// Giving up a read part way: an open cancelled while its file is read or
// decoded stops within a block, and what it had read is freed.
#include <functional>
#include <string_view>

namespace korvane {

// Asked before every block a reader reads or a decoder takes: false stops
// the read.
using KeepReading = std::function<bool()>;

// The error of a read that `KeepReading` stopped.
inline constexpr std::string_view kReadGivenUp = "The read was given up";

}  // namespace korvane
