/*
 * Spawns a program with posix_spawnp, its standard input from /dev/null and its output and error
 * on two close-on-exec pipes. It reads both pipes with poll until the child closes them, then
 * waits and turns the exit status and captured bytes into a CommandOutput. RunningChild shares the
 * child's pid with other threads under a mutex, so end() can send SIGTERM until finish() clears
 * the pid. The runner clears it between waiting and reaping. start_detached spawns by path without
 * pipes or waiting.
 */
#include "platform/hidden_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace korvane {

namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  // Closes whichever ends are still open, so an early return leaves no descriptor behind.
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  // Close-on-exec keeps these descriptors out of the child; only the copies placed on 1 and 2
  // reach it.
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string could_not_run(const std::string& program, int err) {
  return "Could not run " + program + ": " + std::strerror(err);
}

constexpr std::size_t kMaxErrorBytes = 64 * 1024;

// Retries after EINTR and after short writes; a write of zero or a failure gives false.
bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

enum class Drained { Whole, Failed, OverLimit, WriteFailed };

// Reads both pipes until the child has closed them, or until its output
// passes the limit or cannot be written: the child is then ended at once.
Drained drain(pid_t pid, int out_fd, int err_fd, const CommandLimits& limits, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  uint64_t out_total = 0;
  char buf[65536];
  while (open_count > 0) {
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Drained::Failed;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        const auto got = static_cast<std::size_t>(n);
        if (i == 1) {
          // Keeps only what fits under 64 KiB. With 65000 bytes held and 4096 read, 536 are kept.
          // The rest is still read, so the child never stalls on a full error pipe.
          err.append(buf, std::min(got, kMaxErrorBytes - std::min(kMaxErrorBytes, err.size())));
          continue;
        }
        // Every byte read counts toward the limit, whether it is kept or written out. The first
        // byte past max_out kills the child.
        out_total += got;
        if (out_total > limits.max_out) {
          ::kill(pid, SIGKILL);
          return Drained::OverLimit;
        }
        if (limits.out_fd < 0) {
          out.append(buf, got);
        } else if (!write_all(limits.out_fd, buf, got)) {
          ::kill(pid, SIGKILL);
          return Drained::WriteFailed;
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return Drained::Whole;
}

}  // namespace

void RunningChild::end() {
  std::lock_guard g(lock_);
  ended_ = true;
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

// The pid is stored even when refused, so a later end() signals it again until finish().
bool RunningChild::begin(pid_t pid) {
  std::lock_guard g(lock_);
  pid_ = pid;
  if (ended_) ::kill(pid, SIGTERM);
  return !ended_;
}

void RunningChild::finish() {
  std::lock_guard g(lock_);
  pid_ = 0;
}

CommandOutput run_hidden_command(const std::string& program, const std::vector<std::string>& args,
                                 RunningChild* child, const CommandLimits& limits) {
  Pipe out, err;
  if (!out.open() || !err.open()) return {could_not_run(program, errno), {}};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {could_not_run(program, rc), {}};
  if (child) child->begin(pid);
  // The parent's write ends must close, or poll would never see end of file on the pipes.
  out.close_end(1);
  err.close_end(1);
  std::string out_bytes, err_bytes;
  const Drained drained = drain(pid, out.fd[0], err.fd[0], limits, out_bytes, err_bytes);
  // Saved before the closes and waits that follow can change errno.
  int drain_errno = errno;
  // The pipes close before the wait, so that a child ended for its size
  // cannot block on a full pipe.
  out.close_end(0);
  err.close_end(0);
  // Wait for the end without reaping, so the pid stays ours until the
  // running-child record has let go of it.
  siginfo_t info{};
  int w;
  do {
    w = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (w < 0 && errno == EINTR);
  int wait_errno = errno;
  // Cleared while the child is still unreaped, so a concurrent end() cannot hit a reused pid.
  if (child) child->finish();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Failures are checked in this order: wait, size limit, writing the output, then polling.
  if (w < 0) return {could_not_run(program, wait_errno), {}};
  if (drained == Drained::OverLimit) return {program + "'s output passed " + std::to_string(limits.max_out) + " bytes", {}, true};
  if (drained == Drained::WriteFailed) return {"Could not keep " + program + "'s output: " + std::strerror(drain_errno), {}};
  if (drained == Drained::Failed) return {could_not_run(program, drain_errno), {}};
  // Only a normal exit with code 0 succeeds; a signal or a nonzero code falls through to the error
  // text.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {std::nullopt, std::move(out_bytes)};
  std::string text = trim(err_bytes);
  if (text.empty()) text = program + " failed";
  return {std::move(text), {}};
}

std::optional<std::string> start_detached(const std::string& program) {
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn takes the path as given, without a PATH search, and nothing here waits for the
  // child.
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return std::string(std::strerror(rc));
  return std::nullopt;
}

}  // namespace korvane
