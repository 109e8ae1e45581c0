/*
 * Finds the home and configuration folders, taking the environment first and the password database
 * second. Only values that begin with '/' are accepted.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace korvane {

namespace {

bool absolute_text(const char* s) { return s != nullptr && s[0] == '/'; }

// The home folder of the user running us, from the password database.
std::optional<std::string> home_from_passwd() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it gives no limit; 16384 bytes is then used.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // A missing entry returns 0 with found left null, so both results are checked.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (!absolute_text(found->pw_dir)) return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> config_folder_from(const char* xdg_config_home, const char* home) {
  if (absolute_text(xdg_config_home)) return std::filesystem::path(xdg_config_home) / "korvane";
  if (absolute_text(home)) return std::filesystem::path(home) / ".config" / "korvane";
  return std::nullopt;
}

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (absolute_text(home)) return std::filesystem::path(home);
  if (auto pw_home = home_from_passwd()) return std::filesystem::path(*pw_home);
  return std::nullopt;
}

std::optional<std::filesystem::path> config_folder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (auto folder = config_folder_from(xdg, home)) return folder;
  // Reached only when neither variable is absolute. The database's home is then used as HOME would
  // be, and XDG_CONFIG_HOME is left out.
  if (auto pw_home = home_from_passwd()) return config_folder_from(nullptr, pw_home->c_str());
  return std::nullopt;
}

}  // namespace korvane
