#include "update/install_switch.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int e) { return std::strerror(e); }

// The inode of the file at `path`, or 0 when there is none.
uint64_t inode_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_ino);
}

std::string number_text(uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, end);
}

// What the journal holds: the program's staged copy (and its inode, which
// the program's place holds once it was switched) and each module's.
struct Journal {
  std::string program;
  std::string staged_program;
  uint64_t program_inode = 0;
  struct Module {
    SwitchFile file;
    uint64_t inode = 0;
  };
  std::vector<Module> modules;
};

// Fields end with a NUL: any path can be written.
std::string journal_text(const Journal& j) {
  std::string out;
  auto field = [&](const std::string& s) {
    out += s;
    out.push_back('\0');
  };
  field("P");
  field(j.program);
  field(j.staged_program);
  field(number_text(j.program_inode));
  for (const Journal::Module& m : j.modules) {
    field("M");
    field(m.file.place.string());
    field(m.file.staged);
    field(m.file.kept);
    field(number_text(m.inode));
  }
  return out;
}

std::optional<Journal> read_journal(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > (1u << 20)) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  std::vector<std::string> fields;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    if (end == std::string::npos) return std::nullopt;  // never written whole
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  auto number = [](const std::string& s) {
    uint64_t n = 0;
    std::from_chars(s.data(), s.data() + s.size(), n);
    return n;
  };
  Journal j;
  size_t i = 0;
  if (fields.size() < 4 || fields[0] != "P") return std::nullopt;
  j.program = fields[1];
  j.staged_program = fields[2];
  j.program_inode = number(fields[3]);
  for (i = 4; i + 5 <= fields.size() && fields[i] == "M"; i += 5)
    j.modules.push_back({{fields[i + 1], fields[i + 2], fields[i + 3]}, number(fields[i + 4])});
  if (i != fields.size()) return std::nullopt;
  return j;
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Written whole under a name of its own, then renamed into place.
std::optional<std::string> write_journal(const fs::path& path, const Journal& j) {
  std::string fresh = path.string() + ".new-XXXXXX";
  const int fd = ::mkstemp(fresh.data());
  if (fd < 0) return errno_text(errno);
  const std::string text = journal_text(j);
  std::optional<std::string> error;
  for (size_t done = 0; done < text.size() && !error;) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) error = errno_text(errno);
    else done += static_cast<size_t>(w);
  }
  if (!error && ::fsync(fd) != 0) error = errno_text(errno);
  if (::close(fd) != 0 && !error) error = errno_text(errno);
  if (!error && ::rename(fresh.c_str(), path.c_str()) != 0) error = errno_text(errno);
  if (error) {
    ::unlink(fresh.c_str());
    return error;
  }
  sync_folder(path.parent_path());
  return std::nullopt;
}

// Before the program's switch: the old modules go back to their places and
// every new file goes. The journal stays until all of that is done, so that
// a step that fails here is tried again at the next start.
bool undo_switch(const fs::path& journal_path, const Journal& j) {
  bool whole = true;
  for (const Journal::Module& m : j.modules) {
    const std::string place = m.file.place.string();
    if (!m.file.kept.empty() && inode_of(m.file.kept) != 0) {
      if (::rename(m.file.kept.c_str(), place.c_str()) != 0) whole = false;
      // A module not switched yet: both names are one file, which rename
      // leaves as it is; the kept name goes.
      if (inode_of(m.file.kept) == inode_of(place)) ::unlink(m.file.kept.c_str());
    } else if (m.file.kept.empty() && m.inode != 0 && inode_of(place) == m.inode) {
      ::unlink(place.c_str());  // a module the old install did not have
    }
    ::unlink(m.file.staged.c_str());
  }
  ::unlink(j.staged_program.c_str());
  if (whole) ::unlink(journal_path.c_str());
  return whole;
}

// After the program's switch: the new install is whole; the old modules'
// copies go, the journal first.
void finish_switch(const fs::path& journal_path, const Journal& j) {
  ::unlink(journal_path.c_str());
  for (const Journal::Module& m : j.modules) {
    if (!m.file.kept.empty()) ::unlink(m.file.kept.c_str());
    ::unlink(m.file.staged.c_str());
  }
}

}  // namespace

fs::path switch_journal_path(const fs::path& program) {
  fs::path p = program;
  return p.replace_extension("switch");
}

std::optional<std::string> link_to_unique_name(const fs::path& file) {
  static const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = file.string() + ".old-";
    unsigned char random[6];
    if (::getentropy(random, sizeof random) != 0) return std::nullopt;
    for (unsigned char r : random) name += letters[r % 62];
    if (::link(file.c_str(), name.c_str()) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// The folder whose lock is the install lock: the program's.
int open_lock_folder(const fs::path& program) {
  const fs::path folder = program.parent_path().empty() ? fs::path(".") : program.parent_path();
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

InstallLock::InstallLock(const fs::path& program, bool wait) {
  fd_ = open_lock_folder(program);
  if (fd_ < 0) return;
  int r;
  do r = ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB));
  while (r != 0 && errno == EINTR);
  held_ = r == 0;
}

InstallLock::InstallLock(const fs::path& program, std::chrono::milliseconds up_to,
                         const std::function<void()>& on_busy) {
  fd_ = open_lock_folder(program);
  if (fd_ < 0) return;
  // Asked again and again rather than waited for: flock has no time limit,
  // and an install that hangs must not keep a window from starting.
  const auto until = std::chrono::steady_clock::now() + up_to;
  bool told = false;
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (!told && on_busy) on_busy();
    told = true;
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

InstallLock::~InstallLock() {
  if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

std::optional<std::string> switch_install(const fs::path& program, const std::string& staged_program,
                                          std::vector<SwitchFile> modules, const SwitchFaults& faults) {
  auto fault = [&](std::string_view step) { return faults ? faults(step) : SwitchFault::None; };
  Journal j;
  j.program = program.string();
  j.staged_program = staged_program;
  j.program_inode = inode_of(staged_program);
  auto drop_new = [&] {
    for (const Journal::Module& m : j.modules) {
      if (!m.file.kept.empty()) ::unlink(m.file.kept.c_str());
      ::unlink(m.file.staged.c_str());
    }
    ::unlink(staged_program.c_str());
  };
  // The old modules are kept first: until the switch they are the ones in
  // use, and an undo puts them back.
  for (SwitchFile& f : modules) j.modules.push_back({f, inode_of(f.staged)});
  for (Journal::Module& m : j.modules) {
    SwitchFile& f = m.file;
    if (inode_of(f.place.string()) == 0) continue;
    const SwitchFault step = fault("keep " + f.place.filename().string());
    if (step == SwitchFault::Kill) return "killed";
    std::optional<std::string> name = step == SwitchFault::Fail ? std::nullopt : link_to_unique_name(f.place);
    if (!name) {
      const int e = step == SwitchFault::Fail ? EIO : errno;
      drop_new();
      return f.place.string() + ": " + errno_text(e);
    }
    f.kept = *name;
  }
  const fs::path journal = switch_journal_path(program);
  const SwitchFault journal_step = fault("journal");
  if (journal_step == SwitchFault::Kill) return "killed";
  auto written = journal_step == SwitchFault::Fail ? std::optional<std::string>(errno_text(EIO)) : write_journal(journal, j);
  if (written) {
    drop_new();
    return journal.string() + ": " + *written;
  }
  for (const Journal::Module& m : j.modules) {
    const SwitchFault step = fault("switch " + m.file.place.filename().string());
    if (step == SwitchFault::Kill) return "killed";
    if (step == SwitchFault::Fail || ::rename(m.file.staged.c_str(), m.file.place.c_str()) != 0) {
      const int e = step == SwitchFault::Fail ? EIO : errno;
      undo_switch(journal, j);
      return m.file.place.string() + ": " + errno_text(e);
    }
  }
  const SwitchFault step = fault("switch " + program.filename().string());
  if (step == SwitchFault::Kill) return "killed";
  if (step == SwitchFault::Fail || ::rename(staged_program.c_str(), program.c_str()) != 0) {
    const int e = step == SwitchFault::Fail ? EIO : errno;
    undo_switch(journal, j);
    return errno_text(e);
  }
  if (fault("finish") == SwitchFault::Kill) return "killed";
  finish_switch(journal, j);
  return std::nullopt;
}

void settle_interrupted_install(const fs::path& program) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(switch_journal_path(program), ec))) return;
  InstallLock lock(program, false);
  if (lock.held()) settle_interrupted_install(program, lock);
}

void settle_interrupted_install(const fs::path& program, const InstallLock& held) {
  const fs::path journal = switch_journal_path(program);
  std::error_code ec;
  if (!held.held() || !fs::exists(fs::symlink_status(journal, ec))) return;
  const std::optional<Journal> j = read_journal(journal);
  if (!j) {
    // Never written whole: the rename that puts it in place is its last step.
    ::unlink(journal.c_str());
    return;
  }
  if (j->program_inode != 0 && inode_of(program.string()) == j->program_inode)
    finish_switch(journal, *j);
  else
    undo_switch(journal, *j);
}

}  // namespace korvane
