#pragma once
// A JACK server of the test's own: the dummy backend under a name of its
// own, so that tests never meet a user's server or each other's.
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

class JackServer {
 public:
  static constexpr uint32_t kRate = 48000;
  static constexpr uint32_t kPeriod = 1024;

  // `driver_args` go to the dummy backend after the rate and period ("-C",
  // "8" for eight capture ports).
  explicit JackServer(std::string name, uint32_t period_frames = kPeriod, std::vector<std::string> driver_args = {})
      : name_(std::move(name)) {
    const std::string rate = std::to_string(kRate), period = std::to_string(period_frames);
    std::vector<std::string> args = {"jackd", "--no-realtime", "--silent", "-n", name_, "-d", "dummy",
                                     "-r", rate, "-p", period};
    args.insert(args.end(), driver_args.begin(), driver_args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    if (posix_spawnp(&pid_, "jackd", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
  }
  ~JackServer() {
    if (pid_ <= 0) return;
    resume();
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Waits until a client can join; false when the server did not come up.
  bool wait_ready() {
    if (pid_ <= 0) return false;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      if (join_jack_server(name_, "korvane-test-probe")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  const std::string& name() const { return name_; }
  // Stops the server's process, as a hung server stands: every client call
  // waits until it goes on.
  void pause() const {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void resume() const {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

 private:
  std::string name_;
  pid_t pid_ = 0;
};

}  // namespace korvane
