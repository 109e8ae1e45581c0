#pragma once
// Reading and writing the characters of UTF-8 text, for the window's text
// paths (glyphs, stand-ins, drawing).
#include <string>
#include <string_view>

namespace korvane {

inline void append_utf8(std::string& out, char32_t c) {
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

// The character at the start of `p` (before `end`) and its length in
// bytes; a byte that starts no well-formed character is U+FFFD, one byte
// long.
struct Utf8Char {
  char32_t c;
  int bytes;
};
inline Utf8Char utf8_char_at(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b < 0x80) return {b, 1};
  const int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (more < 0 || end - p <= more) return {0xFFFD, 1};
  char32_t c = more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= more; ++k) {
    if ((p[k] & 0xC0) != 0x80) return {0xFFFD, 1};
    c = (c << 6) | (p[k] & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not characters.
  if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
    return {0xFFFD, 1};
  return {c, more + 1};
}

// Visits the well-formed characters of `text`; malformed bytes are passed over.
template <class Visit>
void for_each_char(std::string_view text, Visit visit) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const Utf8Char ch = utf8_char_at(p, end);
    p += ch.bytes;
    if (ch.c != 0xFFFD || ch.bytes != 1) visit(ch.c);
  }
}

}  // namespace korvane
