#include "link/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane {

namespace {

// Whether a socket in the table still belongs to a user's open descriptor.
// Time-wait entries (also those the kernel keeps for an orphaned
// fin-wait-2) report user 0 whoever owned them, and every socket no
// descriptor holds any more has inode 0; listening sockets are no peer.
bool owned(unsigned state, uint64_t inode) { return inode != 0 && state != 6 && state != 7 && state != 10; }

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
    long uid = -1, timeout = 0;
    uint64_t inode = 0;
    if (!(fields >> slot >> own >> peer >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
      continue;
    if (!same_endpoint(own, local) || !same_endpoint(peer, remote)) continue;
    unsigned st = static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16));
    if (!owned(st, inode) || uid < 0) return std::nullopt;
    return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

PeerOwners::~PeerOwners() {
  if (netlink_ >= 0) close(netlink_);
}

PeerOwners::Answer PeerOwners::by_sock_diag(const sockaddr_in& local, const sockaddr_in& remote) {
  if (netlink_ < 0) netlink_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG);
  if (netlink_ < 0) return {Answer::Unasked, std::nullopt};
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } msg{};
  msg.header.nlmsg_len = sizeof msg;
  msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.header.nlmsg_flags = NLM_F_REQUEST;
  msg.header.nlmsg_seq = ++seq_;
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
  if (sendto(netlink_, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof msg))
    return {Answer::Unasked, std::nullopt};
  // The kernel answers at once, mostly before sendto returns. Answers to
  // earlier questions that timed out are passed over by their number.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  alignas(nlmsghdr) char buf[8192];
  while (true) {
    ssize_t n = recv(netlink_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{netlink_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {Answer::Unasked, std::nullopt};
      continue;
    }
    if (n <= 0) return {Answer::Unasked, std::nullopt};
    int len = static_cast<int>(n);
    auto* h = reinterpret_cast<nlmsghdr*>(buf);
    if (!NLMSG_OK(h, len) || h->nlmsg_seq != seq_) continue;
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
      return {Answer::NoSocket, std::nullopt};  // an error answer
    const auto* d = reinterpret_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    bool same = d->id.idiag_sport == local.sin_port && d->id.idiag_dport == remote.sin_port &&
                d->id.idiag_src[0] == local.sin_addr.s_addr && d->id.idiag_dst[0] == remote.sin_addr.s_addr;
    if (!same) return {Answer::NoSocket, std::nullopt};
    if (!owned(d->idiag_state, d->idiag_inode)) return {Answer::Found, std::nullopt};
    return {Answer::Found, d->idiag_uid};
  }
}

std::optional<uid_t> PeerOwners::of(int connection_fd) {
  sockaddr_in ours{}, theirs{};
  socklen_t len = sizeof ours;
  if (getsockname(connection_fd, reinterpret_cast<sockaddr*>(&ours), &len) != 0 || ours.sin_family != AF_INET)
    return std::nullopt;
  len = sizeof theirs;
  if (getpeername(connection_fd, reinterpret_cast<sockaddr*>(&theirs), &len) != 0 || theirs.sin_family != AF_INET)
    return std::nullopt;
  return of(ours, theirs);
}

std::optional<uid_t> PeerOwners::of(const sockaddr_in& ours, const sockaddr_in& theirs) {
  // The peer's socket sees the two ends the other way round. The table in
  // /proc takes long to read with many sockets on the machine (tenths of a
  // second with thousands on a busy machine), so it is read only where the netlink
  // interface cannot tell. A kernel without the TCP part of that interface answers every
  // question with an error, so its "no such socket" counts only once it
  // has found a socket before.
  Answer answer = by_sock_diag(theirs, ours);
  if (answer.kind == Answer::Found) netlink_finds_ = true;
  if (answer.kind == Answer::Found || (answer.kind == Answer::NoSocket && netlink_finds_)) return answer.uid;
  return uid_by_proc_table(theirs, ours);
}

}  // namespace korvane
