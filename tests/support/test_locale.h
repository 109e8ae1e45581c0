#pragma once
// Desktop locales whose decimal separator is not a point (German, Turkish),
// for the tests that numbers written and read as text never depend on it.
// A machine without them gets them compiled with localedef into a folder of
// the test program's own, named by LOCPATH.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

extern char** environ;

namespace korvane::test {

inline constexpr const char* kTestLocales[] = {"de_DE.UTF-8", "tr_TR.UTF-8"};

inline bool locale_usable(const char* name) {
  const bool ok = std::setlocale(LC_ALL, name) != nullptr;
  std::setlocale(LC_ALL, "C");
  return ok;
}

// True when setlocale can take every one of kTestLocales, compiled first
// where the system lacks one. All are compiled together before LOCPATH is
// set: the C library remembers a locale it once failed to find there, and
// LOCPATH hides the system's own.
inline bool make_test_locales() {
  static const bool ready = [] {
    if (std::all_of(std::begin(kTestLocales), std::end(kTestLocales), locale_usable)) return true;
    std::string folder = std::filesystem::temp_directory_path() / "korvane-locales-XXXXXX";
    if (!mkdtemp(folder.data())) return false;
    static struct Remove {
      std::string path;
      ~Remove() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
      }
    } remove{folder};
    for (const std::string name : kTestLocales) {
      const std::string source = name.substr(0, name.find('.'));
      const std::string out = folder + "/" + name;
      const char* argv[] = {"localedef", "-c", "-i", source.c_str(), "-f", "UTF-8", out.c_str(), nullptr};
      pid_t pid = 0;
      if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
      int status = 0;
      waitpid(pid, &status, 0);
    }
    setenv("LOCPATH", folder.c_str(), 1);
    return std::all_of(std::begin(kTestLocales), std::end(kTestLocales), locale_usable);
  }();
  return ready;
}

// The whole locale taken from a desktop's, as GTK's start does, until the
// object goes.
class DesktopLocale {
 public:
  explicit DesktopLocale(const std::string& name) { ok_ = std::setlocale(LC_ALL, name.c_str()) != nullptr; }
  ~DesktopLocale() { std::setlocale(LC_ALL, "C"); }
  DesktopLocale(const DesktopLocale&) = delete;
  DesktopLocale& operator=(const DesktopLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace korvane::test
