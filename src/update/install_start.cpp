#include "update/install_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace korvane {

namespace fs = std::filesystem;

namespace {

// "<base>.new-XXXXXX" or "<base>.old-XXXXXX" as mkstemp and
// link_to_unique_name make them; the base, or empty.
std::string_view made_base(std::string_view name) {
  constexpr size_t kTail = 11;  // ".new-" and six letters or digits
  if (name.size() <= kTail) return {};
  const std::string_view tail = name.substr(name.size() - kTail);
  if (!tail.starts_with(".new-") && !tail.starts_with(".old-")) return {};
  for (char c : tail.substr(5))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
  return name.substr(0, name.size() - kTail);
}

bool module_name(std::string_view name) {
  return name.starts_with("libkorvane_") && name.ends_with(".so") && name.find('/') == std::string_view::npos;
}

// Unlinks the regular files in the folder open as `dir` whose names
// `ours` accepts; takes `dir`.
template <class Ours>
void clear_in(int dir, Ours ours) {
  if (dir < 0) return;
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return;
  }
  while (const dirent* e = ::readdir(listing)) {
    const std::string_view name = e->d_name;
    const std::string_view base = made_base(name);
    if (base.empty() || !ours(base)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(listing), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(::dirfd(listing), e->d_name, 0);
  }
  ::closedir(listing);
}

int open_folder_at(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

void clear_install_leftovers(const fs::path& program, const InstallLock& held) {
  std::error_code ec;
  if (!held.held() || program.empty() || fs::exists(fs::symlink_status(switch_journal_path(program), ec))) return;
  const std::string own = program.filename().string();
  const std::string journal = switch_journal_path(program).filename().string();
  const fs::path folder = program.parent_path().empty() ? fs::path(".") : program.parent_path();
  clear_in(open_folder_at(AT_FDCWD, folder.c_str()),
           [&](std::string_view base) { return base == own || base == journal || module_name(base); });
  // lib/korvane beside the program's folder, never through a link.
  const int up = open_folder_at(AT_FDCWD, (folder / "..").c_str());
  if (up < 0) return;
  const int lib = open_folder_at(up, "lib");
  ::close(up);
  if (lib < 0) return;
  const int modules = open_folder_at(lib, "korvane");
  ::close(lib);
  clear_in(modules, module_name);
}

ModuleFiles open_whole_install(const fs::path& program, const char* version, const InstallWait& wait) {
  {
    // No install running: once a stopped one is settled, the files at the
    // places are those of one install, opened without reading them.
    InstallLock lock(program, false);
    if (lock.held()) {
      settle_interrupted_install(program, lock);
      clear_install_leftovers(program, lock);
      return open_program_modules(program);
    }
  }
  ModuleFiles modules = open_program_modules(program);
  if (modules.all_of_version(version)) return modules;
  // An install switching the modules holds the lock until the switch is
  // over; after it the files at the places are of one version.
  InstallLock lock(program, wait.up_to, wait.on_busy);
  if (!lock.held()) {
    modules.keep_only(version);
    return modules;
  }
  settle_interrupted_install(program, lock);
  clear_install_leftovers(program, lock);
  modules = open_program_modules(program);
  return modules;
}

}  // namespace korvane
