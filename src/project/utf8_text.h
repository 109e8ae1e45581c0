#pragma once
// Paths on Linux are bytes; texts we write or show are UTF-8.
#include <string>
#include <string_view>

namespace korvane {

// The bytes as UTF-8, each malformed byte replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text with every letter in upper case (one code point for one, so
// "ß" stays); malformed bytes pass unchanged.
std::string utf8_upper(std::string_view text);

// What a message quotes of a text it read: the text itself when it is
// short, else its first `limit` bytes (cut where a character starts)
// followed by "…".
std::string text_excerpt(std::string_view text, size_t limit = 80);

}  // namespace korvane
