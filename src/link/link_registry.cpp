/*
 * Keeps the presence files in the registry folder. It works out the folder's place, creates it and
 * checks that it belongs to this user, turns a window's values into the four-line presence text
 * and back, and replaces a file whole by writing a temporary file and renaming it over the old
 * one. Discovery lists the pid-named files, reads each as an own regular file, parses it and
 * probes its port; a file whose port does not answer is deleted. list_linked_windows does the same
 * in the default folder after checking its owner, without creating it.
 */
#include "link/link_registry.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "link/number_text.h"

namespace korvane {

namespace {

// Bounds both the size fstat reports and the bytes actually read, so a file that grows after the
// fstat is still refused.
constexpr size_t kMaxPresenceBytes = 64 * 1024;  // a real file is a few dozen bytes

std::string shortest(float v) {
  if (std::isnan(v)) return "NaN";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Reads a small regular file of this user, refusing links and other owners.
std::optional<std::string> read_own_file(const std::filesystem::path& file) {
  // O_NONBLOCK keeps a FIFO under a pid name from blocking the open; the S_ISREG check then
  // refuses it.
  int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      static_cast<size_t>(st.st_size) <= kMaxPresenceBytes) {
    std::string text;
    char buf[4096];
    while (true) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      // Only the end of the file yields a value; a read error or running past the limit leaves out
      // empty.
      if (n == 0) {
        out = std::move(text);
        break;
      }
      text.append(buf, static_cast<size_t>(n));
      if (text.size() > kMaxPresenceBytes) break;
    }
  }
  close(fd);
  return out;
}

}  // namespace

std::filesystem::path registry_folder_from(const char* xdg_runtime_dir, const std::filesystem::path& temp_dir,
                                           uid_t uid) {
  // Only an absolute value counts; an empty or relative one falls back to the temporary folder.
  if (xdg_runtime_dir && xdg_runtime_dir[0] == '/') return std::filesystem::path(xdg_runtime_dir) / "korvane-link";
  return temp_dir / ("korvane-link-" + std::to_string(uid));
}

std::filesystem::path registry_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path temp = tmp && tmp[0] == '/' ? tmp : "/tmp";
  return registry_folder_from(std::getenv("XDG_RUNTIME_DIR"), temp, geteuid());
}

bool prepare_registry_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  // The result is ignored: an existing folder gives EEXIST, and lstat decides on whatever is
  // there. lstat does not follow a link, so a link to a folder fails S_ISDIR.
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

std::string presence_text(uint16_t port, std::string_view name, float bpm, std::optional<LinkPosition> position) {
  std::string one_line(name);
  // Keeps the four-line layout: "a\nb" becomes "a b". For port 40123, name "Kick", tempo 120 and
  // no position the text is "40123\nKick\n120\nNaN NaN".
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  float nan = std::nanf("");
  return std::to_string(port) + "\n" + one_line + "\n" + shortest(bpm) + "\n" +
         shortest(position ? position->x : nan) + " " + shortest(position ? position->y : nan);
}

std::optional<PresenceRecord> parse_presence(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  // lines always gets at least one entry, so lines[0] below exists; empty text gives one empty
  // line, whose port then fails to parse.
  while (true) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    auto line = text.substr(at, nl - at);
    // A "\r" is cut only from lines that end in "\n", not from the last one.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = nl + 1;
  }
  auto port = parse_unsigned_text<uint16_t>(lines[0]);
  if (!port) return std::nullopt;
  PresenceRecord rec;
  rec.port = *port;
  if (lines.size() > 1) rec.name = std::string(lines[1]);
  if (lines.size() > 2)
    if (auto bpm = parse_float_text<float>(lines[2]); bpm && *bpm > 0.0f) rec.bpm = bpm;
  if (lines.size() > 3) {
    auto line = lines[3];
    size_t sp = line.find(' ');
    // Without a space, or with numbers that do not parse or are not finite, as with "NaN NaN",
    // there is no position.
    if (sp != std::string_view::npos) {
      auto x = parse_float_text<float>(line.substr(0, sp));
      auto y = parse_float_text<float>(line.substr(sp + 1));
      if (x && y && std::isfinite(*x) && std::isfinite(*y)) rec.position = LinkPosition{*x, *y};
    }
  }
  return rec;
}

std::optional<uint32_t> parse_pid_name(std::string_view name) { return parse_unsigned_text<uint32_t>(name); }

std::filesystem::path presence_path(const std::filesystem::path& folder, uint32_t pid) {
  return folder / std::to_string(pid);
}

bool write_presence_text(const std::filesystem::path& file, std::string_view text) {
  // The dot keeps the temporary name from ever reading as a process id.
  std::string tmp_name = ".";
  tmp_name += file.filename().string();
  tmp_name += ".tmp";
  auto tmp = file.parent_path() / tmp_name;
  // Removes a temporary file left by an earlier failed write; O_EXCL below would refuse it
  // otherwise, and O_NOFOLLOW refuses a link at that name.
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, so the loop cannot spin.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  // Within one folder the rename replaces the file in one step, so readers see the old text or the
  // new one whole.
  if (ok && rename(tmp.c_str(), file.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool probe_loopback_port(uint16_t port, std::chrono::milliseconds timeout) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = false;
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    // A signal that interrupts the wait says nothing about the peer: wait on
    // for the rest of the time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The time left is clamped at 0, so a passed deadline polls once without waiting instead of
      // waiting forever.
      ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    if (ready == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      // POLLOUT also comes when the connect fails; SO_ERROR gives the outcome, e.g. ECONNREFUSED
      // when nothing listens, which makes the probe false.
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  close(fd);
  return ok;
}

std::vector<LinkPeer> list_linked_windows_in(const std::filesystem::path& folder, uint32_t own_pid,
                                             const PortProbe& probe) {
  std::vector<LinkPeer> peers;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return peers;
  // Names are gathered first and the files read after closedir, so the deletions happen after the
  // folder scan.
  std::vector<std::pair<uint32_t, std::string>> entries;
  while (dirent* ent = readdir(dir)) {
    // ".", "..", and the dot-prefixed temporary names fail this parse.
    auto pid = parse_pid_name(ent->d_name);
    if (!pid || *pid == own_pid) continue;
    entries.emplace_back(*pid, ent->d_name);
  }
  closedir(dir);
  for (const auto& [pid, name] : entries) {
    auto file = folder / name;
    auto text = read_own_file(file);
    if (!text) continue;
    auto rec = parse_presence(*text);
    if (!rec) continue;  // never deleted: only a failed probe deletes
    if (!probe(rec->port)) {
      unlink(file.c_str());
      continue;
    }
    peers.push_back({std::move(rec->name), rec->bpm, rec->position, pid, rec->port});
  }
  // "5" and "+5" both parse to 5; the stable sort keeps such entries in the order the folder
  // listed them.
  std::stable_sort(peers.begin(), peers.end(), [](const LinkPeer& a, const LinkPeer& b) { return a.pid < b.pid; });
  return peers;
}

std::vector<LinkPeer> list_linked_windows(uint32_t own_pid) {
  auto folder = registry_folder();
  struct stat st {};
  // A folder that is not this user's own is no registry.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  return list_linked_windows_in(folder, own_pid, [](uint16_t port) {
    return probe_loopback_port(port, std::chrono::milliseconds(150));
  });
}

}  // namespace korvane
