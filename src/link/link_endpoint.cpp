#include "link/link_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

namespace korvane {

std::unique_ptr<LinkEndpoint> LinkEndpoint::start(uint32_t pid, std::optional<std::filesystem::path> registry,
                                                  std::function<void()> wake) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<LinkEndpoint> ep(new LinkEndpoint);
  ep->listen_fd_ = fd;
  ep->port_ = ntohs(addr.sin_port);
  ep->wake_ = std::move(wake);
  ep->listener_ = std::thread([raw = ep.get()] { raw->listen_loop(); });
  if (registry && prepare_registry_folder(*registry)) ep->presence_path_ = korvane::presence_path(*registry, pid);
  write_presence_file(*ep);
  return ep;
}

LinkEndpoint::~LinkEndpoint() {
  if (!presence_path_.empty()) unlink(presence_path_.c_str());
  // Shutting the listening socket down wakes the blocked accept.
  shutdown(listen_fd_, SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
  close(listen_fd_);
}

void LinkEndpoint::listen_loop() {
  while (true) {
    int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      return;  // the socket was shut down
    }
    // Probes connect and send nothing; commands are read here once the wire
    // protocol is in place (and only they wake the window). Accepting keeps
    // the backlog from filling up with probes.
    close(conn);
  }
}

void write_presence_file(const LinkEndpoint& ep) {
  if (ep.presence_path().empty()) return;
  write_presence_text(ep.presence_path(), presence_text(ep.port(), ep.name, ep.bpm, ep.position));
}

bool presence_changed(const LinkEndpoint& ep, const std::string& name, float bpm,
                      std::optional<LinkPosition> position) {
  if (name != ep.name || bpm != ep.bpm) return true;
  if (position.has_value() != ep.position.has_value()) return true;
  if (!position) return false;
  return std::fabs(position->x - ep.position->x) > 4.0f || std::fabs(position->y - ep.position->y) > 4.0f;
}

}  // namespace korvane
