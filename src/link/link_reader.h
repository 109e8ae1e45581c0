#pragma once
// The reading end of one link connection: one line, bounded in length and
// in time, from a peer of this user only.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "link/link_channel.h"

namespace korvane {

// A line, "\n" included, is at most this long; real lines are half of it.
inline constexpr size_t kLinkLineLimit = 64;
// The whole line must arrive within this time, however it is split.
inline constexpr std::chrono::milliseconds kLinkReadTime{500};

// Reads one line from a connected socket: the bytes up to and including the
// first "\n", or up to the end of the stream. None when the line runs past
// `limit` bytes, when `time` passes before it is complete (counted over all
// reads together), on a read error, or when `stop_fd` becomes readable.
std::optional<std::string> read_link_line(int fd, int stop_fd, size_t limit = kLinkLineLimit,
                                          std::chrono::milliseconds time = kLinkReadTime);

// The body of one connection's reader: refuses peers of other users, reads
// the line, puts its command into the channel and then calls `wake`, and
// closes the connection last, so that a sender waiting for the close knows
// its command is queued.
void serve_link_connection(int fd, int stop_fd, LinkChannel& channel, const std::function<void()>& wake);

}  // namespace korvane
