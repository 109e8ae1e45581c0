#pragma once
// Parts of the program built as modules of their own: the audio decoder and
// the file dialogs. The codec and GUI toolkits they use pull in over a
// hundred libraries, which would otherwise all be loaded, and cost start-up
// time, in every window; a module is loaded the first time it is needed.
#include <string>

namespace korvane {

struct ModuleSymbol {
  void* address = nullptr;  // null when the module or the symbol is missing
  std::string error;        // why, when it is
};

// Symbol `symbol` of the module file `file` ("libkorvane_decoder.so"). The
// module is looked for beside the program first, then in lib/korvane next
// to the program's folder (where installing puts it), then in the folder the
// build put it in; it is loaded once and stays loaded. Safe from any thread.
ModuleSymbol module_symbol(const std::string& file, const char* symbol);

}  // namespace korvane
