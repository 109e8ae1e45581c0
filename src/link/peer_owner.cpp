#include "link/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane {

namespace {

// TCP states (as the kernel numbers them) that belong to no user's open
// socket: time-wait, closed and listening.
bool ownerless_state(unsigned state) { return state == 6 || state == 7 || state == 10; }

// The peer's socket has `local` as its own address and `remote` as ours.
std::optional<uid_t> uid_by_sock_diag(const sockaddr_in& local, const sockaddr_in& remote) {
  int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } msg{};
  msg.header.nlmsg_len = sizeof msg;
  msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.header.nlmsg_flags = NLM_F_REQUEST;
  msg.header.nlmsg_seq = 1;
  msg.request.sdiag_family = AF_INET;
  msg.request.sdiag_protocol = IPPROTO_TCP;
  msg.request.idiag_states = ~0u;
  // An exact lookup: the socket whose own end is `local` and whose peer is `remote`.
  msg.request.id.idiag_sport = local.sin_port;
  msg.request.id.idiag_dport = remote.sin_port;
  msg.request.id.idiag_src[0] = local.sin_addr.s_addr;
  msg.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
  msg.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> out;
  if (sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof msg)) {
    alignas(nlmsghdr) char buf[8192];
    pollfd p{fd, POLLIN, 0};
    ssize_t n = -1;
    if (poll(&p, 1, 200) == 1) {
      do n = recv(fd, buf, sizeof buf, 0);
      while (n < 0 && errno == EINTR);
    }
    int len = static_cast<int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buf); n > 0 && NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
      const auto* d = reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      bool same = d->id.idiag_sport == local.sin_port && d->id.idiag_dport == remote.sin_port &&
                  d->id.idiag_src[0] == local.sin_addr.s_addr && d->id.idiag_dst[0] == remote.sin_addr.s_addr;
      if (same && !ownerless_state(d->idiag_state)) out = d->idiag_uid;
      break;
    }
  }
  close(fd);
  return out;
}

std::optional<uid_t> uid_by_proc_table(const sockaddr_in& local, const sockaddr_in& remote) {
  std::ifstream in("/proc/net/tcp");
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return uid_in_tcp_table(text.str(), local, remote);
}

// "0100007F:1F90": the address as the kernel prints its 32-bit value, then
// the port in host order.
bool same_endpoint(std::string_view field, const sockaddr_in& addr) {
  if (field.size() != 13 || field[8] != ':') return false;
  uint32_t ip = 0;
  uint16_t port = 0;
  auto a = std::from_chars(field.data(), field.data() + 8, ip, 16);
  auto p = std::from_chars(field.data() + 9, field.data() + 13, port, 16);
  if (a.ec != std::errc() || a.ptr != field.data() + 8 || p.ec != std::errc() || p.ptr != field.data() + 13)
    return false;
  return ip == addr.sin_addr.s_addr && port == ntohs(addr.sin_port);
}

}  // namespace

std::optional<uid_t> uid_in_tcp_table(std::string_view table, const sockaddr_in& local, const sockaddr_in& remote) {
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, own, peer, state, queues, timer, retransmits;
    long uid = -1;
    if (!(fields >> slot >> own >> peer >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (!same_endpoint(own, local) || !same_endpoint(peer, remote)) continue;
    unsigned st = static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16));
    if (ownerless_state(st) || uid < 0) return std::nullopt;
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

std::optional<uid_t> loopback_peer_uid(int connection_fd) {
  sockaddr_in ours{}, theirs{};
  socklen_t len = sizeof ours;
  if (getsockname(connection_fd, reinterpret_cast<sockaddr*>(&ours), &len) != 0 || ours.sin_family != AF_INET)
    return std::nullopt;
  len = sizeof theirs;
  if (getpeername(connection_fd, reinterpret_cast<sockaddr*>(&theirs), &len) != 0 || theirs.sin_family != AF_INET)
    return std::nullopt;
  // The peer's socket sees the two ends the other way round.
  if (auto uid = uid_by_sock_diag(theirs, ours)) return uid;
  return uid_by_proc_table(theirs, ours);
}

}  // namespace korvane
