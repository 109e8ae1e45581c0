#pragma once
// What a start does about installs: an install stopped half way is settled,
// the files a killed install left beside the program are cleared, and the
// modules the window keeps are of one version, waiting for an install that
// is switching them to end.
#include <chrono>
#include <filesystem>
#include <functional>

#include "doc/program_module.h"
#include "update/install_switch.h"

namespace korvane {

// With the install lock held and no install stopped half way (its journal
// still there): removes the staged copies and kept names an install makes
// ("<program>.new-XXXXXX", "<program>.old-XXXXXX", the journal's
// "<program>.switch.new-XXXXXX" and libkorvane_*.so.new-/.old-XXXXXX) that a
// killed install left, beside the program and in lib/korvane next to its
// folder. Regular files only, never through a link; nothing else.
void clear_install_leftovers(const std::filesystem::path& program, const InstallLock& held);

struct InstallWait {
  std::chrono::milliseconds up_to{10'000};
  std::function<void()> on_busy;  // told when an install holds the lock (tests)
};

// The modules for the program file `program` of version `version`, opened
// while no install runs. During an install, those there are kept when they
// are all of that version; else the copies of that version the install
// keeps aside while it switches are taken in their places; else they are
// opened again once the install lock is free. When the lock stays held past
// the wait, only those of `version` are kept. When the program at `program`
// is another version by then (it was updated while this one started), the
// modules of another version are refused with kUpdatedWhileStarting.
ModuleFiles open_whole_install(const std::filesystem::path& program, const char* version,
                               const InstallWait& wait = {});

}  // namespace korvane
