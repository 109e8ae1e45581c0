#pragma once
// A PulseAudio server of the test's own: a daemon on a private socket with
// a null sink, reached through PULSE_SERVER, that can be stopped (or
// killed) and started again on the same socket; and window frames run as
// the program runs them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/app_update.h"
#include "integration/server_skip.h"
#include "platform/fake_shell.h"

extern char** environ;

namespace korvane {

namespace pulse_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The output of a command with fixed arguments (no shell), or none when it
// could not run or failed.
inline std::optional<std::string> command_output(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return out;
}

// A PulseAudio daemon with a null sink (and the modules given besides), on
// a socket in a fresh folder.
class PulseServer {
 public:
  explicit PulseServer(std::vector<std::string> modules = {}) : modules_(std::move(modules)) {
    char tmpl[] = "/tmp/korvane-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    socket_ = "unix:" + (dir_ / "native").string();
    start();
  }
  ~PulseServer() {
    stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // The daemon again on the same socket, after stop().
  void start() {
    if (dir_.empty() || pid_ > 0) return;
    std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
        "-F", "/dev/null",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string(),
        "--load=module-null-sink sink_name=korvane_test_null"};
    for (const auto& m : modules_) args.push_back("--load=" + m);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Its own runtime and home folders, so it touches nothing of the user's.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("PULSE_", 0) != 0)
        env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + dir_.string());
    env.push_back("HOME=" + dir_.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "pulse.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawnp(&pid_, "pulseaudio", &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  // Stopped, or killed without a chance to say goodbye to its clients.
  void stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& address() const { return socket_; }
  std::optional<std::string> pactl(std::vector<std::string> args) const {
    args.insert(args.begin(), {"pactl", "--server=" + socket_});
    return command_output(args);
  }
  bool wait_ready() const {
    for (int i = 0; pid_ > 0 && i < 100; ++i) {
      if (pactl({"info"})) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The index of every sink input (playing stream) the server has.
  std::vector<std::string> sink_inputs() const {
    std::vector<std::string> out;
    auto text = pactl({"list", "short", "sink-inputs"});
    if (!text) return out;
    size_t at = 0;
    while (at < text->size()) {
      size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(at, end - at);
      if (!line.empty()) out.push_back(line.substr(0, line.find('\t')));
      at = end + 1;
    }
    return out;
  }

 private:
  std::vector<std::string> modules_;
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// Window frames as the program runs them until `done` holds, for `limit`
// at most; whether it holds.
template <class Done>
bool window_frames_until(AppState& app, FakeShell& shell, Done done, std::chrono::milliseconds limit = 8s) {
  for (auto until = std::chrono::steady_clock::now() + limit; !done() && std::chrono::steady_clock::now() < until;) {
    app_update(app, shell);
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

}  // namespace pulse_test

}  // namespace korvane
