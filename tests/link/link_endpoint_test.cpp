#include "link/link_endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "link/link_reader.h"
#include "link/link_sender.h"
#include "link/peer_owner.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

int connect_to(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

size_t thread_count() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// Waits up to `limit` for the endpoint to have received `n` commands.
std::vector<LinkCommand> receive(LinkEndpoint& ep, size_t n, std::chrono::milliseconds limit = 3s) {
  std::vector<LinkCommand> got;
  auto until = std::chrono::steady_clock::now() + limit;
  while (got.size() < n && std::chrono::steady_clock::now() < until) {
    auto more = ep.drain();
    got.insert(got.end(), more.begin(), more.end());
    if (got.size() < n) std::this_thread::sleep_for(2ms);
  }
  return got;
}

struct Endpoint : ::testing::Test {
  std::atomic<int> wakes{0};
  std::unique_ptr<LinkEndpoint> ep = LinkEndpoint::start(7, std::nullopt, [this] { ++wakes; });
  void SetUp() override { ASSERT_TRUE(ep); }
};

TEST_F(Endpoint, CommandReachesTheChannelAndWakesTheWindowOnce) {
  // A registry probe connects and sends nothing: no command, no wake.
  EXPECT_TRUE(probe_loopback_port(ep->port(), 150ms));
  EXPECT_TRUE(deliver_link_command(LinkCommand::play(4321), ep->port()));
  EXPECT_EQ(receive(*ep, 1), std::vector{LinkCommand::play(4321)});
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_TRUE(ep->drain().empty());
}

TEST_F(Endpoint, LinesThatAreNoCommandAreDropped) {
  for (const char* line : {"stop\n", "PLAY\n", "STARTED nan\n"}) {
    int fd = connect_to(ep->port());
    ASSERT_GE(fd, 0);
    ASSERT_GT(write(fd, line, strlen(line)), 0);
    shutdown(fd, SHUT_WR);
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0);  // the reader closes once done
    close(fd);
  }
  EXPECT_TRUE(ep->drain().empty());
  EXPECT_EQ(wakes.load(), 0);
}

TEST_F(Endpoint, CommandsToOneWindowKeepTheirOrder) {
  LinkSender sender;
  for (int i = 0; i < 100; ++i) {
    sender.send(ep->port(), LinkCommand::play(static_cast<uint32_t>(i)));
    sender.send(ep->port(), LinkCommand::stop());
  }
  auto got = receive(*ep, 200, 20s);
  ASSERT_EQ(got.size(), 200u);
  for (size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i], LinkCommand::play(static_cast<uint32_t>(i / 2))) << i;
    EXPECT_EQ(got[i + 1], LinkCommand::stop()) << i;
  }
}

TEST_F(Endpoint, IdleConnectionsAreBoundedAndTimeOut) {
  const size_t before = thread_count();
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    int fd = connect_to(ep->port());
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  std::this_thread::sleep_for(100ms);
  // No thread per connection.
  EXPECT_LE(thread_count(), before);
  // Once the readers' time is up, their connections are closed and a
  // command gets through.
  std::this_thread::sleep_for(kLinkReadTime + 100ms);
  size_t closed = 0;
  for (int fd : idle) {
    char c;
    if (recv(fd, &c, 1, MSG_DONTWAIT) <= 0 && errno != EAGAIN) ++closed;
  }
  EXPECT_EQ(closed, idle.size());
  EXPECT_TRUE(deliver_link_command(LinkCommand::rewind(), ep->port()));
  EXPECT_EQ(receive(*ep, 1), std::vector{LinkCommand::rewind()});
  for (int fd : idle) close(fd);
}

TEST_F(Endpoint, LineTimeCountsOverAllItsPieces) {
  // Each piece comes well within the read time, all of them together do not
  // (with room for a reader that takes the connection late on a busy machine).
  int fd = connect_to(ep->port());
  ASSERT_GE(fd, 0);
  for (const char* piece : {"ST", "O", "P\n"}) {
    if (piece[0] != 'S') std::this_thread::sleep_for(kLinkReadTime * 7 / 10);
    ASSERT_GT(send(fd, piece, strlen(piece), MSG_NOSIGNAL), 0);
  }
  char c;
  EXPECT_LE(read(fd, &c, 1), 0);  // dropped
  close(fd);
  EXPECT_TRUE(ep->drain().empty());
  EXPECT_EQ(wakes.load(), 0);
}

TEST_F(Endpoint, ReleaseEndsConnectionsStillBeingRead) {
  int fd = connect_to(ep->port());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "STO", 3), 3);
  std::this_thread::sleep_for(20ms);
  ep.reset();
  char c;
  EXPECT_LE(read(fd, &c, 1), 0);  // closed without waiting for the rest
  close(fd);
  EXPECT_EQ(wakes.load(), 0);
}

TEST(LinkChannel, ChannelOutlivesItsWindowAndDropsLateCommands) {
  auto channel = std::make_shared<LinkChannel>();
  EXPECT_TRUE(channel->push(LinkCommand::stop()));
  channel->close();
  EXPECT_FALSE(channel->push(LinkCommand::rewind()));
  EXPECT_TRUE(channel->drain().empty());
}

TEST(LinkSender, QueuedCommandsAreDeliveredBeforeItEnds) {
  auto ep = LinkEndpoint::start(8, std::nullopt, {});
  ASSERT_TRUE(ep);
  {
    LinkSender sender;
    sender.send(ep->port(), LinkCommand::started(1734190000.5));
    sender.send(ep->port(), LinkCommand::rewind());
  }
  EXPECT_EQ(receive(*ep, 2), (std::vector{LinkCommand::started(1734190000.5), LinkCommand::rewind()}));
  // Nobody on the port: the delivery fails quietly.
  uint16_t port = ep->port();
  ep.reset();
  EXPECT_FALSE(deliver_link_command(LinkCommand::stop(), port));
}

TEST(PeerOwner, OwnConnectionIsThisUsers) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int client = connect_to(ntohs(addr.sin_port));
  int accepted = accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  PeerOwners owners;
  EXPECT_EQ(owners.of(accepted), geteuid());
  // The other direction is the same user as well, asked on the same socket.
  EXPECT_EQ(owners.of(client), geteuid());
  // A peer that closed at once keeps no owner to tell, not even root.
  int gone = connect_to(ntohs(addr.sin_port));
  close(gone);
  std::this_thread::sleep_for(20ms);
  int late = accept(listener, nullptr, nullptr);
  ASSERT_GE(late, 0);
  EXPECT_EQ(owners.of(late), std::nullopt);
  for (int fd : {client, accepted, late, listener}) close(fd);
}

TEST(PeerOwner, TcpTableRows) {
  // A listener, 127.0.0.1:40000 -> 127.0.0.1:8080 owned by 1000, a
  // time-wait entry and a socket no descriptor holds any more.
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
      "   1: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: 0100007F:9C41 0100007F:1F90 06 00000000:00000000 03:00001770 00000000     0        0 0 3\n"
      "   3: 0100007F:9C42 0100007F:1F90 04 00000000:00000001 01:00000014 00000000  1000        0 0 1\n";
  sockaddr_in a{}, b{}, c{}, d{};
  for (sockaddr_in* s : {&a, &b, &c, &d}) {
    s->sin_family = AF_INET;
    s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  a.sin_port = htons(40000);
  b.sin_port = htons(8080);
  c.sin_port = htons(40001);
  d.sin_port = htons(40002);
  EXPECT_EQ(uid_in_tcp_table(table, a, b), 1000u);
  EXPECT_EQ(uid_in_tcp_table(table, b, a), std::nullopt);  // no such row
  EXPECT_EQ(uid_in_tcp_table(table, c, b), std::nullopt);  // time-wait keeps no owner
  EXPECT_EQ(uid_in_tcp_table(table, d, b), std::nullopt);  // orphaned
}

TEST(PeerOwner, OtherUsersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
  // The child is forked before the endpoint starts any thread, and learns
  // the port through a pipe.
  int port_pipe[2];
  ASSERT_EQ(pipe(port_pipe), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(port_pipe[1]);
    uint16_t port = 0;
    if (read(port_pipe[0], &port, sizeof port) != sizeof port) _exit(2);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(deliver_link_command(LinkCommand::stop(), port) ? 0 : 4);
  }
  close(port_pipe[0]);
  std::atomic<int> wakes{0};
  auto ep = LinkEndpoint::start(10, std::nullopt, [&] { ++wakes; });
  ASSERT_TRUE(ep);
  uint16_t port = ep->port();
  ASSERT_EQ(write(port_pipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  close(port_pipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the line was written
  EXPECT_TRUE(ep->drain().empty());
  EXPECT_EQ(wakes.load(), 0);
  // This user's own command still gets through.
  EXPECT_TRUE(deliver_link_command(LinkCommand::stop(), port));
  EXPECT_EQ(receive(*ep, 1), std::vector{LinkCommand::stop()});
}

}  // namespace
}  // namespace korvane
