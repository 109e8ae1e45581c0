#pragma once
// Parts of the program built as modules of their own: the audio decoder and
// the file dialogs. The codec and GUI toolkits they use pull in over a
// hundred libraries, which would otherwise all be loaded, and cost start-up
// time, in every window; a module is loaded the first time it is needed.
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "doc/program_version.h"

namespace korvane {

// The modules a program of this version needs, by file name.
inline constexpr const char* kDecoderModuleFile = "libkorvane_decoder.so";
inline constexpr const char* kFileDialogsModuleFile = "libkorvane_file_dialogs.so";
inline constexpr std::array<const char*, 2> kProgramModules = {kDecoderModuleFile, kFileDialogsModuleFile};

struct ModuleSymbol {
  void* address = nullptr;  // null when the module or the symbol is missing
  std::string error;        // why, when it is
};

// Symbol `symbol` of the module file `file` ("libkorvane_decoder.so"). The
// module is looked for beside the program first, then in lib/korvane next
// to the program's folder (where installing puts it), then in the folder the
// build put it in; it is loaded once and stays loaded. Safe from any thread.
// A module built as another version of the program is refused, and the
// error names it and both versions. A module held since the start is taken
// from the file held, wherever its name now leads.
ModuleSymbol module_symbol(const std::string& file, const char* symbol);

// The open file held for module `file` (fd -1 when none) and its place.
struct HeldModule {
  int fd = -1;
  std::string shown;
};

// The program's modules as they lie now, each opened at the first place
// module_symbol would look for it (for the program file `program`; the
// build's folder alone when it is empty). Closed with the object.
// Why a module of the program is refused: an update replaced the program
// file between this process's start and its taking of the modules, and
// only the new version's modules are left.
inline constexpr std::string_view kUpdatedWhileStarting = "Korvane was updated while it started: start it again";

struct ModuleFiles {
  std::map<std::string, HeldModule> files;  // by module file name
  // Modules not held, and why each is refused rather than looked for.
  std::map<std::string, std::string> refused;
  ModuleFiles() = default;
  ModuleFiles(ModuleFiles&& other) noexcept : files(std::move(other.files)), refused(std::move(other.refused)) {
    other.files.clear();
  }
  ModuleFiles& operator=(ModuleFiles&& other) noexcept;
  ~ModuleFiles();
  void close();
  // Every module the program needs is there and marked as `version`.
  bool all_of_version(const char* version) const;
  // Closes those not marked as `version`.
  void keep_only(const char* version);
};
ModuleFiles open_program_modules(const std::filesystem::path& program);

// Called once at start with the modules opened then: each is kept open, so
// that a module loaded later is the one this program started with, even
// once an update has put another version's files in their places. A module
// refused there is refused with its reason when it is asked for.
void hold_program_modules(ModuleFiles modules);
// Module `file` is the file open as `fd` (a helper process handed the
// window's own); `shown` names it in messages.
void hold_module_file(const std::string& file, int fd, const std::string& shown);
HeldModule held_module_file(const std::string& file);

// The module at `path` loaded, or why not: a missing file, one the system
// cannot load, or one built as another version than `version` (the
// program's own, unless a test asks for another). `shown` names it in the
// message (the path itself when empty).
struct LoadedModule {
  void* handle = nullptr;
  std::string error;
};
LoadedModule load_module_at(const std::string& path, const char* version = kProgramVersion,
                            const std::string& shown = {});

}  // namespace korvane
