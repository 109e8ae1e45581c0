#pragma once
// Receiving link commands: one line per connection, bounded in length and
// in time, from peers of this user only. One listener thread serves every
// connection through a poll loop, so idle connections never cost a thread.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "link/link_channel.h"

namespace korvane {

// A line, "\n" included, is at most this long; real lines are half of it.
inline constexpr size_t kLinkLineLimit = 64;
// The whole line must arrive within this time, however it is split.
inline constexpr std::chrono::milliseconds kLinkReadTime{500};
// At most this many connections are read at once; more are closed at once.
inline constexpr size_t kMaxLinkReaders = 16;

// Gathers one line from the reads of a connection: the bytes up to and
// including the first "\n", or up to the end of the stream.
class LinkLine {
 public:
  enum class State { More, Complete, Refused };
  // Takes the bytes of one read; an empty read is the end of the stream.
  // Refused once the line runs past kLinkLineLimit bytes.
  State feed(std::string_view bytes);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The listener thread's body: accepts connections on `listen_fd` until
// `stop_fd` becomes readable, refuses those of other users, reads one line
// from each within kLinkReadTime, puts its command into the channel and
// calls `wake`. A connection is closed once its command is queued, so a
// sender waiting for the close knows its command arrived.
void run_link_listener(int listen_fd, int stop_fd, LinkChannel& channel, const std::function<void()>& wake);

}  // namespace korvane
