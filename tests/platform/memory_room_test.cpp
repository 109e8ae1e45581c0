/*
 * Checks memory_room and idle_cores against a fake root folder built for each case, so they read
 * made-up /proc and /sys files instead of the machine's. FixtureRoot writes a map of relative
 * paths and texts under a fresh temp folder and removes it when it goes out of scope. The table of
 * cases covers cgroup v2, v1, hybrid and partly mounted layouts, nested levels, unreadable files
 * and swap. Each case expects the least of the system's available memory and every level's limit
 * less its usage. One test runs memory_room on the real machine's own files.
 */
#include "platform/memory_room.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// cgroup2 mounted at /sys/fs/cgroup; in a mountinfo line the fourth field is the root within the
// hierarchy, the fifth the mount point, and the filesystem type follows the lone dash.
constexpr const char* kV2Mount = "42 32 0:39 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n";
// A v1 hierarchy carrying the memory controller, named in the options after the type.
constexpr const char* kV1Mount = "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// v1 controllers beside a v2 tree at /sys/fs/cgroup/unified; the hybrid case expects 600 MiB from
// the v1 memory hierarchy and ignores the unified tree's 20000 MiB.
constexpr const char* kHybridMounts =
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// Only MemAvailable sets the system's room; MemTotal and Buffers are there to be passed over.
constexpr const char* kMeminfo = "MemTotal:       24681472 kB\nMemAvailable:    2000000 kB\nBuffers: 1 kB\n";
// MemAvailable in bytes: 2,000,000 kB times 1024 is 2,048,000,000.
constexpr uint64_t kAvailable = uint64_t{2'000'000} * 1024;

// A root folder laid out as the system lays out what the reader reads:
// each entry a file and its text, or a folder where a file should be
// (text "<dir>"), which no read gets anything from.
struct FixtureRoot {
  // The temp folder that every case path is relative to, passed as the root to the functions under
  // test.
  fs::path dir;
  explicit FixtureRoot(const std::map<std::string, std::string>& files) {
    // mkdtemp fills the Xs in place, so the template must be a writable array, not a string
    // literal.
    char tmpl[] = "/tmp/korvane-memory-room-XXXXXX";
    dir = mkdtemp(tmpl);
    for (const auto& [name, text] : files) {
      const fs::path at = dir / name;
      // Parents are made first, so nested paths such as sys/fs/cgroup/a/b/memory.max need no
      // entries of their own.
      fs::create_directories(at.parent_path());
      if (text == "<dir>") {
        fs::create_directories(at);
        continue;
      }
      // The stream is a temporary, so it is closed and flushed before the next entry is made.
      std::ofstream(at) << text;
    }
  }
  // Each case's files go with its fixture, so no case sees another's.
  ~FixtureRoot() { fs::remove_all(dir); }
};

TEST(MemoryRoom, IsTheLeastOfWhatTheSystemAndEveryCgroupLevelLeave) {
  const uint64_t mib = uint64_t{1} << 20;
  const std::string mib_s = std::to_string(mib);
  const struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    // nullopt when nothing could be read; otherwise a value, which may be 0.
    std::optional<uint64_t> room;
  } cases[] = {
      {"nothing readable", {}, std::nullopt},
      {"the system alone", {{"proc/meminfo", kMeminfo}}, kAvailable},
      {"v2 at the root, no limit",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/memory.current", "123456\n"}},
       kAvailable},
      {"v2 max and high say max",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/app.slice/korvane.scope\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/app.slice/korvane.scope/memory.max", "max\n"},
        {"sys/fs/cgroup/app.slice/korvane.scope/memory.high", "max\n"},
        {"sys/fs/cgroup/app.slice/korvane.scope/memory.current", "1000\n"}},
       kAvailable},
      {"v2 memory.max less what is held, page cache but not shared memory taken back",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/korvane\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/korvane/memory.max", std::to_string(1000 * mib) + "\n"},
        {"sys/fs/cgroup/korvane/memory.high", "max\n"},
        {"sys/fs/cgroup/korvane/memory.current", std::to_string(600 * mib) + "\n"},
        {"sys/fs/cgroup/korvane/memory.stat",
         "anon 1\nfile " + std::to_string(150 * mib) + "\nkernel 3\nshmem " + std::to_string(50 * mib) + "\n"}},
       500 * mib},
      {"v2 memory.high below memory.max",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/korvane\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/korvane/memory.max", std::to_string(1000 * mib)},
        {"sys/fs/cgroup/korvane/memory.high", std::to_string(700 * mib)},
        {"sys/fs/cgroup/korvane/memory.current", std::to_string(600 * mib)}},
       100 * mib},
      {"v2 nested: a parent's limit holds for the levels below it",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app.slice/korvane.scope\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/user.slice/app.slice/korvane.scope/memory.max", "max"},
        {"sys/fs/cgroup/user.slice/app.slice/korvane.scope/memory.current", std::to_string(300 * mib)},
        {"sys/fs/cgroup/user.slice/app.slice/memory.max", std::to_string(2000 * mib)},
        {"sys/fs/cgroup/user.slice/app.slice/memory.current", std::to_string(1900 * mib)},
        {"sys/fs/cgroup/user.slice/memory.max", std::to_string(4000 * mib)},
        {"sys/fs/cgroup/user.slice/memory.current", std::to_string(1950 * mib)}},
       100 * mib},
      {"v2 usage past the limit leaves nothing",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/korvane\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/korvane/memory.max", std::to_string(100 * mib)},
        {"sys/fs/cgroup/korvane/memory.current", std::to_string(120 * mib)}},
       0},
      {"v2 files unreadable or not numbers set no limit",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/a/b\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/a/b/memory.max", "<dir>"},
        {"sys/fs/cgroup/a/b/memory.current", std::to_string(10 * mib)},
        {"sys/fs/cgroup/a/memory.max", "lots\n"},
        {"sys/fs/cgroup/a/memory.current", std::to_string(10 * mib)},
        {"sys/fs/cgroup/memory.max", std::to_string(100 * mib)},
        {"sys/fs/cgroup/memory.current", "<dir>"}},
       kAvailable},
      {"v1 memory.limit_in_bytes less usage, its unlimited value no limit, nested",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/korvane\n3:cpuset:/\n0::/\n"},
        {"proc/self/mountinfo", kHybridMounts},
        {"sys/fs/cgroup/memory/process_api/korvane/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/process_api/korvane/memory.usage_in_bytes", std::to_string(900 * mib)},
        {"sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", std::to_string(1500 * mib)},
        {"sys/fs/cgroup/memory/process_api/memory.usage_in_bytes", std::to_string(1200 * mib)},
        {"sys/fs/cgroup/memory/process_api/memory.stat",
         "cache 1\nrss 2\nshmem 0\ntotal_cache " + std::to_string(400 * mib) + "\ntotal_rss 5\ntotal_shmem " +
             std::to_string(100 * mib) + "\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(20000 * mib)},
        // The unified tree has no memory controller here.
        {"sys/fs/cgroup/unified/memory.current", std::to_string(20000 * mib)}},
       600 * mib},
      {"v1 under a mount of part of the tree",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "4:cpu,memory:/docker/abc\n"},
        {"proc/self/mountinfo",
         "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro,relatime - cgroup cgroup rw,cpu,memory\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", std::to_string(700 * mib)},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(200 * mib)}},
       500 * mib},
      {"the system below the cgroup's room",
       {{"proc/meminfo", "MemAvailable:      10240 kB\n"},
        {"proc/self/cgroup", "0::/korvane\n"},
        {"proc/self/mountinfo", kV1Mount + std::string(kV2Mount)},
        {"sys/fs/cgroup/korvane/memory.max", std::to_string(1000 * mib)},
        {"sys/fs/cgroup/korvane/memory.current", std::to_string(600 * mib)}},
       10 * mib},
      {"no mount table: where systems mount them",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/korvane\n"},
        {"sys/fs/cgroup/korvane/memory.max", std::to_string(1000 * mib)},
        {"sys/fs/cgroup/korvane/memory.current", std::to_string(800 * mib)}},
       200 * mib},
  };
  // Worked cases: memory.max 1000 MiB less current 600, plus file 150 less shmem 50, gives 500
  // MiB. memory.high 700 under max 1000, less 600, gives 100. Nested levels give min(scope
  // unlimited, 2000−1900, 4000−1950) = 100. In v1, 1500−1200 plus total_cache 400 less total_shmem
  // 100 gives 600; the per-group cache and shmem lines are not used.
  for (const Case& c : cases) {
    // Names the failing case in any message from the check below.
    SCOPED_TRACE(c.what);
    // Declared inside the loop, so each case's folder is removed before the next is made.
    const FixtureRoot root(c.files);
    // Usage past a limit gives 0 rather than wrapping (100 − 120 MiB). A level whose limit or
    // usage is a folder or not a number sets no limit, so the root's 100 MiB beside an unreadable
    // memory.current is passed over. A mount whose root is /docker/abc serves that cgroup path at
    // the mount point itself (700 − 200 = 500). Without mountinfo, /sys/fs/cgroup is used (1000 −
    // 800 = 200). 10 MiB of MemAvailable beats 400 MiB of cgroup room.
    EXPECT_EQ(memory_room(root.dir), c.room);
  }
  // Free swap counts where asked for, never past a cgroup's limit.
  const FixtureRoot swap(Files{{"proc/meminfo", std::string(kMeminfo) + "SwapTotal: 4000000 kB\nSwapFree: 1000000 kB\n"},
                               {"proc/self/cgroup", "0::/korvane\n"},
                               {"proc/self/mountinfo", kV2Mount},
                               {"sys/fs/cgroup/korvane/memory.max", std::to_string(5000 * mib)},
                               {"sys/fs/cgroup/korvane/memory.current", std::to_string(1000 * mib)}});
  // Without the flag, swap is left out even though SwapFree is present.
  EXPECT_EQ(memory_room(swap.dir), kAvailable);
  // With it, free swap adds to MemAvailable: 2,000,000 + 1,000,000 kB = 3,000,000 kB, below the
  // cgroup's 5000 − 1000 = 4000 MiB, so the system sets the room.
  EXPECT_EQ(memory_room(swap.dir, true), uint64_t{3'000'000} * 1024);
  const FixtureRoot tight(Files{{"proc/meminfo", std::string(kMeminfo) + "SwapFree: 1000000 kB\n"},
                                {"proc/self/cgroup", "0::/korvane\n"},
                                {"proc/self/mountinfo", kV2Mount},
                                {"sys/fs/cgroup/korvane/memory.max", std::to_string(2500 * mib)},
                                {"sys/fs/cgroup/korvane/memory.current", std::to_string(1000 * mib)}});
  // Here the cgroup's 2500 − 1000 = 1500 MiB (1,572,864,000 bytes) is below the 3,072,000,000
  // bytes of memory plus swap, so the limit wins.
  EXPECT_EQ(memory_room(tight.dir, true), 1500 * mib);
}

TEST(MemoryRoom, ReadsThisSystemWithoutFailing) {
  // Whatever the machine is, its own files give some room.
  const auto room = memory_room();
  ASSERT_TRUE(room);
  EXPECT_GT(*room, 0u);
}

TEST(IdleCores, CountsCoresNoOtherTaskIsRunnableOn) {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of one that the
  // expectations below count from.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const struct {
    const char* loadavg;
    unsigned idle;
  } cases[] = {
      {"0.10 0.20 0.30 1/300 4242\n", cores},
      {"9.00 9.00 9.00 500/900 4242\n", 1},
      {"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loadavg);
    const FixtureRoot root(Files{{"proc/loadavg", c.loadavg}});
    // The fourth loadavg field is runnable/total tasks: 1 runnable leaves every core idle, 500
    // runnable leaves the floor of one, and an empty file also gives one.
    EXPECT_EQ(idle_cores(root.dir), c.idle);
  }
  const FixtureRoot two(Files{{"proc/loadavg", "1.0 1.0 1.0 3/300 4242\n"}});
  // One runnable task is not subtracted, so 3 runnable take two cores: cores − 2, never below one.
  EXPECT_EQ(idle_cores(two.dir), cores > 2 ? cores - 2 : 1u);
}

}  // namespace
}  // namespace korvane
