#include "update/install_switch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "doc/program_module.h"
#include "io/io_test_support.h"
#include "update/install.h"
#include "update/install_start.h"
#include "version_marks.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The versions of the installed program ("1") and of the download ("2").
std::string version_of(const std::string& v) { return v == "1" ? "1.8.0" : "1.9.0"; }
std::string program_text(const std::string& v) { return test::marked("program " + v, version_of(v)); }
std::string module_text(const char* m, const std::string& v) { return test::marked(m + (" " + v), version_of(v)); }

// An installed program (bin/korvane, its modules in lib/korvane) and an
// unpacked download of the next version beside it.
class InstallSwitchTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string program = dir.file("bin/korvane");

  void SetUp() override {
    for (const char* f : {"bin", "lib/korvane", "new/bin", "new/lib/korvane"}) fs::create_directories(dir.file(f));
    put("new/bin/korvane", program_text("2"));
    for (const char* m : kProgramModules) put(std::string("new/lib/korvane/") + m, module_text(m, "2"));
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
    put("bin/korvane", program_text("1"));
    for (const char* m : kProgramModules) put(std::string("lib/korvane/") + m, module_text(m, "1"));
  }

  // "1" or "2" when the program and every module are of that version;
  // otherwise what each file holds.
  std::string installed_version() const {
    std::string all = text("bin/korvane");
    for (const char* m : kProgramModules) all += " / " + text(std::string("lib/korvane/") + m);
    for (const std::string v : {"1", "2"}) {
      bool whole = text("bin/korvane") == program_text(v);
      for (const char* m : kProgramModules) whole = whole && text(std::string("lib/korvane/") + m) == module_text(m, v);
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
  const auto msg = replace_program_file(program, dir.file("new"), "1.9.0").error;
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
  const InstallResult done = replace_program_file(program, dir.file("new"), "1.9.0", [&](std::string_view step) {
    steps.emplace_back(step);
    return SwitchFault::None;
  });
  ASSERT_FALSE(done.error) << *done.error;
  EXPECT_EQ(done.version, "1.9.0");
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
          replace_program_file(program, dir.file("new"), "1.9.0", [&](std::string_view step) {
            return step == at ? fault : SwitchFault::None;
          }).error;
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
  ASSERT_TRUE(replace_program_file(program, dir.file("new"), "1.9.0", [&](std::string_view step) {
                return step == "switch korvane" ? SwitchFault::Kill : SwitchFault::None;
              }).error);
  {
    InstallLock running(program, false);
    ASSERT_TRUE(running.held());
    settle_interrupted_install(program);
    EXPECT_TRUE(fs::exists(switch_journal_path(program))) << "settled under a running install";
  }
  settle_interrupted_install(program);
  EXPECT_EQ(installed_version(), "1");
}

// What a held module file holds, read through its descriptor.
std::string held_text(const HeldModule& held) {
  std::string out(4096, '\0');
  const ssize_t n = ::pread(held.fd, out.data(), out.size(), 0);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// "1" or "2" when the modules held are every module of that version.
std::string held_version(const ModuleFiles& held) {
  std::string all;
  for (const char* m : kProgramModules) {
    auto it = held.files.find(m);
    all += std::string(" / ") + (it == held.files.end() ? "(none)" : held_text(it->second));
  }
  for (const std::string v : {"1", "2"}) {
    bool whole = held.files.size() == kProgramModules.size();
    for (const auto& [file, h] : held.files) whole = whole && held_text(h) == module_text(file.c_str(), v);
    if (whole) return v;
  }
  return all;
}

// A window started at each step of a switch slowed down there, by a
// program of either version: the modules it holds are all of its own
// version. The old program takes the copies the install keeps aside where
// the new ones already stand; the new one waits for the install whenever
// the files it met were not all its own.
TEST_F(InstallSwitchTest, AStartDuringASlowedSwitchHoldsOneVersion) {
  for (const std::string at : {"keep libkorvane_decoder.so", "journal", "switch libkorvane_decoder.so",
                               "switch libkorvane_file_dialogs.so", "switch korvane", "finish"})
    for (const std::string own : {"1", "2"}) {
      SCOPED_TRACE(at + ", a start of version " + own);
      old_install();
      std::mutex lock;
      std::condition_variable changed;
      bool busy = false, done = false;
      ModuleFiles held;
      std::thread start;
      const InstallResult r = replace_program_file(program, dir.file("new"), "1.9.0", [&](std::string_view step) {
        if (step != at) return SwitchFault::None;
        start = std::thread([&] {
          InstallWait wait;
          wait.up_to = std::chrono::minutes(2);
          wait.on_busy = [&] {
            std::lock_guard g(lock);
            busy = true;
            changed.notify_all();
          };
          ModuleFiles files = open_whole_install(program, version_of(own).c_str(), wait);
          std::lock_guard g(lock);
          held = std::move(files);
          done = true;
          changed.notify_all();
        });
        // The switch goes on once the start has either waited for it or
        // finished without it.
        std::unique_lock g(lock);
        changed.wait(g, [&] { return busy || done; });
        return SwitchFault::None;
      });
      start.join();
      ASSERT_FALSE(r.error) << *r.error;
      const std::string version = held_version(held);
      EXPECT_TRUE(version == "1" || version == "2") << "held a mixed set:" << version;
      // After the last module's switch the new set is whole: a new start
      // keeps it, an earlier one waits for the install. The old program
      // never needs to wait: its own modules are at their places or kept
      // aside until the install is over.
      const bool new_whole = at == "switch korvane" || at == "finish";
      EXPECT_EQ(version, own);
      EXPECT_EQ(busy, own == "2" && !new_whole) << "waited for the install";
    }
}

// An install that keeps the lock past the wait: the start keeps only the
// modules of its own version and never a mixed set.
TEST_F(InstallSwitchTest, AStartThatCannotWaitKeepsOnlyItsOwnVersion) {
  put("lib/korvane/libkorvane_decoder.so", module_text("libkorvane_decoder.so", "2"));
  InstallLock running(program, false);
  ASSERT_TRUE(running.held());
  InstallWait wait;
  wait.up_to = std::chrono::milliseconds(0);
  const ModuleFiles held = open_whole_install(program, version_of("1").c_str(), wait);
  ASSERT_EQ(held.files.size(), 1u);
  EXPECT_EQ(held_text(held.files.at("libkorvane_file_dialogs.so")), module_text("libkorvane_file_dialogs.so", "1"));
}

// The old program reaching its modules only after an install of the next
// version is over finds none of its own: it holds none and says why. A
// module of another version in an install that was not updated (the
// program is still this version) is held as found, for its loader to refuse
// by name, with no such word.
TEST_F(InstallSwitchTest, AStartThatMissedItsOwnModulesSaysItWasUpdated) {
  ASSERT_FALSE(replace_program_file(program, dir.file("new"), "1.9.0").error);
  ModuleFiles held = open_whole_install(program, version_of("1").c_str());
  EXPECT_TRUE(held.files.empty());
  for (const char* m : kProgramModules) EXPECT_EQ(held.refused[m], kUpdatedWhileStarting) << m;

  old_install();
  put("lib/korvane/libkorvane_decoder.so", module_text("libkorvane_decoder.so", "2"));
  held = open_whole_install(program, version_of("1").c_str());
  EXPECT_EQ(held.files.size(), kProgramModules.size());
  EXPECT_TRUE(held.refused.empty()) << "a broken install is no update";
}

// A kill before the journal leaves whole staged copies and kept names
// beside the program and its modules; the next start clears them, and only
// them: never a name of another shape, a link, a folder, a file reached
// through a linked folder, nor anything while an install runs.
TEST_F(InstallSwitchTest, AStartClearsAKilledInstallsLeftovers) {
  for (const std::string at : {"keep libkorvane_file_dialogs.so", "journal"}) {
    SCOPED_TRACE("killed before " + at);
    old_install();
    ASSERT_TRUE(replace_program_file(program, dir.file("new"), "1.9.0", [&](std::string_view step) {
                  return step == at ? SwitchFault::Kill : SwitchFault::None;
                }).error);
    ASSERT_GT(names("bin").size() + names("lib/korvane").size(), 1 + kProgramModules.size()) << "the kill left files";
    put("outside", "outside");
    put("bin/notes.new-ABCDEF", "notes");
    put("bin/korvane.new-ABC", "short");
    put("bin/korvane.new-ABC_EF", "not ours");
    fs::create_directories(dir.file("bin/korvane.old-ABCDEF"));
    fs::create_symlink(dir.file("outside"), dir.file("bin/korvane.new-LINKED"));
    const std::vector<std::string> others = {"korvane.new-ABC", "korvane.new-ABC_EF", "korvane.new-LINKED",
                                             "korvane.old-ABCDEF", "notes.new-ABCDEF"};
    {
      InstallLock running(program, false);
      InstallWait wait;
      wait.up_to = std::chrono::milliseconds(0);
      open_whole_install(program, version_of("1").c_str(), wait);
      EXPECT_GT(names("bin").size() + names("lib/korvane").size(), 1 + others.size() + kProgramModules.size())
          << "cleared under a running install";
    }
    const ModuleFiles held = open_whole_install(program, version_of("1").c_str());
    EXPECT_EQ(held_version(held), "1");
    std::vector<std::string> bin = others;
    bin.insert(bin.end(), {"korvane", "korvane.old"});
    std::sort(bin.begin(), bin.end());
    EXPECT_EQ(names("bin"), bin);
    EXPECT_EQ(names("lib/korvane"), module_names());
    EXPECT_EQ(installed_version(), "1");
    EXPECT_EQ(text("outside"), "outside");
    fs::remove_all(dir.file("bin/korvane.old-ABCDEF"));
    for (const std::string& n : others) fs::remove_all(dir.file("bin/" + n));
  }
  // lib/korvane a link to a folder elsewhere: nothing there is touched.
  fs::create_directories(dir.file("elsewhere"));
  put("elsewhere/libkorvane_decoder.so.new-ABCDEF", "elsewhere");
  fs::remove_all(dir.file("lib/korvane"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("lib/korvane"));
  open_whole_install(program, version_of("1").c_str());
  EXPECT_EQ(text("elsewhere/libkorvane_decoder.so.new-ABCDEF"), "elsewhere");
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

// A module refused at the start is refused with that reason when it is
// asked for, not looked for at its place (where another version stands).
TEST(HeldModule, ARefusedModuleSaysWhy) {
  ModuleFiles modules;
  modules.refused["libkorvane_refused_test.so"] = std::string(kUpdatedWhileStarting);
  hold_program_modules(std::move(modules));
  const ModuleSymbol entry = module_symbol("libkorvane_refused_test.so", kModuleVersionEntry);
  EXPECT_EQ(entry.address, nullptr);
  EXPECT_EQ(entry.error, kUpdatedWhileStarting);
}

}  // namespace
}  // namespace korvane
