/*
 * Turns version text into three numbers. parse_version trims white space and any leading "v"s,
 * then needs exactly two dots, and hands each part to parse_part. parse_part takes decimal digits
 * after an optional "+" and rejects any value above UINT32_MAX.
 */
#include "update/update_state.h"

namespace korvane {

namespace {

std::optional<uint32_t> parse_part(std::string_view p) {
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit in 64 bits, so "4294967296" fails at its last digit, before any
    // wrap.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace

std::optional<std::array<uint32_t, 3>> parse_version(std::string_view text) {
  const char* ws = " \t\r\n\f\v";
  auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return std::nullopt;
  text = text.substr(b, text.find_last_not_of(ws) - b + 1);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::array<uint32_t, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto part = parse_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    out[i] = *part;
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  }
  return out;
}

}  // namespace korvane
