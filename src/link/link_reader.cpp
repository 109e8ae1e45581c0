#include "link/link_reader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "link/peer_owner.h"

namespace korvane {

LinkLine::State LinkLine::feed(std::string_view bytes) {
  if (bytes.empty()) return State::Complete;
  size_t nl = bytes.find('\n');
  text_.append(bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl + 1));
  if (text_.size() > kLinkLineLimit) return State::Refused;
  return nl == std::string_view::npos ? State::More : State::Complete;
}

namespace {

using steady = std::chrono::steady_clock;

// One connection being read.
struct Reader {
  int fd = -1;
  steady::time_point deadline;
  LinkLine line;
};

// One read from the connection; false once the reader is done with it.
bool read_some(Reader& r, LinkChannel& channel, const std::function<void()>& wake) {
  char buf[kLinkLineLimit + 1];
  // Never more than would still fit under the limit, plus one byte to see
  // that it overflows.
  size_t room = kLinkLineLimit + 1 - r.line.text().size();
  ssize_t n = recv(r.fd, buf, room, MSG_DONTWAIT);
  if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  LinkLine::State state = r.line.feed(std::string_view(buf, static_cast<size_t>(n)));
  if (state == LinkLine::State::More) return true;
  if (state == LinkLine::State::Complete)
    if (auto command = parse_link_line(r.line.text()))
      if (channel.push(*command) && wake) wake();
  return false;
}

// A new connection: only from this user's own sockets.
bool admit(PeerOwners& owners, const sockaddr_in& ours, const sockaddr_storage& peer) {
  if (peer.ss_family != AF_INET) return false;
  auto owner = owners.of(ours, reinterpret_cast<const sockaddr_in&>(peer));
  return owner && *owner == geteuid();
}

}  // namespace

void run_link_listener(int listen_fd, int stop_fd, LinkChannel& channel, const std::function<void()>& wake) {
  std::vector<Reader> readers;
  std::vector<pollfd> polled;
  PeerOwners owners;
  // Every accepted connection's own end is the listening address.
  sockaddr_in ours{};
  socklen_t ours_len = sizeof ours;
  getsockname(listen_fd, reinterpret_cast<sockaddr*>(&ours), &ours_len);
  while (true) {
    const auto now = steady::now();
    // Connections whose time is up go without a command.
    std::erase_if(readers, [now](const Reader& r) {
      if (r.deadline > now) return false;
      close(r.fd);
      return true;
    });
    int timeout = -1;
    for (const Reader& r : readers) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(r.deadline - now).count();
      timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
    }
    polled.assign({{stop_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}});
    for (const Reader& r : readers) polled.push_back({r.fd, POLLIN, 0});
    int ready = poll(polled.data(), polled.size(), timeout);
    if (ready < 0 && errno != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (ready <= 0) continue;
    if (polled[0].revents) break;
    // Readers first, so that the slots they free can take new connections.
    size_t kept = 0;
    for (size_t i = 0; i < readers.size(); ++i) {
      const short ev = polled[i + 2].revents;
      if (ev == 0 || read_some(readers[i], channel, wake)) {
        if (kept != i) readers[kept] = std::move(readers[i]);
        ++kept;
      } else {
        close(readers[i].fd);
      }
    }
    readers.resize(kept);
    if (!(polled[1].revents & POLLIN)) continue;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // Out of descriptors: let the others finish before accepting more.
      // (A connection that went away before its accept leaves EAGAIN.)
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Past the reader limit a connection is dropped at once. Registry
    // probes connect and close at once; their sockets no longer have an
    // owner by now and end here too.
    if (readers.size() >= kMaxLinkReaders || !admit(owners, ours, peer)) {
      close(fd);
      continue;
    }
    Reader r{fd, steady::now() + kLinkReadTime, {}};
    // The line is usually there already.
    if (read_some(r, channel, wake))
      readers.push_back(std::move(r));
    else
      close(fd);
  }
  for (const Reader& r : readers) close(r.fd);
}

}  // namespace korvane
