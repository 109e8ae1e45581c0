// Built into every module (cmake's korvane_module), not into the program:
// the version the module was built as, which the program checks before it
// uses anything else of it, and the same version as bytes an install reads
// without loading the module.
#include "doc/program_version.h"

namespace {
__attribute__((used)) constexpr korvane::VersionMarkBytes kMark = korvane::program_version_mark();
}

extern "C" __attribute__((visibility("default"))) const char* korvane_module_version() { return kMark.version(); }
