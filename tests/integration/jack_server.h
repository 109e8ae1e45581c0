#pragma once
// A JACK server of the test's own: the dummy backend under a name of its
// own, so that tests never meet a user's server or each other's.
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "integration/server_skip.h"
#include "platform/jack_client.h"

extern char** environ;

namespace korvane {

// A client of the named server that never starts one; empty when it cannot
// join. It opens and closes as the program's own clients do, so that a
// server killed under it is safe for both.
inline JackClientLease join_jack_server(const std::string& server, const char* client_name) {
  auto lease = open_jack_client(server, client_name);
  return lease ? std::move(lease.value()) : JackClientLease();
}

// Wires our output to our input and to nothing else, so that the loopback
// is the one path the latencies describe. A loopback already there (our
// clients built again keep their connections) is fine.
inline bool wire_loopback(const std::string& server) {
  JackClientLease lease = join_jack_server(server, "korvane-test-wire");
  if (!lease) return false;
  jack_client_t* c = lease.handle();
  bool ok = true;
  for (int ch = 1; ch <= 2; ++ch) {
    const std::string in = "korvane-in:in_" + std::to_string(ch);
    const std::string capture = "system:capture_" + std::to_string(ch);
    const std::string out = "korvane-out:out_" + std::to_string(ch);
    const std::string playback = "system:playback_" + std::to_string(ch);
    jack_disconnect(c, capture.c_str(), in.c_str());
    jack_disconnect(c, out.c_str(), playback.c_str());
    const int rc = jack_connect(c, out.c_str(), in.c_str());
    ok = ok && (rc == 0 || rc == EEXIST);
  }
  return ok;
}

// Counts the xruns a server reports. A cycle it could not finish in time
// drops or delays a client's buffer, so a take with one shows the machine's
// load, not how well ours is lined up.
class XrunWatch {
 public:
  explicit XrunWatch(const std::string& server) : client_(join_jack_server(server, "korvane-test-xruns")) {
    if (!client_) return;
    jack_set_xrun_callback(client_.handle(), &XrunWatch::xrun, this);
    jack_activate(client_.handle());
  }
  XrunWatch(const XrunWatch&) = delete;
  XrunWatch& operator=(const XrunWatch&) = delete;
  bool watching() const { return static_cast<bool>(client_); }
  uint32_t count() const { return count_.load(); }

 private:
  static int xrun(void* arg) {
    static_cast<XrunWatch*>(arg)->count_.fetch_add(1);
    return 0;
  }
  std::atomic<uint32_t> count_{0};
  JackClientLease client_;  // last: closed first, before what its callback counts into
};

// Asks whether the server answers, from a process of its own (JACK's
// jack_wait), so that a probe stuck in JACK's shared state (a registry lock
// or metadata database left by a killed server) can be given up on: 1 it
// answered, 0 it is not there, -1 no word within `timeout`. `scratch` takes
// the probe's output.
inline int probe_jack_server(const std::string& server, std::chrono::milliseconds timeout, const std::string& scratch) {
  std::vector<std::string> args = {"jack_wait", "-s", server, "-c"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, "jack_wait", &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return 0;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      char word[16] = {};
      if (FILE* f = std::fopen(scratch.c_str(), "rb")) {
        (void)!std::fread(word, 1, sizeof word - 1, f);
        std::fclose(f);
      }
      return std::string(word).rfind("running", 0) == 0 ? 1 : 0;  // "running" or "not running"
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A client stuck before it joined holds nothing the server needs.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class JackServer {
 public:
  static constexpr uint32_t kRate = 48000;
  static constexpr uint32_t kPeriod = 1024;
  // How long a server may take to answer a client; a healthy one answers in
  // about a second, a few under heavy load.
  static constexpr std::chrono::seconds kAnswerTime{7};

  // `driver_args` go to the dummy backend after the rate and period ("-C",
  // "8" for eight capture ports). Its output goes to a log of its own, which
  // failure() quotes.
  explicit JackServer(std::string name, uint32_t period_frames = kPeriod, std::vector<std::string> driver_args = {})
      : name_(std::move(name)), log_(log_path(name_)) {
    const std::string rate = std::to_string(kRate), period = std::to_string(period_frames);
    std::vector<std::string> args = {"jackd", "--no-realtime", "--silent", "-n", name_, "-d", "dummy",
                                     "-r", rate, "-p", period};
    args.insert(args.end(), driver_args.begin(), driver_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
      failure_ = "jackd could not be started";
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  // Stopped with SIGTERM and waited for: a server killed outright leaves
  // JACK's shared registry and metadata database damaged for every server
  // after it on the machine.
  ~JackServer() {
    stop(std::chrono::seconds(15));
    std::remove(log_.c_str());
    std::remove((log_ + ".probe").c_str());
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  // Waits until a client can join; false, with failure() saying why, when
  // the server ended or did not answer within kAnswerTime.
  bool wait_ready() {
    if (pid_ <= 0) return false;
    const auto end = std::chrono::steady_clock::now() + kAnswerTime;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        failure_ = "jackd ended at start: " + log_tail();
        report();
        return false;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      const int joined = probe_jack_server(name_, std::max(left, std::chrono::milliseconds(100)), log_ + ".probe");
      if (joined == 1) return answered_ = true;
      if (joined < 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "jackd did not answer within " + std::to_string(kAnswerTime.count()) +
               " s (JACK's shared state in /dev/shm may be damaged by a server that was killed): " + log_tail();
    report();
    // Left to the destructor's SIGTERM: a server that is only slow must not
    // be killed outright, which is what damages JACK's shared state.
    return false;
  }
  // Why the server is not there, with the end of its output.
  const std::string& failure() const { return failure_; }
  const std::string& name() const { return name_; }
  // Stops the server's process, as a hung server stands: every client call
  // waits until it goes on.
  void pause() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void resume() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

  // SIGTERM, and SIGKILL when the server has not ended within `grace`.
  void stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    resume();  // a paused server takes its SIGTERM once it goes on
    const auto end = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        // A server whose clients were killed can die of SIGPIPE on its way
        // out, telling them it closes.
        if (WIFSIGNALED(status)) give_back_name();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No end within the grace: a server that hangs is past harming.
    std::fprintf(stderr, "JACK server %s did not end on SIGTERM; killed\n", name_.c_str());
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
    give_back_name();
  }
 private:
  static std::string log_path(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-" + name + ".jackd.log";
  }
  std::string log_tail() const {
    FILE* f = std::fopen(log_.c_str(), "rb");
    if (!f) return "(no output)";
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    if (text.size() > 600) text = "..." + text.substr(text.size() - 600);
    return text.empty() ? "(no output)" : text;
  }
  // The reason goes to the test's output whatever the test does next.
  void report() const { std::fprintf(stderr, "JACK server %s: %s\n", name_.c_str(), failure_.c_str()); }
  // A server that dies leaves its name in JACK's registry, which holds
  // eight, and after eight such names no server starts on the machine.
  // JACK frees a dead server's entry only for a server of the same name, so
  // one is started under it and stopped cleanly, which frees it for good.
  void give_back_name() const {
    if (reclaiming_ || !answered_) return;
    JackServer again(name_);
    again.reclaiming_ = true;
    if (!again.wait_ready())
      std::fprintf(stderr, "JACK server %s died and its name could not be freed in JACK's registry\n", name_.c_str());
  }


  std::string name_;
  std::string log_;
  pid_t pid_ = 0;
  std::string failure_;
  bool answered_ = false;  // a server that never answered may hold no name
  bool reclaiming_ = false;
};

}  // namespace korvane
