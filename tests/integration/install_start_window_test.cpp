// A window started while an install switches the program's modules: it
// holds the modules on disk once the switch is over, not the mix it met.
#include <sys/stat.h>

#include <optional>

// Before the X headers, whose None is a macro.
#include "update/install_switch.h"
#include "integration/window_harness.h"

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

class InstallStartWindowTest : public WindowTest {};

TEST_F(InstallStartWindowTest, AStartDuringASwitchHoldsTheModulesItLeaves) {
  const fs::path bin = dir / "install" / "bin", lib = dir / "install" / "lib" / "korvane";
  fs::create_directories(bin);
  fs::create_directories(lib);
  std::error_code ec;
  fs::create_hard_link(KORVANE_BIN, bin / "korvane", ec);
  if (ec) fs::copy_file(KORVANE_BIN, bin / "korvane");
  for (const char* m : {"libkorvane_decoder.so", "libkorvane_file_dialogs.so"})
    fs::copy_file(fs::path(KORVANE_MODULE_DIR) / m, lib / m);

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

}  // namespace
}  // namespace korvane
