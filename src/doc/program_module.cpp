/*
 * Finds, opens and loads the program's modules and hands out their symbols. At start
 * open_program_modules opens each module file, and hold_program_modules moves those open
 * descriptors into a process-wide table. module_symbol then loads a held module through its
 * descriptor, or else searches module_places, and keeps each load result, failures included, for
 * the rest of the process. load_module_at checks a module's exported version before any other
 * symbol of it is used. The tables are statics guarded by one mutex, so a file must be held before
 * its first module_symbol call for the hold to count.
 */
#include "doc/program_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace korvane {

namespace {

namespace fs = std::filesystem;

// For /opt/k/bin/korvane the places are /opt/k/bin, then /opt/k/lib/korvane, then the build
// folder; an empty program path gives the build folder alone.
std::vector<fs::path> module_places(const fs::path& program, const std::string& file) {
  std::vector<fs::path> places;
  if (!program.empty()) {
    places.push_back(program.parent_path() / file);
    // Where `cmake --install` puts them: lib/korvane beside the bin folder.
    places.push_back(program.parent_path().parent_path() / "lib" / "korvane" / file);
  }
  places.push_back(fs::path(KORVANE_MODULE_DIR) / file);
  return places;
}

fs::path own_program() {
  std::error_code ec;
  // A failed read gives an empty path, which module_places turns into the build folder alone.
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : program;
}

// Everything below is guarded by one lock: modules load from any thread.
std::mutex& modules_lock() {
  static std::mutex lock;
  return lock;
}
std::map<std::string, HeldModule>& held_files() {
  static std::map<std::string, HeldModule> held;
  return held;
}

std::map<std::string, std::string>& refused_files() {
  static std::map<std::string, std::string> refused;
  return refused;
}

// Loading through this link opens the very file held as fd, not whatever its old path names now.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

LoadedModule open_module(const std::string& file) {
  // The caller holds modules_lock; a held file wins over a refusal and over the search.
  if (auto it = held_files().find(file); it != held_files().end())
    return load_module_at(fd_path(it->second.fd), kProgramVersion, it->second.shown);
  if (auto it = refused_files().find(file); it != refused_files().end()) return {nullptr, it->second};
  std::error_code ec;
  std::string error;
  for (const fs::path& place : module_places(own_program(), file)) {
    if (!fs::exists(place, ec)) continue;
    // A place that exists but fails to load does not stop the search, and only the last failure's
    // message is kept.
    LoadedModule m = load_module_at(place.string());
    if (m.handle) return m;
    error = m.error;
  }
  if (error.empty()) error = file + " is missing";
  return {nullptr, error};
}

}  // namespace

LoadedModule load_module_at(const std::string& path, const char* version, const std::string& shown) {
  const std::string& name = shown.empty() ? path : shown;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return {nullptr, why ? why : name + " could not be loaded"};
  }
  // A module of another build may share our names but not our types: it
  // is checked before any other symbol of it is used.
  const auto entry = reinterpret_cast<ModuleVersionEntry>(::dlsym(handle, kModuleVersionEntry));
  const char* text = entry ? entry() : nullptr;
  // Copied now because the text lives in the module, which dlclose may unmap; a missing entry
  // compares unequal to any version.
  const std::optional<std::string> built = text ? std::optional<std::string>(text) : std::nullopt;  // before dlclose
  if (built == version) return {handle, {}};
  ::dlclose(handle);
  return {nullptr, "The module " + name + " belongs to " +
                       (built ? "Korvane " + *built : std::string("an unknown version of Korvane")) +
                       ", not to this Korvane " + version + ", so it was not loaded; reinstall Korvane"};
}

ModuleFiles::~ModuleFiles() { close(); }

ModuleFiles& ModuleFiles::operator=(ModuleFiles&& other) noexcept {
  if (this != &other) {
    // This object's descriptors are closed first, and other is emptied so that its destructor
    // cannot close those taken over.
    close();
    files = std::move(other.files);
    refused = std::move(other.refused);
    other.files.clear();
    other.refused.clear();
  }
  return *this;
}

void ModuleFiles::close() {
  for (auto& [file, held] : files)
    if (held.fd >= 0) ::close(held.fd);
  files.clear();
  refused.clear();
}

bool ModuleFiles::all_of_version(const char* version) const {
  for (const char* file : kProgramModules) {
    auto it = files.find(file);
    // version_marked_in gives empty for a file with no mark or with disagreeing marks, so such a
    // file fails too.
    if (it == files.end() || version_marked_in(it->second.fd) != version) return false;
  }
  return true;
}

void ModuleFiles::keep_only(const char* version) {
  for (auto it = files.begin(); it != files.end();) {
    if (version_marked_in(it->second.fd) == version) {
      ++it;
      continue;
    }
    ::close(it->second.fd);
    it = files.erase(it);
  }
}

ModuleFiles open_program_modules(const fs::path& program) {
  ModuleFiles out;
  for (const char* file : kProgramModules) {
    std::error_code ec;
    for (const fs::path& place : module_places(program, file)) {
      if (!fs::is_regular_file(place, ec)) continue;
      // O_CLOEXEC keeps these descriptors out of any program this process executes.
      const int fd = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      out.files[file] = {fd, place.string()};
      break;
    }
  }
  return out;
}

void hold_program_modules(ModuleFiles modules) {
  std::lock_guard guard(modules_lock());
  for (const auto& [file, why] : modules.refused)
    if (!held_files().count(file)) refused_files()[file] = why;
  for (auto it = modules.files.begin(); it != modules.files.end();) {
    if (held_files().count(it->first)) {
      ++it;
      continue;
    }
    held_files()[it->first] = it->second;
    // Taken entries are erased so that the destructor of modules closes only those already held
    // elsewhere.
    it = modules.files.erase(it);
  }
}

void hold_module_file(const std::string& file, int fd, const std::string& shown) {
  std::lock_guard guard(modules_lock());
  held_files()[file] = {fd, shown};
}

HeldModule held_module_file(const std::string& file) {
  std::lock_guard guard(modules_lock());
  auto it = held_files().find(file);
  return it == held_files().end() ? HeldModule{} : HeldModule{it->second.fd, it->second.shown};
}

ModuleSymbol module_symbol(const std::string& file, const char* symbol) {
  // Failed loads are stored too, so each file is opened at most once per process, whatever is held
  // afterwards.
  static std::map<std::string, LoadedModule> modules;
  std::lock_guard guard(modules_lock());
  auto it = modules.find(file);
  if (it == modules.end()) it = modules.emplace(file, open_module(file)).first;
  const LoadedModule& m = it->second;
  if (!m.handle) return {nullptr, m.error};
  ::dlerror();
  void* address = ::dlsym(m.handle, symbol);
  if (!address) {
    const char* why = ::dlerror();
    return {nullptr, why ? why : std::string(symbol) + " is missing"};
  }
  return {address, {}};
}

}  // namespace korvane
