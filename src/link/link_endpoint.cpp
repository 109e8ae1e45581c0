/*
 * Sets up one window's link endpoint and tears it down again. start opens a non-blocking loopback
 * listening socket on a port the system picks, makes an eventfd as the stop signal, starts the
 * listener thread, prepares the registry and writes the presence file, then gives the sender its
 * peer lookup. The destructor runs these steps in the reverse direction: presence file, channel,
 * stop signal and join, descriptors. The free functions list peers through the registry with a 150
 * ms probe, rewrite the presence file, and decide when a rewrite is due.
 */
#include "link/link_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "link/link_reader.h"

namespace korvane {

std::unique_ptr<LinkEndpoint> LinkEndpoint::start(uint32_t pid, std::optional<std::filesystem::path> registry,
                                                  std::function<void()> wake, PeerPortLookup lookup) {
  // Non-blocking: the listener accepts only after poll, and a connection
  // gone by then must not block it.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname below reads the chosen port back into addr, which
  // is where port_ comes from.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return nullptr;
  }
  // The destructor writes 1 to this counter, making it readable; the listener polls it first and
  // leaves its loop.
  int stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd < 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<LinkEndpoint> ep(new LinkEndpoint);
  ep->listen_fd_ = fd;
  ep->stop_fd_ = stop_fd;
  ep->port_ = ntohs(addr.sin_port);
  ep->pid_ = pid;
  ep->wake_ = std::move(wake);
  // The listener uses only listen_fd_, stop_fd_, channel_ and wake_, all set before the thread
  // starts.
  ep->listener_ = std::thread([raw = ep.get()] { raw->listen_loop(); });
  // When this fails, presence_path_ and registry_ stay empty, so write_presence_file does nothing
  // and list_linked_windows returns no peers.
  if (registry && prepare_registry_folder(*registry)) {
    ep->registry_ = *registry;
    ep->presence_path_ = korvane::presence_path(*registry, pid);
  }
  write_presence_file(*ep);
  if (!lookup)
    lookup = [raw = ep.get()](uint32_t peer) -> std::optional<uint16_t> {
      // Peers come sorted by pid, and the first with a matching pid wins.
      for (const LinkPeer& p : list_linked_windows(*raw))
        if (p.pid == peer) return p.port;
      return std::nullopt;
    };
  // The sender ends before the channel, the registry and `wake` go.
  ep->sender_.find_peers_with(std::move(lookup), [channel = ep->channel_, wake = ep->wake_](uint32_t peer) {
    channel->push_missing_peer(peer);
    if (wake) wake();
  });
  return ep;
}

LinkEndpoint::~LinkEndpoint() {
  // Removed first, so other windows stop finding this one while it shuts down; a failed unlink is
  // ignored.
  if (!presence_path_.empty()) unlink(presence_path_.c_str());
  // Commands still arriving have no window to go to.
  channel_->close();
  // The stop signal ends the listener with every connection it still reads.
  uint64_t one = 1;
  [[maybe_unused]] auto n = write(stop_fd_, &one, sizeof one);
  if (listener_.joinable()) listener_.join();
  // Closed only after the join, so the listener never polls a closed descriptor.
  close(listen_fd_);
  close(stop_fd_);
}

void LinkEndpoint::listen_loop() { run_link_listener(listen_fd_, stop_fd_, *channel_, wake_); }

std::vector<LinkPeer> list_linked_windows(const LinkEndpoint& endpoint) {
  if (endpoint.registry().empty()) return {};
  return list_linked_windows_in(endpoint.registry(), endpoint.pid(), [](uint16_t port) {
    return probe_loopback_port(port, std::chrono::milliseconds(150));
  });
}

void write_presence_file(const LinkEndpoint& ep) {
  if (ep.presence_path().empty()) return;
  write_presence_text(ep.presence_path(), presence_text(ep.port(), ep.name, ep.bpm, ep.position));
}

bool presence_changed(const LinkEndpoint& ep, const std::string& name, float bpm,
                      std::optional<LinkPosition> position) {
  // Tempo is compared exactly, so any change counts.
  if (name != ep.name || bpm != ep.bpm) return true;
  if (position.has_value() != ep.position.has_value()) return true;
  if (!position) return false;
  // With a stored position of (100, 100), a new (104, 100) is no change, since 4 is not above 4;
  // (104.5, 100) is.
  return std::fabs(position->x - ep.position->x) > 4.0f || std::fabs(position->y - ep.position->y) > 4.0f;
}

}  // namespace korvane
