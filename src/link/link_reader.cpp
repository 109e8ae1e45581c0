#include "link/link_reader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/peer_owner.h"

namespace korvane {

std::optional<std::string> read_link_line(int fd, int stop_fd, size_t limit, std::chrono::milliseconds time) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + time;
  std::string line;
  char buf[kLinkLineLimit + 1];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = poll(p, stop_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    if (stop_fd >= 0 && (p[1].revents & POLLIN)) return std::nullopt;
    // Never take in more than would still fit under the limit, plus one
    // byte to see that it overflows.
    size_t room = std::min(sizeof buf, limit + 1 - line.size());
    ssize_t n = recv(fd, buf, room, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return line;  // the end of the stream ends the line
    const char* nl = static_cast<const char*>(std::memchr(buf, '\n', static_cast<size_t>(n)));
    size_t take = nl ? static_cast<size_t>(nl - buf) + 1 : static_cast<size_t>(n);
    line.append(buf, take);
    if (line.size() > limit) return std::nullopt;
    if (nl) return line;
  }
}

void serve_link_connection(int fd, int stop_fd, LinkChannel& channel, const std::function<void()>& wake) {
  auto owner = loopback_peer_uid(fd);
  if (owner && *owner == geteuid()) {
    if (auto line = read_link_line(fd, stop_fd))
      if (auto command = parse_link_line(*line))
        if (channel.push(*command) && wake) wake();
  }
  close(fd);
}

}  // namespace korvane
