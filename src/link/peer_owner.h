#pragma once
// Who is on the other end of a loopback TCP connection. TCP carries no peer
// credentials, so the owner of the peer's socket is looked up in the
// kernel's socket table: the socket-diagnostics netlink interface, else the
// /proc/net/tcp table.
#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

// Finds the users owning the peers' sockets of accepted IPv4 connections,
// keeping its netlink socket open between questions. One thread at a time.
class PeerOwners {
 public:
  PeerOwners() = default;
  PeerOwners(const PeerOwners&) = delete;
  PeerOwners& operator=(const PeerOwners&) = delete;
  ~PeerOwners();

  // None when the owner cannot be told, for instance when the peer's
  // socket has already closed down to a time-wait entry, which keeps none.
  std::optional<uid_t> of(int connection_fd);
  // The same for a connection whose two ends are known: `ours` on this
  // side, `theirs` the peer's.
  std::optional<uid_t> of(const sockaddr_in& ours, const sockaddr_in& theirs);

 private:
  struct Answer {
    // Unasked: the kernel could not be asked or did not answer in time.
    // Found: the socket is there; its owner, if a descriptor still holds it.
    enum Kind { Unasked, NoSocket, Found } kind;
    std::optional<uid_t> uid;
  };
  Answer by_sock_diag(const sockaddr_in& local, const sockaddr_in& remote);
  int netlink_ = -1;
  uint32_t seq_ = 0;
  bool netlink_finds_ = false;  // it has found a socket's owner before
};

// The owner recorded in a /proc/net/tcp table for the socket whose local
// end is `local` and remote end `remote`; none when the table has no such
// live socket.
std::optional<uid_t> uid_in_tcp_table(std::string_view table, const sockaddr_in& local, const sockaddr_in& remote);

}  // namespace korvane
