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

bool is_mark(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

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
  bool in_word = false;  // the character before was kept as part of a word
  for (size_t i = 0; i < name.size();) {
    CodePoint cp = code_point_at(name, i);
    if (cp.len == 0) {
      out += '_';
      in_word = false;
      ++i;
      continue;
    }
    bool keep = false;
    bool word = false;
    if (cp.c == ' ' || cp.c == '-' || cp.c == '_') {
      keep = true;
    } else if (is_alphanumeric(cp.c) || (in_word && is_mark(cp.c))) {
      keep = word = true;
    } else if (in_word && is_joiner(cp.c) && i + cp.len < name.size()) {
      // Kept only when a character of the word follows.
      const CodePoint next = code_point_at(name, i + cp.len);
      keep = word = next.len != 0 && (is_alphanumeric(next.c) || is_mark(next.c));
    }
    if (keep)
      out.append(name.substr(i, cp.len));
    else
      out += '_';
    in_word = word;
    i += cp.len;
  }
  return out;
}

std::string fit_file_name(std::string_view stem, std::string_view tail) {
  const size_t room = tail.size() < kMaxFileNameBytes ? kMaxFileNameBytes - tail.size() : 0;
  size_t keep = stem.size();
  if (keep > room) {
    // The last boundary between two whole characters that fits.
    keep = 0;
    utf8proc_int32_t state = 0;
    char32_t before = 0;
    for (size_t i = 0; i < stem.size();) {
      CodePoint cp = code_point_at(stem, i);
      if (cp.len == 0) cp = {0xFFFD, 1};  // a broken byte is a character of its own
      if (i > 0 && utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(before),
                                                    static_cast<utf8proc_int32_t>(cp.c), &state)) {
        if (i > room) break;
        keep = i;
      }
      before = cp.c;
      i += cp.len;
      if (i >= stem.size() && i <= room) keep = i;
    }
  }
  std::string name(stem.substr(0, keep));
  name.append(tail);
  return name;
}

}  // namespace korvane
