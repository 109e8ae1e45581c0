#include "platform/memory_room.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvane {

namespace fs = std::filesystem;

namespace {

// A file of the kernel's, whole (none when it cannot be read). Read with
// plain reads: these files have no size to ask for.
std::optional<std::string> read_small(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > (size_t{1} << 20)) break;  // no file asked for is this long
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

// Calls f on each line of `text` until it returns true.
template <class F>
void each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    if (f(text.substr(0, nl))) return;
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::optional<uint64_t> number(std::string_view s) {
  s = trimmed(s);
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// A cgroup file holding one number; "max", a value that stands for no limit
// (cgroup v1 writes the largest page count it knows) or anything unreadable
// gives none.
std::optional<uint64_t> limit_file(const fs::path& path) {
  const auto text = read_small(path);
  if (!text) return std::nullopt;
  const auto v = number(*text);
  if (!v || *v >= (uint64_t{1} << 60)) return std::nullopt;
  return v;
}

// The value of `key` in a file of "key value" lines (memory.stat), or of
// "key: value kB" lines (meminfo, times `unit`).
std::optional<uint64_t> keyed(std::string_view text, std::string_view key, uint64_t unit = 1) {
  std::optional<uint64_t> found;
  each_line(text, [&](std::string_view l) {
    if (l.size() <= key.size() || l.substr(0, key.size()) != key) return false;
    l.remove_prefix(key.size());
    if (l.front() == ':') l.remove_prefix(1);
    if (l.empty() || (l.front() != ' ' && l.front() != '\t')) return false;
    l = trimmed(l);
    if (const size_t sp = l.find(' '); sp != std::string_view::npos) l = l.substr(0, sp);
    if (const auto v = number(l)) found = *v * unit;
    return true;
  });
  return found;
}

// Page cache the kernel can take back before it runs out: the cache less
// shared memory, which cannot go without swap. `total` stands before the
// keys where cgroup v1 counts the whole subtree.
uint64_t reclaimable(const fs::path& stat, std::string_view cache_key, std::string_view shmem_key) {
  const auto text = read_small(stat);
  if (!text) return 0;
  const auto cache = keyed(*text, cache_key);
  if (!cache) return 0;
  const uint64_t shmem = keyed(*text, shmem_key).value_or(0);
  return *cache > shmem ? *cache - shmem : 0;
}

struct Mount {
  std::string root;   // of the hierarchy, as mounted
  fs::path point;     // where it is mounted
  bool v2 = false;
};

// mountinfo writes a space in a path as \040.
std::string unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      int v = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        if (s[i + k] < '0' || s[i + k] > '7') octal = false;
        v = v * 8 + (s[i + k] - '0');
      }
      if (octal) {
        out.push_back(static_cast<char>(v));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// The memory cgroup hierarchies mounted: the unified one and the v1 one with
// the memory controller.
std::vector<Mount> memory_mounts(const fs::path& root) {
  std::vector<Mount> out;
  const auto text = read_small(root / "proc/self/mountinfo");
  if (!text) {
    // No mount table: where systems mount them.
    out.push_back({"/", "/sys/fs/cgroup", true});
    out.push_back({"/", "/sys/fs/cgroup/memory", false});
    return out;
  }
  each_line(*text, [&](std::string_view l) {
    std::vector<std::string_view> f;
    while (!l.empty()) {
      const size_t sp = l.find(' ');
      f.push_back(l.substr(0, sp));
      if (sp == std::string_view::npos) break;
      l.remove_prefix(sp + 1);
    }
    const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 4) return false;
    const std::string_view type = dash[1];
    const std::string options = "," + std::string(dash[3]) + ",";
    if (type == "cgroup2")
      out.push_back({unescaped(f[3]), unescaped(f[4]), true});
    else if (type == "cgroup" && options.find(",memory,") != std::string::npos)
      out.push_back({unescaped(f[3]), unescaped(f[4]), false});
    return false;
  });
  return out;
}

// The process's path in the hierarchy: v2's "0::" line, or v1's line that
// names the memory controller.
std::optional<std::string> cgroup_path(std::string_view cgroups, bool v2) {
  std::optional<std::string> found;
  each_line(cgroups, [&](std::string_view line) {
    const size_t a = line.find(':');
    const size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    const std::string controllers = "," + std::string(line.substr(a + 1, b - a - 1)) + ",";
    const bool match = v2 ? line.substr(0, b + 1) == "0::" : controllers.find(",memory,") != std::string::npos;
    if (match) found = std::string(line.substr(b + 1));
    return match;
  });
  return found;
}

// What one level of a hierarchy leaves, or none.
std::optional<uint64_t> level_room(const fs::path& dir, bool v2) {
  std::optional<uint64_t> limit, used;
  uint64_t cache = 0;
  if (v2) {
    limit = limit_file(dir / "memory.max");
    if (const auto high = limit_file(dir / "memory.high")) limit = std::min(limit.value_or(*high), *high);
    if (!limit) return std::nullopt;
    used = limit_file(dir / "memory.current");
    cache = reclaimable(dir / "memory.stat", "file", "shmem");
  } else {
    limit = limit_file(dir / "memory.limit_in_bytes");
    if (!limit) return std::nullopt;
    used = limit_file(dir / "memory.usage_in_bytes");
    cache = reclaimable(dir / "memory.stat", "total_cache", "total_shmem");
    if (cache == 0) cache = reclaimable(dir / "memory.stat", "cache", "shmem");
  }
  if (!used) return std::nullopt;  // nothing to set the limit against
  const uint64_t held = *used > cache ? *used - cache : 0;
  return *limit > held ? *limit - held : 0;
}

}  // namespace

std::vector<MemoryCgroup> memory_cgroups(const fs::path& root) {
  std::vector<MemoryCgroup> out;
  const auto cgroups = read_small(root / "proc/self/cgroup");
  if (!cgroups) return out;
  for (const Mount& m : memory_mounts(root)) {
    auto path = cgroup_path(*cgroups, m.v2);
    if (!path) continue;
    // The process's folder in the mounted tree is its path below the
    // mount's own root (a namespaced mount shows the path from there
    // already).
    if (m.root != "/" && path->compare(0, m.root.size(), m.root) == 0) path = path->substr(m.root.size());
    fs::path rel = fs::path(*path).relative_path().lexically_normal();
    if (rel == ".") rel.clear();
    out.push_back({root / m.point.relative_path(), rel, m.v2});
  }
  return out;
}

std::optional<uint64_t> memory_room(const fs::path& root, bool with_swap) {
  std::optional<uint64_t> room;
  auto least = [&](std::optional<uint64_t> v) {
    if (v) room = std::min(room.value_or(*v), *v);
  };
  if (const auto meminfo = read_small(root / "proc/meminfo")) {
    std::optional<uint64_t> available = keyed(*meminfo, "MemAvailable", 1024);
    if (available && with_swap) *available += keyed(*meminfo, "SwapFree", 1024).value_or(0);
    least(available);
  }
  for (const MemoryCgroup& g : memory_cgroups(root)) {
    // Every level from the process's own up to the mount point, the highest
    // this tree shows: a parent's limit holds for all below it.
    for (fs::path rel = g.path;; rel = rel.parent_path()) {
      least(level_room(g.top / rel, g.v2));
      if (rel.empty() || rel == rel.parent_path()) break;
    }
  }
  return room;
}

unsigned idle_cores(const fs::path& root) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto text = read_small(root / "proc/loadavg");
  if (!text) return 1;
  // "0.50 0.40 0.30 running/total last-pid": running counts the reader.
  std::string_view fields = *text;
  for (int skip = 0; skip < 3; ++skip) {
    const size_t sp = fields.find(' ');
    fields = sp == std::string_view::npos ? std::string_view() : fields.substr(sp + 1);
  }
  const auto running = number(fields.substr(0, fields.find('/')));
  if (!running) return 1;
  const uint64_t others = *running > 0 ? *running - 1 : 0;
  return others >= cores ? 1u : static_cast<unsigned>(cores - others);
}

}  // namespace korvane
