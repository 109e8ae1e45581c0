#include "link/link_command.h"

#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <string>

#include "io/path_names.h"
#include "link/link_registry.h"
#include "link/number_text.h"

namespace korvane {

namespace {

// Unicode White_Space: what a line may carry around its command.
bool is_white_space(utf8proc_int32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point at `at`; the text is known to be valid UTF-8.
utf8proc_ssize_t decode(std::string_view s, size_t at, utf8proc_int32_t& c) {
  return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + at),
                          static_cast<utf8proc_ssize_t>(s.size() - at), &c);
}

std::string_view trim(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    utf8proc_int32_t c = 0;
    auto n = decode(s, start, c);
    if (n <= 0 || !is_white_space(c)) break;
    start += static_cast<size_t>(n);
  }
  // The end of the trimmed text: just past the last code point that is not white space.
  size_t end = start;
  for (size_t at = start; at < s.size();) {
    utf8proc_int32_t c = 0;
    auto n = decode(s, at, c);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
    if (!is_white_space(c)) end = at;
  }
  return s.substr(start, end - start);
}

// A wall-clock time is finite; "nan" and "inf" would poison the line-up.
std::optional<double> parse_time(std::string_view s) {
  auto t = parse_float_text<double>(s);
  if (!t || !std::isfinite(*t)) return std::nullopt;
  return t;
}

}  // namespace

std::optional<LinkCommand> parse_link_line(std::string_view line) {
  if (!is_valid_utf8(line)) return std::nullopt;
  line = trim(line);
  if (line == "REWIND") return LinkCommand::rewind();
  if (line == "STOP") return LinkCommand::stop();
  size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view word = line.substr(0, space);
  std::string_view rest = trim(line.substr(space + 1));
  if (word == "STARTED") {
    if (auto t = parse_time(rest)) return LinkCommand::started(*t);
  } else if (word == "PLAY") {
    if (auto pid = parse_pid_name(rest)) return LinkCommand::play(*pid);
  }
  return std::nullopt;
}

std::string link_line(const LinkCommand& command) {
  switch (command.kind) {
    case LinkCommand::Kind::Play:
      return "PLAY " + std::to_string(command.pid) + "\n";
    case LinkCommand::Kind::Stop:
      return "STOP\n";
    case LinkCommand::Kind::Rewind:
      return "REWIND\n";
    case LinkCommand::Kind::Started: {
      // Six decimals and a point in every locale; the largest double fits.
      char buf[400];
      const auto text = std::to_chars(buf, buf + sizeof buf, command.time, std::chars_format::fixed, 6);
      return "STARTED " + std::string(buf, text.ptr) + "\n";
    }
  }
  return {};
}

}  // namespace korvane
