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

// Calls each(folder, name) for the names of made copies in the folder open
// as `dir` (made_base gives their base) until it returns true; takes `dir`.
template <class Each>
void for_each_made_name(int dir, Each each) {
  if (dir < 0) return;
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return;
  }
  while (const dirent* e = ::readdir(listing))
    if (!made_base(e->d_name).empty() && each(::dirfd(listing), std::string_view(e->d_name))) break;
  ::closedir(listing);
}

// Unlinks the regular files in the folder open as `dir` whose names
// `ours` accepts; takes `dir`.
template <class Ours>
void clear_in(int dir, Ours ours) {
  for_each_made_name(dir, [&](int folder, std::string_view name) {
    struct stat st {};
    const std::string n(name);
    if (ours(made_base(name)) && ::fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(folder, n.c_str(), 0);
    return false;
  });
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

namespace {

// An install switching the modules keeps the old ones under made names
// ("<module>.old-XXXXXX") beside their places until it is over: a module
// of another version at its place is swapped for such a copy of `version`,
// held open so that the install's end cannot take it away.
void take_kept_copies(ModuleFiles& modules, const char* version) {
  for (auto& entry : modules.files) {
    const std::string& file = entry.first;
    HeldModule& held = entry.second;
    if (version_marked_in(held.fd) == version) continue;
    const fs::path folder = fs::path(held.shown).parent_path();
    for_each_made_name(open_folder_at(AT_FDCWD, folder.empty() ? "." : folder.c_str()),
                       [&](int dir, std::string_view name) {
                         if (made_base(name) != file || !name.substr(file.size()).starts_with(".old-")) return false;
                         const int fd = ::openat(dir, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                         struct stat st {};
                         if (fd < 0) return false;
                         if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || version_marked_in(fd) != version) {
                           ::close(fd);
                           return false;
                         }
                         ::close(held.fd);
                         held = {fd, held.shown};  // named by its place, as the module it stands for
                         return true;
                       });
  }
}

// When the program file at `program` is no longer `version` either, this
// process started from a program an update has replaced since: the modules
// of another version are refused saying so (a reinstall would not help; a
// new start runs the new program), and only its own are kept.
void refuse_if_updated(const fs::path& program, ModuleFiles& modules, const char* version) {
  if (modules.all_of_version(version)) return;
  const int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string installed = fd >= 0 ? version_marked_in(fd) : std::string();
  if (fd >= 0) ::close(fd);
  if (installed.empty() || installed == version) return;
  for (const char* file : kProgramModules) {
    auto it = modules.files.find(file);
    if (it == modules.files.end() || version_marked_in(it->second.fd) != version)
      modules.refused[file] = std::string(kUpdatedWhileStarting);
  }
  modules.keep_only(version);
}

}  // namespace

ModuleFiles open_whole_install(const fs::path& program, const char* version, const InstallWait& wait) {
  {
    // No install running: once a stopped one is settled, the files at the
    // places are those of one install, opened without reading them.
    InstallLock lock(program, false);
    if (lock.held()) {
      settle_interrupted_install(program, lock);
      clear_install_leftovers(program, lock);
      ModuleFiles modules = open_program_modules(program);
      // An install may have ended between this program's start and here.
      refuse_if_updated(program, modules, version);
      return modules;
    }
  }
  ModuleFiles modules = open_program_modules(program);
  if (modules.all_of_version(version)) return modules;
  // This version's own modules, kept aside by the install that switches
  // them, are this program's whatever the install does next.
  take_kept_copies(modules, version);
  if (modules.all_of_version(version)) return modules;
  // An install switching the modules holds the lock until the switch is
  // over; after it the files at the places are of one version.
  InstallLock lock(program, wait.up_to, wait.on_busy);
  if (!lock.held()) {
    refuse_if_updated(program, modules, version);
    modules.keep_only(version);
    return modules;
  }
  settle_interrupted_install(program, lock);
  clear_install_leftovers(program, lock);
  modules = open_program_modules(program);
  refuse_if_updated(program, modules, version);
  return modules;
}

}  // namespace korvane
