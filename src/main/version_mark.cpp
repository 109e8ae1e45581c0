// The program file's version as bytes an install reads without running it
// (doc/program_version.h).
#include "doc/program_version.h"

namespace {
__attribute__((used)) constexpr korvane::VersionMarkBytes kMark = korvane::program_version_mark();
}
