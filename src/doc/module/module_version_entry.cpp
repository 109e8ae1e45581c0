// Built into every module (cmake's korvane_module), not into the program:
// the version the module was built as, which the program checks before it
// uses anything else of it.
#include "doc/program_version.h"

extern "C" __attribute__((visibility("default"))) const char* korvane_module_version() {
  return korvane::kProgramVersion;
}
