#include "doc/program_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <vector>
#include <mutex>

namespace korvane {

namespace {

namespace fs = std::filesystem;

struct Loaded {
  void* handle = nullptr;
  std::string error;
};

Loaded open_module(const std::string& file) {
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
    if (void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL)) return {handle, {}};
    const char* why = ::dlerror();
    error = why ? why : place.string();
  }
  if (error.empty()) error = file + " is missing";
  return {nullptr, error};
}

}  // namespace

ModuleSymbol module_symbol(const std::string& file, const char* symbol) {
  static std::mutex lock;
  static std::map<std::string, Loaded> modules;
  std::lock_guard guard(lock);
  auto it = modules.find(file);
  if (it == modules.end()) it = modules.emplace(file, open_module(file)).first;
  const Loaded& m = it->second;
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
