/*
 * Replaces files whole: open creates a fresh temporary beside the target and write appends to it.
 * commit, commit_new or keep then flushes and closes it before a rename, a no-replace rename or
 * handing it to the caller. discard, run by the destructor and by move assignment, removes a
 * temporary still held. Temporary names join a prefix, the process id and a counter shared by all
 * threads, and is_dead_temp parses that form back to find what stopped processes left.
 * target_problem is asked just before commit's rename, so only a regular or absent target is
 * replaced.
 */
#include "io/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <vector>
#include <cstring>
#include <utility>

#include "io/file_faults.h"
#include "io/regular_file.h"

namespace korvane {

namespace {

// "a.wav" gives ".", "/a.wav" gives "/", and "/x/a.wav" gives "/x".
std::string parent_dir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One counter for the whole process: fetch_add gives each open attempt its own number, so the
// process id plus this number names one temporary per attempt.
std::atomic<unsigned> temp_counter{0};

// A fresh name for a temporary of `target`, in the target's folder.
std::string fresh_temp_path(const std::string& target, std::string_view prefix) {
  const std::string name = temp_file_name(prefix, temp_counter.fetch_add(1));
  const auto slash = target.find_last_of('/');
  // With "dir/a.wav" the temporary becomes "dir/" plus the name, and a bare file name leaves it in
  // the current folder, like its target.
  return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

// Flushes and closes the descriptor; the first failure's errno, or 0.
int sync_and_close(int& fd) {
  // The descriptor is closed even when the flush failed, and a close error counts only when the
  // flush went through, so the caller sees the first failure.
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

std::string temp_file_name(std::string_view prefix, unsigned n) {
  return std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

unsigned next_temp_number() { return temp_counter.load(); }

std::string marked_temp_prefix(std::string_view base, const std::string& target) {
  std::error_code ec;
  // absolute and lexically_normal make "a/../b.wav" and "b.wav" from one working folder hash
  // alike, but links are not resolved; when absolute fails, the path is hashed as given.
  const std::string whole = std::filesystem::absolute(target, ec).lexically_normal().string();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : ec ? target : whole) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // 48 bits as 12 hex digits: short, and the same length for every file.
  std::string mark(base);
  // Shifts 60, 56, … 16 take the top 48 bits, highest digit first.
  for (int shift = 60; shift >= 16; shift -= 4) mark += "0123456789abcdef"[(hash >> shift) & 15];
  return mark + "-";
}

bool is_dead_temp(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  // "{prefix}{pid}-{n}" whole: a process still running may be writing it.
  const std::string_view rest = name.substr(prefix.size());
  pid_t pid = 0;
  // from_chars accepts a leading minus, so "-5-1" parses to a negative pid that the pid <= 0 test
  // turns away; digits with no '-' after them fail too.
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data() + rest.size() || *end != '-' || pid <= 0) return false;
  const std::string_view n = rest.substr(static_cast<size_t>(end - rest.data()) + 1);
  if (n.empty() || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Signal 0 only probes. ESRCH means no such process, while EPERM means one exists under another
  // user, so its files stay. This process's own temporaries never count as dead.
  return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void remove_dead_temps(std::string_view base, const std::string& target) {
  const std::string prefix = marked_temp_prefix(base, target);
  UniqueFd dir(::open(parent_dir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return;
  // fdopendir takes over the descriptor it gets and closedir closes it, so a duplicate goes there
  // and dir stays open for fstatat and unlinkat.
  const int listing = ::dup(dir.get());
  if (listing < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(listing), ::closedir);
  if (!d) {
    ::close(listing);
    return;
  }
  // Names are gathered first and removed after the listing, so no unlink changes the folder while
  // readdir walks it.
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(d.get()))
    if (is_dead_temp(e->d_name, prefix)) leftovers.emplace_back(e->d_name);
  for (const std::string& name : leftovers) {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW stats a link itself, which is not S_ISREG, so a link under a temporary's
    // name stays, as does a name that vanished meanwhile.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        !injected_file_fault(FileCall::Remove))
      ::unlinkat(dir.get(), name.c_str(), 0);
  }
}

std::optional<std::string> target_problem(const std::string& target) {
  // O_PATH: nothing is opened for reading, so a FIFO or device never waits.
  UniqueFd fd(::open(target.c_str(), O_PATH | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;  // absent, or a link to nothing: the rename replaces the link
    if (errno == ELOOP) return std::string(kNotRegularFile);
    return system_error_text(errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return system_error_text(errno);
  if (S_ISREG(st.st_mode)) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return system_error_text(EISDIR);
  return std::string(kNotRegularFile);
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)), temp_(std::move(other.temp_)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // The temporary this object held goes first, so taking over another leaves no file behind.
    discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
  }
  return *this;
}

AtomicFile::~AtomicFile() { discard(); }

std::optional<std::string> AtomicFile::open(const std::string& target, std::string_view prefix) {
  discard();
  target_ = target;
  // Made new, never through a link and never waiting: whatever has the name
  // already is someone else's, and the next name is tried.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = fresh_temp_path(target, prefix);
    fd_ = injected_file_fault(FileCall::Create) ? -1 : ::open(temp_.c_str(), flags, 0666);
    // Only a taken name moves on to the next counter number; any other error ends the tries, as
    // does the hundredth taken name.
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    int err = errno;
    temp_.clear();
    return system_error_text(err);
  }
  // A replaced file keeps its permissions.
  struct stat st;
  // stat follows a link, so a linked target lends its file's mode; the mask keeps permission and
  // special bits, and a failing fchmod leaves the umask-reduced 0666.
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  return std::nullopt;
}

std::optional<std::string> AtomicFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return system_error_text(EBADF);
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked: p and size advance by what it took, and a signal
    // before any byte retries the call.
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
  std::optional<std::string> refused;
  // Asked after the flush, right before the rename, so a target that became a folder or FIFO
  // during the write is still refused.
  if (err == 0) refused = target_problem(target_);
  if (refused) {
    if (!injected_file_fault(FileCall::Remove)) ::unlink(temp_.c_str());
    temp_.clear();
    return refused;
  }
  if (err == 0 && (injected_file_fault(FileCall::Rename) || ::rename(temp_.c_str(), target_.c_str()) != 0)) err = errno;
  if (err != 0) {
    if (!injected_file_fault(FileCall::Remove)) ::unlink(temp_.c_str());
    temp_.clear();
    return system_error_text(err);
  }
  // Emptied so the destructor's discard does not unlink what is now the target.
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
  // After a successful link both names lead to the file, so the temporary name goes in that case
  // too.
  if (!renamed) ::unlink(temp_.c_str());
  temp_.clear();
  if (err != 0) {
    existed = err == EEXIST;
    return system_error_text(err);
  }
  sync_directory(parent_dir(target_));
  return std::nullopt;
}

Result<std::string> AtomicFile::keep() {
  if (fd_ < 0) return Error{system_error_text(EBADF)};
  if (int err = sync_and_close(fd_)) {
    discard();
    return Error{system_error_text(err)};
  }
  // An empty temp_ hands the file to the caller: the destructor's discard has nothing left to
  // remove.
  return std::exchange(temp_, {});
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty() && !injected_file_fault(FileCall::Remove)) ::unlink(temp_.c_str());
  temp_.clear();
}

std::optional<std::string> write_file_atomically(const std::string& target, std::string_view bytes,
                                                 std::string_view prefix) {
  AtomicFile file;
  if (auto err = file.open(target, prefix)) return err;
  if (auto err = file.write(bytes)) return err;
  return file.commit();
}

}  // namespace korvane
