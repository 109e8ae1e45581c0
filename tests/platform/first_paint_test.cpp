// Whether the machine is busy enough that a file named on the command line
// waits for the window's first frame, read from /proc/stat's text; and the
// wait itself, which ends when the frame is painted or at its limit.
#include "platform/first_paint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace korvane {
namespace {

TEST(FirstPaint, TheMachineIsBusyWhenOtherProcessesRunOnAQuarterOfItsCores) {
  const std::string head = "cpu  1 2 3\nintr 5\nctxt 9\n";
  const struct {
    const char* what;
    std::string stat;
    unsigned own, cores;
    bool busy;
  } cases[] = {
      {"idle", head + "procs_running 1\nprocs_blocked 0\n", 1, 8, false},
      {"only this window's threads", head + "procs_running 5\nprocs_blocked 0\n", 5, 8, false},
      {"one other", head + "procs_running 3\nprocs_blocked 0\n", 2, 8, false},
      {"two others on eight cores", head + "procs_running 4\nprocs_blocked 0\n", 2, 8, true},
      {"three busy loops", head + "procs_running 5\nprocs_blocked 0\n", 2, 8, true},
      {"one other on two cores", head + "procs_running 2\n", 1, 2, true},
      {"own count ahead of the system's", head + "procs_running 1\n", 3, 8, false},
      {"no count", head, 0, 8, false},
      {"not a number", head + "procs_running x\n", 0, 8, false},
      {"a longer key only", head + "procs_running_total 9\n", 0, 8, false},
  };
  for (const auto& c : cases) EXPECT_EQ(machine_busy(c.stat, c.own, c.cores), c.busy) << c.what;
}

TEST(FirstPaint, AWaitEndsAtItsLimitBeforeThePaintAndAtOnceAfterIt) {
  // Before the first paint: returns once its (short) limit has passed.
  const auto t0 = std::chrono::steady_clock::now();
  wait_for_first_paint(std::chrono::milliseconds(20));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
  // A paint from another thread ends a wait that would last far longer.
  std::thread painter([] { note_first_paint(); });
  wait_for_first_paint(std::chrono::hours(1));
  painter.join();
  note_first_paint();  // a second paint changes nothing
  wait_for_first_paint(std::chrono::hours(1));
}

}  // namespace
}  // namespace korvane
