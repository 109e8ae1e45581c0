/*
 * Checks run_hidden_command, which runs a program from an argument list and returns its standard
 * output and an optional error, and RunningChild, through which another thread can stop that
 * program.
 */
#include "platform/hidden_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korvane {
namespace {

TEST(RunHiddenCommand, OutputErrorsAndExitCodes) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::optional<std::string> error;
    std::string out;
  };
  // Standard error matters only on a nonzero exit, and then it comes back trimmed of spaces; with
  // nothing on standard error, the error is the program name and 'failed'.
  const std::vector<Case> cases = {
      {"printf", {"a b\\n%s", "; rm -rf x"}, std::nullopt, "a b\n; rm -rf x"},  // arguments are never a shell's
      {"sh", {"-c", "printf ' warn\\n' >&2; printf out"}, std::nullopt, "out"},
      {"sh", {"-c", "printf '  bad news \\n' >&2; exit 3"}, "bad news", ""},
      {"false", {}, "false failed", ""},
      {"korvane-no-such-program", {}, "Could not run korvane-no-such-program: No such file or directory", ""},
  };
  for (const Case& c : cases) {
    CommandOutput r = run_hidden_command(c.program, c.args);
    EXPECT_EQ(r.error, c.error) << c.program;
    EXPECT_EQ(r.out, c.out) << c.program;
  }
}

// Each stream exceeds a pipe's buffer, so both must be read while the child runs.
TEST(RunHiddenCommand, LargeOutputOnBothStreamsIsDrainedWhole) {
  CommandOutput r = run_hidden_command("sh", {"-c", "head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero"});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.out.size(), 300000u);
}

TEST(RunningChild, EndStopsTheRunningProgramAndAnyLaterOne) {
  RunningChild child;
  auto started = std::chrono::steady_clock::now();
  std::thread t([&] {
    CommandOutput r = run_hidden_command("sleep", {"30"}, &child);
    EXPECT_EQ(r.error, "sleep failed");
  });
  // end() also makes any later run with this child fail; the 10 s bound shows that no sleep ran
  // its 30 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  child.end();
  t.join();
  EXPECT_TRUE(run_hidden_command("sleep", {"30"}, &child).error);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace korvane
