#pragma once
// The program's version, which its modules carry too: a module is loaded
// only by the program it was built with (doc/program_module.h).
#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

inline constexpr const char* kProgramVersion = "1.10.0";

// Every module exports this entry (doc/module/module_version_entry.cpp): the
// version it was built as.
inline constexpr const char* kModuleVersionEntry = "korvane_module_version";
using ModuleVersionEntry = const char* (*)();

// The program file and every module file also carry their version as bytes
// of their own: this start, then the version's digits and dots. An install
// reads which version a file is from them without running or loading it.
inline constexpr std::string_view kVersionMarkStart = "KORVANE_VERSION_MARK:";

struct VersionMarkBytes {
  char text[kVersionMarkStart.size() + std::char_traits<char>::length(kProgramVersion) + 1];
  const char* version() const { return text + kVersionMarkStart.size(); }
};
constexpr VersionMarkBytes program_version_mark() {
  VersionMarkBytes m{};
  size_t n = 0;
  for (char c : kVersionMarkStart) m.text[n++] = c;
  for (const char* v = kProgramVersion; *v; ++v) m.text[n++] = *v;
  return m;
}

// The version marked in the open file `fd` (read whole with pread, from its
// start), or empty when it carries none, or marks that disagree.
std::string version_marked_in(int fd);

}  // namespace korvane
