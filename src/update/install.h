#pragma once
// Download and install: fetches the archive version.json names, checks its
// SHA-256, unpacks it with tar and puts the program file in it in place of
// the running program's file, which keeps running until the restart.
#include <filesystem>
#include <optional>
#include <string>

#include "update/install_switch.h"
#include "update/update_setup.h"
#include "update/update_state.h"

namespace korvane {

// Installed(version) or Failed(message). Works in a private folder of its
// own, removed again whatever the outcome.
UpdateState download_and_install_update(const UpdateSetup& setup, const UpdateInfo& info);

// The SHA-256 of a file as 64 lower-case hexadecimal digits, or the
// system's error text.
struct FileDigest {
  std::optional<std::string> error;
  std::string hex;
};
FileDigest sha256_of_file(const std::filesystem::path& path);

// Depth first, in listing order: the first regular file named `name`
// (never a link, never inside a linked folder).
std::optional<std::filesystem::path> find_program_file(const std::filesystem::path& folder, const std::string& name);

// Puts the program file found under `unpacked` in place of `program`,
// with the modules found with it (libkorvane_*.so, replaced where the
// program loads them: beside it, else in lib/korvane next to its folder). A
// download without every module its program needs, or whose program is not
// marked as `version` (the one the update site named) or any of whose
// modules is not marked as its program, changes nothing. All is
// copied in beside the places first, the old program linked to
// "<name>.old", and then program and modules are switched all or nothing
// (update/install_switch.h). No path ever stands empty or half written, and
// a failure removes only this install's own files.
struct InstallResult {
  std::optional<std::string> error;  // the message on failure
  std::string version;               // as the program file put in place is marked
};
InstallResult replace_program_file(const std::filesystem::path& program, const std::filesystem::path& unpacked,
                                   const std::string& version, const SwitchFaults& faults = {});

// The siblings of the program file.
std::filesystem::path program_sibling(const std::filesystem::path& program, const char* extension);

}  // namespace korvane
