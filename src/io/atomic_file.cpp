#include "io/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "io/file_faults.h"

namespace korvane {

namespace {

std::string parent_dir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name beside the target that no other writer of this process uses.
std::string fresh_temp_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Flushes and closes the descriptor; the first failure's errno, or 0.
int sync_and_close(int& fd) {
  int err = 0;
  if (injected_file_fault(FileCall::Sync) || ::fsync(fd) != 0) err = errno;
  const int closed = ::close(std::exchange(fd, -1));
  if (err == 0 && (injected_file_fault(FileCall::Close) || closed != 0)) err = errno;
  return err;
}

}  // namespace

void sync_directory(const std::string& dir) {
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

std::string system_error_text(int err) { return std::strerror(err); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)), temp_(std::move(other.temp_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

std::optional<std::string> AtomicFile::open(const std::string& target, const std::string& temp_path) {
  discard();
  target_ = target;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (temp_path.empty()) {
    // O_EXCL: never write into a file someone else created under that name.
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_ = fresh_temp_name(target);
      fd_ = injected_file_fault(FileCall::Create) ? -1 : ::open(temp_.c_str(), flags | O_EXCL, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
  } else {
    temp_ = temp_path;
    fd_ = injected_file_fault(FileCall::Create) ? -1 : ::open(temp_.c_str(), flags | O_TRUNC, 0666);
  }
  if (fd_ < 0) {
    int err = errno;
    temp_.clear();
    return system_error_text(err);
  }
  // A replaced file keeps its permissions.
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  return std::nullopt;
}

std::optional<std::string> AtomicFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return system_error_text(EBADF);
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = injected_file_fault(FileCall::Write) ? -1 : ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error_text(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> AtomicFile::commit() {
  if (fd_ < 0) return system_error_text(EBADF);
  int err = sync_and_close(fd_);
  if (err == 0 && (injected_file_fault(FileCall::Rename) || ::rename(temp_.c_str(), target_.c_str()) != 0)) err = errno;
  if (err != 0) {
    if (!injected_file_fault(FileCall::Remove)) ::unlink(temp_.c_str());
    temp_.clear();
    return system_error_text(err);
  }
  temp_.clear();
  sync_directory(parent_dir(target_));
  return std::nullopt;
}

std::optional<std::string> AtomicFile::commit_new(bool& existed) {
  existed = false;
  if (fd_ < 0) return system_error_text(EBADF);
  int err = sync_and_close(fd_);
  bool renamed = false;
  if (err == 0) {
    renamed = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
    if (!renamed) err = errno;
    // File systems without the no-replace rename: a hard link fails the same
    // way on an existing name, and the temporary name goes afterwards.
    if (err == EINVAL || err == ENOSYS) err = ::link(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno;
  }
  if (!renamed) ::unlink(temp_.c_str());
  temp_.clear();
  if (err != 0) {
    existed = err == EEXIST;
    return system_error_text(err);
  }
  sync_directory(parent_dir(target_));
  return std::nullopt;
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty() && !injected_file_fault(FileCall::Remove)) ::unlink(temp_.c_str());
  temp_.clear();
}

std::optional<std::string> write_file_atomically(const std::string& target, std::string_view bytes) {
  AtomicFile file;
  if (auto err = file.open(target)) return err;
  if (auto err = file.write(bytes)) return err;
  return file.commit();
}

}  // namespace korvane
