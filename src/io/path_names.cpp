/*
 * Splits a byte-string path into its file name, extension and stem. The name is the text after the
 * last slash, and the extension starts after the name's last dot. Any part that fails the UTF-8
 * check becomes none.
 */
#include "io/path_names.h"

#include <utf8proc.h>

namespace korvane {

namespace {

// Position of the '.' that starts the extension in a file name, if any.
std::optional<std::size_t> extension_dot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A dot at index 0 is a hidden name's start, not an extension, so ".wav" has no extension and
  // its stem is the whole name.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

std::optional<std::string> valid(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    // A negative length is utf8proc's error for an invalid sequence, and then the whole text
    // fails.
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::optional<std::string> path_file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::optional<std::string> path_extension(std::string_view path) {
  std::optional<std::string> name = path_file_name(path);
  if (!name) return std::nullopt;
  std::optional<std::size_t> dot = extension_dot(*name);
  if (!dot) return std::nullopt;
  // For "take.1.wav" the last dot is at index 6, so the extension is the substring from 7, "wav".
  return valid(std::string_view(*name).substr(*dot + 1));
}

std::optional<std::string> path_stem(std::string_view path) {
  std::optional<std::string> name = path_file_name(path);
  if (!name) return std::nullopt;
  std::optional<std::size_t> dot = extension_dot(*name);
  return valid(dot ? std::string_view(*name).substr(0, *dot) : std::string_view(*name));
}

}  // namespace korvane
