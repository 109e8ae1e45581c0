#pragma once
// Where Korvane keeps its per-user files (recent files, preferences):
// $XDG_CONFIG_HOME/korvane, or ~/.config/korvane when that is not set.
#include <filesystem>
#include <optional>

namespace korvane {

// The folder from the given environment values (either may be null). A
// relative XDG_CONFIG_HOME is ignored, as the XDG rules ask; none when no
// absolute base is known. The folder is not created.
std::optional<std::filesystem::path> config_folder_from(const char* xdg_config_home, const char* home);

// The same from this process's environment, falling back to the password
// database for the home folder.
std::optional<std::filesystem::path> config_folder();

// The user's home folder: $HOME when absolute, else the password database's.
std::optional<std::filesystem::path> home_folder();

}  // namespace korvane
