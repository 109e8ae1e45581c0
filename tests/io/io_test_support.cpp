/*
 * Test helpers for the file tests. TempDir makes a unique folder with mkdtemp and removes it when
 * destroyed, and the byte helpers read or write a whole file. run_tool spawns a program from PATH
 * and collects its standard output through a pipe. ffmpeg wraps run_tool in a quiet command that
 * overwrites its outputs and fails the test on a nonzero status. make_fixtures builds many outputs
 * in one such ffmpeg call by putting all inputs first, so each fixture's position doubles as its
 * input index.
 */
#include "io/io_test_support.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace korvane::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable buffer ending in that
  // pattern; tmpl.data() provides it.
  std::string tmpl = (parent / "korvane-io-XXXXXX").string();
  char* made = ::mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner permissions are added back before removal so remove_all can enter folders a test made
  // read-only; errors go into ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  // directory_iterator gives no fixed order; sorting makes comparisons with expected lists stable.
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened leaves the stream failed, so the range is empty and a missing
  // file reads as no bytes.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ToolRun run_tool(const std::vector<std::string>& argv) {
  ToolRun run;
  int pipe_fds[2];
  // If the pipe cannot be made, the default run (status -1, no output) is returned without
  // spawning.
  if (::pipe(pipe_fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and both original descriptors are then closed
  // in the child; standard error is left as it is.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  // posix_spawnp searches PATH for args[0] and returns an error number rather than setting errno.
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  // The parent closed its write end just above, so read reaches end of file once the child's
  // stdout closes; with the write end still open the loop would never end.
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    // EINTR retries the read instead of ending the capture early.
    while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) run.out.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  // Without a child there is nothing to reap, so status stays -1.
  if (rc != 0) return run;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports -1, the same as one that never started.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void ffmpeg(const std::vector<std::string>& args) {
  // -nostdin keeps ffmpeg off the terminal, -loglevel error limits what it prints, and -y
  // overwrites existing outputs.
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun run = run_tool(argv);
  // ASSERT_EQ here only returns from this helper; the calling test keeps running.
  ASSERT_EQ(run.status, 0) << "ffmpeg failed";
}

void make_fixtures(const std::string& dir, const std::vector<Fixture>& fixtures) {
  std::vector<std::string> args;
  // All inputs come first so input index i is fixture i; e.g. the second fixture with stream "a"
  // maps as "1:a".
  for (const Fixture& f : fixtures) args.insert(args.end(), f.input.begin(), f.input.end());
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const Fixture& f = fixtures[i];
    args.insert(args.end(), {"-map", std::to_string(i) + ":" + f.stream});
    args.insert(args.end(), f.output.begin(), f.output.end());
    args.push_back(dir + "/" + f.name);
  }
  ffmpeg(args);
}

}  // namespace korvane::test
