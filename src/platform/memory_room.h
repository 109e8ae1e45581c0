#pragma once
// The memory the window may still use: the least of what the system says it
// can give without swapping (MemAvailable) and what every memory cgroup the
// process runs in leaves it, at each level up its cgroup path: cgroup v2
// memory.max and memory.high less memory.current, cgroup v1
// memory.limit_in_bytes less memory.usage_in_bytes, page cache (not shared
// memory) counted as reclaimable in both. A limit the kernel enforces by
// killing the process shows in no other figure, so everything that sizes
// memory by what the machine has asks here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace korvane {

// Bytes the process may still make, read from the files under `root` ("/"
// on a running system; tests hand in a folder laid out the same way). A file
// that is missing, unreadable or says "max" sets no limit; none when nothing
// says anything. `with_swap`: the system's free swap counts too (memory a
// user asked for may be slow there, but does not get the window killed;
// a cgroup's limit stays as it is).
std::optional<uint64_t> memory_room(const std::filesystem::path& root = "/", bool with_swap = false);

// A memory cgroup the process runs in: its folder is top / path.
struct MemoryCgroup {
  std::filesystem::path top;   // where its hierarchy is mounted (under the root)
  std::filesystem::path path;  // the process's path below it ("" at the top)
  bool v2 = false;             // the unified hierarchy, else v1's memory controller
};
// The process's memory cgroups as mounted under `root`: the unified
// hierarchy's and the v1 memory controller's, where they are.
std::vector<MemoryCgroup> memory_cgroups(const std::filesystem::path& root = "/");

// Cores with nothing runnable on them right now, from the system's count of
// runnable tasks (the caller's own thread not counted); at least 1.
unsigned idle_cores(const std::filesystem::path& root = "/");

}  // namespace korvane
