#include "io/safe_file_name.h"

#include <unicode/uchar.h>
#include <utf8proc.h>

namespace korvane {

namespace {

// The code point at text[i] and its length in bytes; length 0 for a byte
// that does not start valid UTF-8.
struct CodePoint {
  char32_t c = 0;
  size_t len = 0;
};

CodePoint code_point_at(std::string_view text, size_t i) {
  utf8proc_int32_t cp = 0;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
  if (n <= 0) return {};
  return {static_cast<char32_t>(cp), static_cast<size_t>(n)};
}

// The start of the code point that ends just before text[end], or none when
// the bytes there are not a whole UTF-8 sequence.
CodePoint code_point_before(std::string_view text, size_t end) {
  size_t start = end;
  for (size_t k = 0; k < 4 && start > 0; ++k) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
      CodePoint cp = code_point_at(text, start);
      return cp.len == end - start ? cp : CodePoint{};
    }
  }
  return {};
}

// Every Alphabetic character (vowel signs and other combining letters of
// Thai, Devanagari and Arabic included, which the letter categories miss)
// and every digit.
bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ZS:  // space separators, U+0020 and U+00A0 among them
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

std::string_view trim_unicode_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    CodePoint cp = code_point_at(text, begin);
    if (cp.len == 0 || !is_unicode_white_space(cp.c)) break;
    begin += cp.len;
  }
  size_t end = text.size();
  while (end > begin) {
    CodePoint cp = code_point_before(text, end);
    if (cp.len == 0 || !is_unicode_white_space(cp.c)) break;
    end -= cp.len;
  }
  return text.substr(begin, end - begin);
}

std::string safe_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    CodePoint cp = code_point_at(name, i);
    if (cp.len == 0) {
      out += '_';
      ++i;
      continue;
    }
    if (cp.c == ' ' || cp.c == '-' || cp.c == '_' || is_alphanumeric(cp.c))
      out.append(name.substr(i, cp.len));
    else
      out += '_';
    i += cp.len;
  }
  return out;
}

}  // namespace korvane
