#include "io/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/atomic_file.h"

namespace korvane {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<int> open_regular_file_at(int dir, const char* name, bool follow_link) {
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
  // O_NOCTTY: a terminal never becomes ours.
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (!follow_link) flags |= O_NOFOLLOW;
  UniqueFd fd(::openat(dir, name, flags));
  if (fd.get() < 0) {
    const int err = errno;
    if (!follow_link && err == ELOOP) return Error{std::string(kNotRegularFile)};
    // A socket cannot be opened at all: say what it is, not the system's
    // "No such device or address".
    struct stat st;
    if (err == ENXIO && ::fstatat(dir, name, &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
      return Error{std::string(kNotRegularFile)};
    return Error{system_error_text(err)};
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Error{system_error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{std::string(kNotRegularFile)};
  // Reads of a regular file never wait anyway; the readers expect the
  // usual blocking reads.
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return Error{system_error_text(errno)};
  return fd.release();
}

Result<int> open_regular_file(const std::string& path) {
  return open_regular_file_at(AT_FDCWD, path.c_str(), true);
}

}  // namespace korvane
