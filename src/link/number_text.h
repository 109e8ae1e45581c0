#pragma once
// Numbers as the link's texts write them: presence files and wire lines.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace korvane {

// A decimal unsigned number: an optional "+", digits only, no overflow.
template <class T>
std::optional<T> parse_unsigned_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  T value{};
  auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// A decimal floating-point number, the whole text, an optional "+" first;
// "inf" and "nan" read as such.
template <class T>
std::optional<T> parse_float_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  T value{};
  auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace korvane
