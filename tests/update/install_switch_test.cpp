#include "update/install_switch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "doc/program_module.h"
#include "io/io_test_support.h"
#include "update/install.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// An installed program (bin/korvane, its modules in lib/korvane) and an
// unpacked download of the next version beside it.
class InstallSwitchTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string program = dir.file("bin/korvane");

  void SetUp() override {
    for (const char* f : {"bin", "lib/korvane", "new/bin", "new/lib/korvane"}) fs::create_directories(dir.file(f));
    put("new/bin/korvane", "program 2");
    for (const char* m : kProgramModules) put(std::string("new/lib/korvane/") + m, std::string(m) + " 2");
    old_install();
  }

  void put(const std::string& file, const std::string& text) {
    test::write_bytes(dir.file(file), std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string text(const std::string& file) const {
    std::error_code ec;
    if (!fs::exists(dir.file(file), ec)) return "(missing)";
    const auto b = test::read_bytes(dir.file(file));
    return {b.begin(), b.end()};
  }
  void old_install() {
    for (const char* f : {"bin", "lib/korvane"}) {
      fs::remove_all(dir.file(f));
      fs::create_directories(dir.file(f));
    }
    put("bin/korvane", "program 1");
    for (const char* m : kProgramModules) put(std::string("lib/korvane/") + m, std::string(m) + " 1");
  }

  // "1" or "2" when the program and every module are of that version;
  // otherwise what each file holds.
  std::string installed_version() const {
    std::string all = text("bin/korvane");
    for (const char* m : kProgramModules) all += " / " + text(std::string("lib/korvane/") + m);
    for (const std::string v : {"1", "2"}) {
      bool whole = text("bin/korvane") == "program " + v;
      for (const char* m : kProgramModules) whole = whole && text(std::string("lib/korvane/") + m) == m + (" " + v);
      if (whole) return v;
    }
    return all;
  }

  std::vector<std::string> names(const std::string& folder) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.file(folder))) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> module_names() const {
    std::vector<std::string> out(kProgramModules.begin(), kProgramModules.end());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(InstallSwitchTest, ADownloadWithoutItsModulesChangesNothing) {
  fs::remove_all(dir.file("new/lib"));
  const auto msg = replace_program_file(program, dir.file("new"));
  ASSERT_TRUE(msg);
  EXPECT_EQ(*msg,
            "The download did not contain the modules its program needs (libkorvane_decoder.so, "
            "libkorvane_file_dialogs.so), so it was not installed");
  EXPECT_EQ(installed_version(), "1");
  EXPECT_EQ(names("bin"), std::vector<std::string>{"korvane"});
  EXPECT_EQ(names("lib/korvane"), module_names());
}

// Each step of the switch failing, and the install killed before each step
// and settled by the next start: the program and its modules are of one
// version, the old one unless the program itself was switched.
TEST_F(InstallSwitchTest, AFailureOrAKillAtAnyStepLeavesOneWholeInstall) {
  std::vector<std::string> steps;
  ASSERT_FALSE(replace_program_file(program, dir.file("new"), [&](std::string_view step) {
    steps.emplace_back(step);
    return SwitchFault::None;
  }));
  EXPECT_EQ(installed_version(), "2");
  EXPECT_EQ(names("bin"), (std::vector<std::string>{"korvane", "korvane.old"}));
  EXPECT_EQ(names("lib/korvane"), module_names()) << "no copies left";
  ASSERT_EQ(steps, (std::vector<std::string>{"keep libkorvane_decoder.so", "keep libkorvane_file_dialogs.so", "journal",
                                             "switch libkorvane_decoder.so", "switch libkorvane_file_dialogs.so",
                                             "switch korvane", "finish"}));

  for (const std::string& at : steps)
    for (const SwitchFault fault : {SwitchFault::Fail, SwitchFault::Kill}) {
      SCOPED_TRACE(at + (fault == SwitchFault::Fail ? " fails" : " killed before"));
      old_install();
      const auto msg =
          replace_program_file(program, dir.file("new"), [&](std::string_view step) {
            return step == at ? fault : SwitchFault::None;
          });
      if (fault == SwitchFault::Fail) {
        if (at == "finish") continue;  // nothing there can fail
        ASSERT_TRUE(msg);
        EXPECT_EQ(msg->rfind("Could not replace Korvane at " + program + ": ", 0), 0u) << *msg;
        EXPECT_EQ(installed_version(), "1");
        EXPECT_FALSE(fs::exists(switch_journal_path(program)));
        EXPECT_EQ(names("lib/korvane"), module_names()) << "nothing of the install is left";
        EXPECT_EQ(names("bin"), (std::vector<std::string>{"korvane", "korvane.old"}));
        continue;
      }
      const bool journal_written = std::find(steps.begin(), steps.end(), at) > std::find(steps.begin(), steps.end(), "journal");
      EXPECT_EQ(fs::exists(switch_journal_path(program)), journal_written);
      settle_interrupted_install(program);
      EXPECT_EQ(installed_version(), at == "finish" ? "2" : "1");
      EXPECT_FALSE(fs::exists(switch_journal_path(program)));
      if (journal_written) {
        EXPECT_EQ(names("lib/korvane"), module_names()) << "the start cleared the install's files";
      }
    }
}

TEST_F(InstallSwitchTest, AStartLeavesAnInstallThatIsStillRunning) {
  ASSERT_TRUE(replace_program_file(program, dir.file("new"), [&](std::string_view step) {
    return step == "switch korvane" ? SwitchFault::Kill : SwitchFault::None;
  }));
  {
    InstallLock running(program, false);
    ASSERT_TRUE(running.held());
    settle_interrupted_install(program);
    EXPECT_TRUE(fs::exists(switch_journal_path(program))) << "settled under a running install";
  }
  settle_interrupted_install(program);
  EXPECT_EQ(installed_version(), "1");
}

// A loader that has not yet loaded its module keeps the file it started
// with: an install of another version over it changes nothing it loads.
TEST(HeldModule, AnInstallOfAnotherVersionDoesNotReachARunningProgram) {
  test::TempDir dir;
  const fs::path place = dir.file("libkorvane_held_test.so");
  fs::copy_file(KORVANE_TEST_MODULE_SAME, place);
  const int fd = ::open(place.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  hold_module_file(place.filename(), fd, place.string());
  EXPECT_EQ(held_module_file(place.filename()).fd, fd);

  // The install's switch: another version renamed over the same name.
  const fs::path staged = dir.file("libkorvane_held_test.so.new-ABCDEF");
  fs::copy_file(KORVANE_TEST_MODULE_OTHER, staged);
  fs::rename(staged, place);
  EXPECT_EQ(load_module_at(place.string()).handle, nullptr) << "the file there now is of another version";

  const ModuleSymbol entry = module_symbol(place.filename(), kModuleVersionEntry);
  ASSERT_NE(entry.address, nullptr) << entry.error;
  EXPECT_STREQ(reinterpret_cast<ModuleVersionEntry>(entry.address)(), kProgramVersion);
}

}  // namespace
}  // namespace korvane
