// One link command from send_link_message into the other window's channel
// (through the sender thread, the loopback connection, the listener and its
// owner check) against the bare system work of the same line: a loopback
// connect, write, accept and read on one thread. The two sides take turns,
// one command each, and the median of each side counts, so that a busy
// machine weighs on both alike.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/duties/link_duties.h"
#include "ratio_main.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

constexpr uint32_t kSenderPid = 7001;
constexpr uint32_t kReceiverPid = 7002;
constexpr int kTurns = 4001;

// The bare line: connect, write, accept, read and close on one thread.
struct RawLoopback {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  RawLoopback() {
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 128);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  }
  ~RawLoopback() { close(listener); }
  void one_line() {
    static const std::string line = "PLAY 1234\n";
    char buf[64];
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    benchmark::DoNotOptimize(write(client, line.data(), line.size()));
    int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    benchmark::DoNotOptimize(read(conn, buf, sizeof buf));
    close(conn);
    close(client);
  }
};

// Median seconds per command of both sides, measured in turns on first use.
struct Medians {
  double ours = 0, base = 0;
};
const Medians& medians() {
  static const Medians m = [] {
    Medians out;
    char tmpl[] = "/tmp/korvane-bench-link-XXXXXX";
    if (!mkdtemp(tmpl)) return out;
    fs::path dir(tmpl);
    {
      AppState app;
      app.link = LinkEndpoint::start(kSenderPid, dir, {});
      auto receiver = LinkEndpoint::start(kReceiverPid, dir, {});
      app.link_peers = list_linked_windows(*app.link);
      RawLoopback raw;
      std::vector<double> ours, base;
      int lost = 0;
      for (int i = 0; i < kTurns; ++i) {
        auto t0 = steady::now();
        send_link_message(app, kReceiverPid, LinkCommand::play(static_cast<uint32_t>(i)));
        bool arrived = false;
        // The watch gives its processor away between looks, so that on a
        // busy machine it does not keep the sender or the listener waiting.
        while (!(arrived = !receiver->drain().empty()) && steady::now() - t0 < std::chrono::seconds(2))
          std::this_thread::yield();
        auto t1 = steady::now();
        if (!arrived) ++lost;
        raw.one_line();
        auto t2 = steady::now();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        base.push_back(std::chrono::duration<double>(t2 - t1).count());
      }
      out = {median(ours), median(base)};
      report_figure("link_commands_lost", lost);
      // The means as well: the slow tail of thread wake-ups that the
      // medians leave out.
      report_figure("link_command_delivery_mean_ratio", mean(ours) / mean(base));
    }
    fs::remove_all(dir);
    return out;
  }();
  return m;
}

template <bool kOurs>
void BM_link_command(benchmark::State& state) {
  const Medians& m = medians();
  for (auto _ : state) state.SetIterationTime(kOurs ? m.ours : m.base);
}

}  // namespace
}  // namespace korvane

BENCHMARK(korvane::BM_link_command<false>)
    ->Name("link_command_delivery/base")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(korvane::BM_link_command<true>)
    ->Name("link_command_delivery/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
