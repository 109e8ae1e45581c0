// A window started while an install switches the program's modules: it
// holds the modules on disk once the switch is over, not the mix it met.
#include <sys/stat.h>

#include <optional>

// Before the X headers, whose None is a macro.
#include "update/install_switch.h"
#include "integration/file_chooser.h"

namespace korvane {
namespace {

using namespace window_test;

// Whether a file `pid` holds open is the file whose inode is `ino`.
bool holds(pid_t pid, ino_t ino) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0 && st.st_ino == ino) return true;
  }
  return false;
}

ino_t inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

class InstallStartWindowTest : public WindowTest {
 protected:
  fs::path bin, lib;
  // A copy of the program laid out as installed: bin/korvane, its modules in
  // lib/korvane.
  void install() {
    bin = dir / "install" / "bin";
    lib = dir / "install" / "lib" / "korvane";
    fs::create_directories(bin);
    fs::create_directories(lib);
    std::error_code ec;
    fs::create_hard_link(KORVANE_BIN, bin / "korvane", ec);
    if (ec) fs::copy_file(KORVANE_BIN, bin / "korvane");
    for (const char* m : {"libkorvane_decoder.so", "libkorvane_file_dialogs.so"})
      fs::copy_file(fs::path(KORVANE_MODULE_DIR) / m, lib / m);
  }
};

TEST_F(InstallStartWindowTest, AStartDuringASwitchHoldsTheModulesItLeaves) {
  install();

  // The switch half done: another version's module in this one's place,
  // this one kept aside, and the install's lock held.
  const fs::path place = lib / "libkorvane_file_dialogs.so", kept = dir / "kept.so";
  fs::rename(place, kept);
  fs::copy_file(KORVANE_TEST_MODULE_OTHER, place);
  const ino_t other = inode(place), own = inode(kept);
  std::optional<InstallLock> install(std::in_place, bin / "korvane", false);
  ASSERT_TRUE(install->held());

  const pid_t pid = start({}, {}, (bin / "korvane").string());
  ASSERT_TRUE(wait_for([&] { return holds(pid, other); }, 60s)) << "the start never met the other version";
  // The switch over: this version's module back in its place, the lock let go.
  fs::rename(kept, place);
  install.reset();

  const auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w);
  EXPECT_TRUE(wait_for([&] { return holds(pid, own) && !holds(pid, other); }, 10s))
      << "the window kept the module of another version it met during the switch";
  close_and_wait(pid, *w);
}

// Started after the new version's module took its place but while the
// install still keeps this version's aside under a made name: the window
// holds its own module without waiting for the install, keeps it once the
// install has ended and removed it, and its file chooser opens.
TEST_F(InstallStartWindowTest, AStartDuringASwitchKeepsItsOwnModuleKeptAside) {
  install();

  const fs::path place = lib / "libkorvane_file_dialogs.so", kept = lib / "libkorvane_file_dialogs.so.old-ABCDEF";
  fs::rename(place, kept);
  fs::copy_file(KORVANE_TEST_MODULE_OTHER, place);
  const ino_t own = inode(kept);
  std::optional<InstallLock> install(std::in_place, bin / "korvane", false);
  ASSERT_TRUE(install->held());

  const pid_t pid = start({}, {}, (bin / "korvane").string());
  const auto w = wait_window(pid, kTitle);
  ASSERT_TRUE(w) << "the start waited for the install";
  EXPECT_TRUE(holds(pid, own)) << "the window did not take its own module kept aside";
  // The install's end: the kept copy goes, the lock is let go.
  fs::remove(kept);
  install.reset();
  ASSERT_TRUE(wait_presence(pid));
  ASSERT_TRUE(focus(*w));
  ASSERT_TRUE(press_key("ctrl+o"));
  std::vector<Window> chooser;
  EXPECT_TRUE(wait_for([&] { return !(chooser = other_windows(pid, *w)).empty(); }, 30s))
      << "the window lost its chooser to the install";
  screenshot("chooser-after-start-during-switch");
  if (!chooser.empty()) {
    EXPECT_TRUE(dismiss_chooser(pid, *w));
  }
  close_and_wait(pid, *w);
}

}  // namespace
}  // namespace korvane
