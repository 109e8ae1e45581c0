#pragma once
// The sending side of the link: one thread per window delivers the queued
// commands one after the other, so that commands to a window arrive in the
// order they were sent.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link/link_command.h"

namespace korvane {

inline constexpr std::chrono::milliseconds kLinkConnectTime{300};
// How long a delivery waits for the receiver to close after the line. The
// receiver closes once the command is queued, so waiting keeps two commands
// from overtaking each other and keeps the socket open while the receiver
// looks up its owner (a socket nobody holds any more has no owner to tell).
// Longer than the receiver's own time for a line.
inline constexpr std::chrono::milliseconds kLinkCloseWait{1000};

// Connects to 127.0.0.1:port (at most kLinkConnectTime), writes the
// command's line and waits for the receiver to close. False when the line
// could not be written whole.
bool deliver_link_command(const LinkCommand& command, uint16_t port);

// The port of the window with a process id, none when no such window
// answers; and what to do when none did.
using PeerPortLookup = std::function<std::optional<uint16_t>(uint32_t pid)>;
using MissingPeer = std::function<void(uint32_t pid)>;

class LinkSender {
 public:
  LinkSender() = default;
  LinkSender(const LinkSender&) = delete;
  LinkSender& operator=(const LinkSender&) = delete;
  // Delivers what is still queued, then ends the thread.
  ~LinkSender();

  // How send_to_pid finds a window; set before the first send.
  void find_peers_with(PeerPortLookup lookup, MissingPeer missing);

  // Queues the command and returns at once; the thread starts with the first.
  void send(uint16_t port, const LinkCommand& command);
  // The same for a window known only by its process id: the thread looks
  // its port up (the registry and a probe of each port, which may wait on
  // the network), then delivers, or reports the window missing.
  void send_to_pid(uint32_t pid, const LinkCommand& command);

 private:
  struct Outgoing {
    std::optional<uint16_t> port;  // none: look `pid` up first
    uint32_t pid = 0;
    LinkCommand command;
  };
  void queue(Outgoing out);
  void run();

  PeerPortLookup lookup_;
  MissingPeer missing_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Outgoing> queue_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace korvane
