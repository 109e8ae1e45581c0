#pragma once
// The desktop's light or dark setting, read from the GNOME settings
// (color-scheme, then the GTK theme's name). One reader lists the interface
// settings as a child process started before the window opens, so start-up
// does not wait on it; a desktop that says nothing gives the dark theme.
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace korvane {

// The value of `key` in a listing of the interface settings (lines of
// "org.gnome.desktop.interface <key> <value>"), or none.
std::optional<std::string_view> interface_setting(std::string_view listing, std::string_view key);
// "'prefer-dark'" → dark, "'prefer-light'" → light, anything else → none.
std::optional<bool> parse_color_scheme(std::string_view gsettings_output);
// A theme name with "dark" in it → dark; another name → light; empty → none.
std::optional<bool> parse_gtk_theme(std::string_view gsettings_output);
// The colour scheme decides; without one the GTK theme; without both, dark.
bool resolve_dark(std::optional<bool> color_scheme, std::optional<bool> gtk_theme);

class SystemThemeProbe {
 public:
  SystemThemeProbe() = default;
  SystemThemeProbe(const SystemThemeProbe&) = delete;
  SystemThemeProbe& operator=(const SystemThemeProbe&) = delete;
  ~SystemThemeProbe();

  // Starts the reader; a missing gsettings simply gives no answer.
  void start();
  // Waits for the answers (at most half a second in all) and resolves them.
  bool dark();

 private:
  struct Reader {
    pid_t pid = -1;
    int fd = -1;
  };
  static Reader spawn();
  static std::optional<std::string> finish(Reader& r, int timeout_ms);

  Reader reader_;
  std::optional<bool> result_;
};

}  // namespace korvane
