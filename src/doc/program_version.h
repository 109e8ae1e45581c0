#pragma once
// The program's version, which its modules carry too: a module is loaded
// only by the program it was built with (doc/program_module.h).
namespace korvane {

inline constexpr const char* kProgramVersion = "1.10.0";

// Every module exports this entry (doc/module/module_version_entry.cpp): the
// version it was built as.
inline constexpr const char* kModuleVersionEntry = "korvane_module_version";
using ModuleVersionEntry = const char* (*)();

}  // namespace korvane
