#pragma once
// A PulseAudio server of the test's own, PulseAudio's or PipeWire's: on a
// private socket with a null sink, reached through PULSE_SERVER, that can be
// stopped (or killed) and started again on the same socket, or held still;
// and window frames run as the program runs them.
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
#include "integration/spawn_logged.h"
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

// The servers a system-host test runs against: PulseAudio itself, and
// PipeWire's PulseAudio server (pipewire, wireplumber and pipewire-pulse on
// a session bus of their own).
enum class PulseKind : uint8_t { PulseAudio, PipeWire };
inline const char* pulse_kind_name(PulseKind kind) { return kind == PulseKind::PulseAudio ? "pulseaudio" : "pipewire"; }

inline void end_process(pid_t& pid, int signal = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, SIGCONT);
  kill(pid, signal);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// A PulseAudio server with a null sink (and the modules given besides), on
// a socket in a fresh folder: a PulseAudio daemon, or PipeWire's server with
// its own runtime folder and session bus.
class PulseServer {
 public:
  explicit PulseServer(std::vector<std::string> modules = {}, PulseKind kind = PulseKind::PulseAudio)
      : modules_(std::move(modules)), kind_(kind) {
    char tmpl[] = "/tmp/korvane-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    socket_ = "unix:" + (kind_ == PulseKind::PulseAudio ? dir_ / "native" : dir_ / "pulse" / "native").string();
    // Its own runtime, home and state folders, so it touches nothing of the
    // user's.
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("XDG_", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("PULSE_", 0) != 0 &&
          v.rfind("DBUS_", 0) != 0 && v.rfind("PIPEWIRE_", 0) != 0)
        env_.push_back(v);
    }
    for (const char* var : {"XDG_RUNTIME_DIR=", "HOME="}) env_.push_back(var + dir_.string());
    env_.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env_.push_back("XDG_STATE_HOME=" + (dir_ / "state").string());
    env_.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    if (kind_ == PulseKind::PipeWire) {
      env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "bus").string());
      bus_ = spawn_logged({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                           "--address=unix:path=" + (dir_ / "bus").string()},
                          env_, (dir_ / "dbus.log").string());
      for (int i = 0; bus_ > 0 && i < 100 && !fs::exists(dir_ / "bus"); ++i) std::this_thread::sleep_for(20ms);
      core_ = spawn_logged({"pipewire"}, env_, (dir_ / "pipewire.log").string());
      for (int i = 0; core_ > 0 && i < 100 && !fs::exists(dir_ / "pipewire-0"); ++i)
        std::this_thread::sleep_for(20ms);
      session_ = spawn_logged({"wireplumber"}, env_, (dir_ / "wireplumber.log").string());
    }
    start();
  }
  ~PulseServer() {
    stop();
    end_process(session_);
    end_process(core_);
    end_process(bus_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  PulseKind kind() const { return kind_; }
  const fs::path& folder() const { return dir_; }

  // The server again on the same socket, after stop().
  void start() {
    if (dir_.empty() || pid_ > 0) return;
    if (kind_ == PulseKind::PipeWire) {
      pid_ = spawn_logged({"pipewire-pulse"}, env_, (dir_ / "pipewire-pulse.log").string());
      modules_loaded_ = false;
      return;
    }
    std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
        "-F", "/dev/null",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string(),
        "--load=module-null-sink sink_name=korvane_test_null"};
    for (const auto& m : modules_) args.push_back("--load=" + m);
    pid_ = spawn_logged(args, env_, (dir_ / "pulse.log").string());
  }
  // Stopped, or killed without a chance to say goodbye to its clients.
  void stop(int signal = SIGTERM) { end_process(pid_, signal); }
  // The server's process held still (SIGSTOP), and let go on.
  void pause() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void resume() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  const std::string& address() const { return socket_; }
  std::optional<std::string> pactl(std::vector<std::string> args) const {
    args.insert(args.begin(), {"pactl", "--server=" + socket_});
    return command_output(args);
  }
  // Answers, with its modules loaded (PipeWire's are loaded once it does).
  bool wait_ready() {
    for (int i = 0; pid_ > 0 && i < 400; ++i) {
      if (pactl({"info"})) return load_modules();
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Once the source is there and the server keeps a default (PipeWire's
  // makes a loaded module's source a moment after the load returns, and
  // takes a default once its session manager runs), it becomes the default.
  bool set_default_source(const std::string& name) const {
    for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
      const auto sources = pactl({"list", "short", "sources"});
      if (sources && sources->find("\t" + name + "\t") != std::string::npos &&
          pactl({"set-default-source", name}).has_value())
        return true;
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
  bool load_modules() {
    if (kind_ == PulseKind::PulseAudio || modules_loaded_) return true;
    std::vector<std::string> all{"module-null-sink sink_name=korvane_test_null"};
    all.insert(all.end(), modules_.begin(), modules_.end());
    for (const std::string& m : all) {
      const size_t space = m.find(' ');
      std::vector<std::string> args{"load-module", m.substr(0, space)};
      if (space != std::string::npos) args.push_back(m.substr(space + 1));
      if (!pactl(args)) return false;
    }
    modules_loaded_ = true;
    return true;
  }

  std::vector<std::string> modules_;
  PulseKind kind_;
  fs::path dir_;
  std::string socket_;
  std::vector<std::string> env_;
  pid_t pid_ = -1;
  pid_t bus_ = -1, core_ = -1, session_ = -1;
  bool modules_loaded_ = false;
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
