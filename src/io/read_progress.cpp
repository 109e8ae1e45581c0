/*
 * Finds this process's own descriptors on a given file by scanning /proc/self/fdinfo, and turns
 * the furthest offset among them into a part of the file's size. file_identity stats the path once
 * and gives the mount id, inode and size. read_fraction later matches these against the text of
 * each descriptor's fdinfo, which field parses.
 */
#include "io/read_progress.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>


namespace korvane {

namespace {

// The number after `key` at a line's start in `text`.
std::optional<uint64_t> field(std::string_view text, std::string_view key) {
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the end of the text, since find returns npos there.
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with(key)) {
      line.remove_prefix(key.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      uint64_t value = 0;
      if (std::from_chars(line.data(), line.data() + line.size(), value).ec == std::errc()) return value;
      return std::nullopt;
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_SIZE | STATX_MNT_ID, &st) != 0) return std::nullopt;
  // A mount id that the kernel did not report could not be matched against fdinfo's mnt_id, so no
  // identity is given.
  if (!S_ISREG(st.stx_mode) || !(st.stx_mask & STATX_MNT_ID)) return std::nullopt;
  return FileIdentity{st.stx_mnt_id, st.stx_ino, st.stx_size};
}

std::optional<double> read_fraction(const FileIdentity& file) {
  if (file.size == 0) return std::nullopt;
  DIR* dir = ::opendir("/proc/self/fdinfo");
  if (!dir) return std::nullopt;
  const int dir_fd = ::dirfd(dir);
  std::optional<uint64_t> furthest;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) continue;
    const std::string_view text(buffer, static_cast<size_t>(n));
    // A missing field gives none, which never equals a number, so such a descriptor is skipped.
    if (field(text, "ino:") != file.inode || field(text, "mnt_id:") != file.mount) continue;
    if (const auto pos = field(text, "pos:"); pos && *pos > 0) furthest = std::max(furthest.value_or(0), *pos);
  }
  ::closedir(dir);
  if (!furthest) return std::nullopt;
  // For example, a furthest pos of 300 in a 1200-byte file gives 0.25; an offset past a size that
  // has grown since the identity was taken is capped at 1.
  return std::min(1.0, static_cast<double>(*furthest) / static_cast<double>(file.size));
}

}  // namespace korvane
