#include "link/link_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {

namespace {

using steady = std::chrono::steady_clock;

int ms_left(steady::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline; false on time-out.
bool wait_for(int fd, short events, steady::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, ms_left(deadline));
    if (rc < 0 && errno == EINTR) continue;
    return rc == 1;
  }
}

timeval as_timeval(std::chrono::milliseconds t) {
  return timeval{static_cast<time_t>(t.count() / 1000), static_cast<suseconds_t>(t.count() % 1000 * 1000)};
}

// A blocking socket whose connect and sends give up after the connect time.
int connect_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit = as_timeval(kLinkConnectTime);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  close(fd);
  return -1;
}

}  // namespace

bool deliver_link_command(const LinkCommand& command, uint16_t port) {
  int fd = connect_loopback(port);
  if (fd < 0) return false;
  const std::string line = link_line(command);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // an error, or the time ran out
    done += static_cast<size_t>(n);
  }
  bool ok = done == line.size();
  // The line ends in "\n", so the receiver needs no end of stream from us;
  // it closes once the command is queued (or refused).
  if (ok) wait_for(fd, POLLRDHUP, steady::now() + kLinkCloseWait);
  close(fd);
  return ok;
}

LinkSender::~LinkSender() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LinkSender::find_peers_with(PeerPortLookup lookup, MissingPeer missing) {
  std::lock_guard<std::mutex> hold(lock_);
  lookup_ = std::move(lookup);
  missing_ = std::move(missing);
}

void LinkSender::send(uint16_t port, const LinkCommand& command) { queue({port, 0, command}); }

void LinkSender::send_to_pid(uint32_t pid, const LinkCommand& command) { queue({std::nullopt, pid, command}); }

void LinkSender::queue(Outgoing out) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(out);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
}

void LinkSender::run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (true) {
    wake_.wait(hold, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing is left to deliver
    Outgoing out = queue_.front();
    queue_.pop_front();
    const PeerPortLookup lookup = lookup_;
    const MissingPeer missing = missing_;
    hold.unlock();
    if (!out.port && lookup) out.port = lookup(out.pid);
    if (out.port)
      deliver_link_command(out.command, *out.port);
    else if (missing)
      missing(out.pid);
    hold.lock();
  }
}

}  // namespace korvane
