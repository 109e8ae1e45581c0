// One link command from send_link_message into the other window's channel
// (through the sender thread, the loopback connection, the listener, the
// owner check and the reader) against the bare system work of the same
// line: a loopback connect, write, accept and read on one thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "app/link_duties.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSenderPid = 7001;
constexpr uint32_t kReceiverPid = 7002;

void BM_send_link_message(benchmark::State& state) {
  char tmpl[] = "/tmp/korvane-bench-link-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  fs::path dir(tmpl);
  {
    AppState app;
    app.link = LinkEndpoint::start(kSenderPid, dir, {});
    auto receiver = LinkEndpoint::start(kReceiverPid, dir, {});
    app.link_peers = list_linked_windows(*app.link);
    uint32_t n = 0;
    for (auto _ : state) {
      send_link_message(app, kReceiverPid, LinkCommand::play(++n));
      std::vector<LinkCommand> got;
      while ((got = receiver->drain()).empty()) {
      }
      benchmark::DoNotOptimize(got);
    }
  }
  fs::remove_all(dir);
}

void BM_raw_loopback_line(benchmark::State& state) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 128);
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string line = "PLAY 1234\n";
  char buf[64];
  for (auto _ : state) {
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    benchmark::DoNotOptimize(write(client, line.data(), line.size()));
    int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    benchmark::DoNotOptimize(read(conn, buf, sizeof buf));
    close(conn);
    close(client);
  }
  close(listener);
}

}  // namespace
}  // namespace korvane

BENCHMARK(korvane::BM_raw_loopback_line)->Name("link_command_delivery/base")->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(korvane::BM_send_link_message)->Name("link_command_delivery/ours")->Iterations(4000)->Unit(benchmark::kMicrosecond);
