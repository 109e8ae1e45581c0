#include "doc/program_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <vector>
#include <mutex>
#include <optional>

namespace korvane {

namespace {

namespace fs = std::filesystem;

LoadedModule open_module(const std::string& file) {
  std::error_code ec;
  std::vector<fs::path> places;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    places.push_back(program.parent_path() / file);
    // Where `cmake --install` puts them: lib/korvane beside the bin folder.
    places.push_back(program.parent_path().parent_path() / "lib" / "korvane" / file);
  }
  places.push_back(fs::path(KORVANE_MODULE_DIR) / file);
  std::string error;
  for (const fs::path& place : places) {
    if (!fs::exists(place, ec)) continue;
    LoadedModule m = load_module_at(place.string());
    if (m.handle) return m;
    error = m.error;
  }
  if (error.empty()) error = file + " is missing";
  return {nullptr, error};
}

}  // namespace

LoadedModule load_module_at(const std::string& path, const char* version) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return {nullptr, why ? why : path + " could not be loaded"};
  }
  // A module of another build may share our names but not our types: it
  // is checked before any other symbol of it is used.
  const auto entry = reinterpret_cast<ModuleVersionEntry>(::dlsym(handle, kModuleVersionEntry));
  const char* text = entry ? entry() : nullptr;
  const std::optional<std::string> built = text ? std::optional<std::string>(text) : std::nullopt;  // before dlclose
  if (built == version) return {handle, {}};
  ::dlclose(handle);
  return {nullptr, "The module " + path + " belongs to " +
                       (built ? "Korvane " + *built : std::string("an unknown version of Korvane")) +
                       ", not to this Korvane " + version + ", so it was not loaded; reinstall Korvane"};
}

ModuleSymbol module_symbol(const std::string& file, const char* symbol) {
  static std::mutex lock;
  static std::map<std::string, LoadedModule> modules;
  std::lock_guard guard(lock);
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
