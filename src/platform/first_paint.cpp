/*
 * Signals the first painted frame through one shared OneTimeEvent, which other threads wait on
 * with a limit. It also judges the machine busy from /proc. The count is the system-wide number of
 * running threads, less this process's own, taken from the stat file of each of its tasks.
 */
#include "platform/first_paint.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#include "platform/one_time_event.h"

namespace korvane {

namespace {

OneTimeEvent& painted() {
  // A function-local static, built on first use by whichever thread calls first.
  static OneTimeEvent e;
  return e;
}

// This process's threads that are running or ready to run now.
unsigned own_running_threads() {
  unsigned n = 0;
  std::error_code ec;
  // The error_code form ends the loop, and does not throw, when the directory cannot be read; the
  // count is then zero.
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold spaces and parentheses.
    const size_t close = stat.rfind(')');
    // The state letter follows ") ", so the last ')' is used; in "12 (a) b) R 1" close + 2 finds
    // 'R'.
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') ++n;
  }
  return n;
}

}  // namespace

void note_first_paint() {
  // Every frame after the first returns here, without the lock.
  static std::atomic<bool> noted{false};
  // exchange lets only the first caller signal the event.
  if (!noted.exchange(true, std::memory_order_relaxed)) painted().happen();
}

void wait_for_first_paint(std::chrono::milliseconds limit) { painted().wait(limit); }

bool machine_busy(std::string_view proc_stat, unsigned own_running, unsigned cores) {
  constexpr std::string_view kKey = "\nprocs_running ";
  const size_t at = proc_stat.find(kKey);
  if (at == std::string_view::npos) return false;
  unsigned running = 0;
  const char* from = proc_stat.data() + at + kKey.size();
  if (std::from_chars(from, proc_stat.data() + proc_stat.size(), running).ec != std::errc()) return false;
  // The two counts come from different moments, so own may exceed the system's count; others is
  // then zero.
  const unsigned others = running > own_running ? running - own_running : 0;
  // For 8 cores two other running threads make the machine busy; for 1 to 7 cores, or a count of
  // 0, one is enough.
  return others >= std::max(1u, cores / 4);
}

void wait_for_first_paint_if_busy(std::chrono::milliseconds limit) {
  std::ifstream in("/proc/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (machine_busy(stat, own_running_threads(), std::thread::hardware_concurrency())) wait_for_first_paint(limit);
}

}  // namespace korvane
