#pragma once
// Turning marker, region and take names into file-name parts, and the
// Unicode white space that decides whether a name is blank.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Every character that is not Alphabetic, a number, a space, '-' or '_'
// becomes '_', so the result has as many characters as the name. Combining
// marks that follow a character of a word (a virama, an accent written as
// its own character) stay with it, and so do the zero-width joiner and
// non-joiner between two characters of a word. Nothing is trimmed or
// shortened. A byte that is not part of valid UTF-8 counts as one character
// and becomes '_' as well.
std::string safe_file_name(std::string_view name);

// The longest name a file system takes, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// `stem` followed by `tail` (" - Take 2.wav", ".wav"), the stem shortened
// at the end of a whole character (a letter with its marks) as far as needed
// for the name to fit kMaxFileNameBytes; the tail is kept whole.
std::string fit_file_name(std::string_view stem, std::string_view tail);

// Unicode White_Space.
bool is_unicode_white_space(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace korvane
