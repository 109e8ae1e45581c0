#pragma once
// Parts of the program built as modules of their own: the audio decoder and
// the file dialogs. The codec and GUI toolkits they use pull in over a
// hundred libraries, which would otherwise all be loaded, and cost start-up
// time, in every window; a module is loaded the first time it is needed.
#include <string>

#include "doc/program_version.h"

namespace korvane {

struct ModuleSymbol {
  void* address = nullptr;  // null when the module or the symbol is missing
  std::string error;        // why, when it is
};

// Symbol `symbol` of the module file `file` ("libkorvane_decoder.so"). The
// module is looked for beside the program first, then in lib/korvane next
// to the program's folder (where installing puts it), then in the folder the
// build put it in; it is loaded once and stays loaded. Safe from any thread.
// A module built as another version of the program is refused, and the
// error names it and both versions.
ModuleSymbol module_symbol(const std::string& file, const char* symbol);

// The module at `path` loaded, or why not: a missing file, one the system
// cannot load, or one built as another version than `version` (the
// program's own, unless a test asks for another).
struct LoadedModule {
  void* handle = nullptr;
  std::string error;
};
LoadedModule load_module_at(const std::string& path, const char* version = kProgramVersion);

}  // namespace korvane
