#pragma once
// Files marked with a version as the build marks the program and its
// modules (doc/program_version.h), for installs of made-up versions.
#include <string>

#include "doc/program_version.h"

namespace korvane::test {

inline std::string marked(const std::string& text, const std::string& version) {
  return text + "\n" + std::string(kVersionMarkStart) + version + "\n";
}

}  // namespace korvane::test
