#include "platform/toolkit_text.h"

#include <mutex>
#include <unordered_map>
#include <vector>

namespace korvane {

namespace {

constexpr char32_t kFirstStandIn = 0xE000;
constexpr char32_t kLastStandIn = 0xF8FF;
constexpr char32_t kReplacement = 0xFFFD;

bool needs_stand_in(char32_t c) { return c > 0xFFFF || (c >= kFirstStandIn && c <= kLastStandIn); }

struct StandIns {
  std::mutex m;
  std::unordered_map<char32_t, char32_t> of;  // character -> stand-in
  std::vector<char32_t> stands_for;          // by stand-in - kFirstStandIn

  char32_t stand_in(char32_t c) {
    std::lock_guard lock(m);
    if (const auto it = of.find(c); it != of.end()) return it->second;
    // Once the area is used up, the rest are lost as the toolkit would lose them.
    if (stands_for.size() > kLastStandIn - kFirstStandIn) return kReplacement;
    const char32_t s = kFirstStandIn + static_cast<char32_t>(stands_for.size());
    stands_for.push_back(c);
    of.emplace(c, s);
    return s;
  }
  char32_t real(char32_t s) {
    std::lock_guard lock(m);
    const size_t i = s - kFirstStandIn;
    return s >= kFirstStandIn && i < stands_for.size() ? stands_for[i] : s;
  }
};

StandIns& stand_ins() {
  static StandIns table;
  return table;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Copies `text`, passing each well-formed character of U+E000 and above
// through `map`; every other byte is kept as it is.
template <class Map>
std::string mapped(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    const int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xEE && b < 0xF0 ? 2 : 0;
    bool ok = more > 0 && end - p > more;
    char32_t c = more == 3 ? (b & 0x07) : (b & 0x0F);
    for (int k = 1; ok && k <= more; ++k) {
      ok = (p[k] & 0xC0) == 0x80;
      c = (c << 6) | (p[k] & 0x3F);
    }
    if (!ok || c > 0x10FFFF || (more == 3 && c < 0x10000)) {
      out += static_cast<char>(b);
      ++p;
      continue;
    }
    append_utf8(out, map(c));
    p += more + 1;
  }
  return out;
}

}  // namespace

bool may_need_stand_ins(std::string_view utf8) {
  for (char ch : utf8)
    if (static_cast<unsigned char>(ch) >= 0xEE && static_cast<unsigned char>(ch) < 0xF5) return true;
  return false;
}

std::string to_toolkit_text(std::string_view utf8) {
  if (!may_need_stand_ins(utf8)) return std::string(utf8);
  return mapped(utf8, [](char32_t c) { return needs_stand_in(c) ? stand_ins().stand_in(c) : c; });
}

std::string from_toolkit_text(std::string_view utf8) {
  if (!may_need_stand_ins(utf8)) return std::string(utf8);
  return mapped(utf8, [](char32_t c) { return stood_in_char(c); });
}

char32_t stood_in_char(char32_t c) {
  return c >= kFirstStandIn && c <= kLastStandIn ? stand_ins().real(c) : c;
}

}  // namespace korvane
