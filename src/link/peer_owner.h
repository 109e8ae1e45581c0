#pragma once
// Who is on the other end of a loopback TCP connection. TCP carries no peer
// credentials, so the owner of the peer's socket is looked up in the
// kernel's socket table: the socket-diagnostics netlink interface, else the
// /proc/net/tcp table.
#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace korvane {

// The user owning the peer's socket of an accepted IPv4 connection. None
// when that cannot be told, for instance when the peer's socket has already
// closed down to a time-wait entry, which keeps no owner.
std::optional<uid_t> loopback_peer_uid(int connection_fd);

// The owner recorded in a /proc/net/tcp table for the socket whose local
// end is `local` and remote end `remote`; none when the table has no such
// live socket.
std::optional<uid_t> uid_in_tcp_table(std::string_view table, const sockaddr_in& local, const sockaddr_in& remote);

}  // namespace korvane
