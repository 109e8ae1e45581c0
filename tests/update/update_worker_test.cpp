/*
 * Drives UpdateWorker with a fake command runner, and also against a real listener that never
 * answers. Checks that only one check runs at a time, that each state change wakes the caller, and
 * that destroying the worker ends a running download quickly.
 */
#include "update/update_worker.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace korvane {
namespace {

// Waits until the worker's state is no longer `T`.
template <class T>
UpdateState wait_past(const UpdateWorker& w) {
  // Polls every 5 ms for at most 1000 rounds, about 5 seconds. It then returns whatever state
  // holds, so a stuck worker fails the next expectation instead of hanging the test.
  for (int i = 0; i < 1000 && w.snapshot().is<T>(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return w.snapshot();
}

TEST(UpdateWorker, OneCheckAtATimeEndingWithOneStateAndAWake) {
  std::atomic<int> runs{0}, wakes{0};
  std::atomic<bool> release{false};
  UpdateSetup setup;
  setup.site = "https://example.invalid";
  // Blocks until `release` is set, which holds the worker in Checking so the second start_check
  // meets a running check.
  setup.run = [&](const std::string&, const std::vector<std::string>&, const CommandLimits&) {
    ++runs;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CommandOutput{std::nullopt, R"({"version": "1.10.0"})"};
  };
  UpdateWorker w(setup, [&] { ++wakes; });
  EXPECT_TRUE(w.snapshot().is<UpdateState::Idle>());
  EXPECT_TRUE(w.start_check());
  EXPECT_TRUE(w.snapshot().is<UpdateState::Checking>());
  EXPECT_FALSE(w.start_check()) << "a second check while one runs does nothing";
  release = true;
  EXPECT_TRUE(wait_past<UpdateState::Checking>(w).is<UpdateState::UpToDate>());
  EXPECT_EQ(runs, 1);
  // One wake for entering Checking and one for the result.
  EXPECT_EQ(wakes, 2);  // Checking, then the result
  EXPECT_TRUE(w.start_check()) << "a new check may follow a finished one";
  // Lets the second check finish before `w` and the counters its callbacks capture go out of
  // scope.
  wait_past<UpdateState::Checking>(w);
}

TEST(UpdateWorker, ClosingEndsARunningDownload) {
  // A site that takes the connection and never answers: curl would wait
  // out its 900 seconds.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zero port: bind lets the kernel pick a free one, which getsockname reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  auto started = std::chrono::steady_clock::now();
  {
    UpdateSetup setup;
    setup.site = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    UpdateWorker w(setup);  // its own runner: curl itself, ended by its pid
    w.start_install({"1.11.0", "k.tar", "00", {}});
    // The listener never replies, so after 300 ms the download is still under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(w.snapshot().is<UpdateState::Installing>());
  }
  // Leaving the block destroyed `w`. Finishing in under 10 s shows the destructor ended curl
  // rather than waiting for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ::close(listener);
}

}  // namespace
}  // namespace korvane
