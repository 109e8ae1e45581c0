#include "link/link_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <list>
#include <system_error>

#include "link/link_reader.h"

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
  ep->listener_ = std::thread([raw = ep.get()] { raw->listen_loop(); });
  if (registry && prepare_registry_folder(*registry)) {
    ep->registry_ = *registry;
    ep->presence_path_ = korvane::presence_path(*registry, pid);
  }
  write_presence_file(*ep);
  return ep;
}

LinkEndpoint::~LinkEndpoint() {
  if (!presence_path_.empty()) unlink(presence_path_.c_str());
  // Commands still arriving have no window to go to.
  channel_->close();
  // The stop signal ends every reader; shutting the listening socket down
  // wakes the blocked accept.
  uint64_t one = 1;
  [[maybe_unused]] auto n = write(stop_fd_, &one, sizeof one);
  shutdown(listen_fd_, SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
  close(listen_fd_);
  close(stop_fd_);
}

namespace {

// One connection's thread and whether it has finished.
struct Reader {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

void LinkEndpoint::listen_loop() {
  std::list<Reader> readers;
  auto reap = [&readers] {
    for (auto it = readers.begin(); it != readers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = readers.erase(it);
      } else {
        ++it;
      }
    }
  };
  while (true) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int conn = accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (conn < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      break;  // the socket was shut down
    }
    reap();
    // Registry probes connect and send nothing; they end here or in a
    // reader's time-out. Past the reader limit a connection is dropped at
    // once, so idle connections cannot pile up threads.
    if (peer.ss_family != AF_INET || readers.size() >= kMaxLinkReaders) {
      close(conn);
      continue;
    }
    Reader& r = readers.emplace_back();
    try {
      r.thread = std::thread([conn, stop = stop_fd_, channel = channel_, wake = wake_, done = r.done] {
        serve_link_connection(conn, stop, *channel, wake);
        done->store(true);
      });
    } catch (const std::system_error&) {
      readers.pop_back();  // no thread to be had now: drop the connection
      close(conn);
    }
  }
  for (Reader& r : readers) r.thread.join();
}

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
  if (name != ep.name || bpm != ep.bpm) return true;
  if (position.has_value() != ep.position.has_value()) return true;
  if (!position) return false;
  return std::fabs(position->x - ep.position->x) > 4.0f || std::fabs(position->y - ep.position->y) > 4.0f;
}

}  // namespace korvane
