#pragma once
// This window's end of the link: the loopback socket it listens on, the
// listener thread that reads the connections, the channel it fills, the
// sender thread, its presence file in the registry and the values last
// written there. Releasing it deletes the presence file, closes the
// channel, stops the listener (ending the connections it still reads) and
// lets the sender finish.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/link_channel.h"
#include "link/link_command.h"
#include "link/link_registry.h"
#include "link/link_sender.h"

namespace korvane {

class LinkEndpoint {
 public:
  ~LinkEndpoint();
  LinkEndpoint(const LinkEndpoint&) = delete;
  LinkEndpoint& operator=(const LinkEndpoint&) = delete;

  // Binds 127.0.0.1 on a port the system chooses, listens and starts the
  // listener, which calls `wake` after each command it queues. The
  // presence file goes into `registry` (none: no presence file). Null when
  // the socket cannot be set up.
  // `lookup` finds a window's port for send_to_pid; none: the registry with
  // a probe of each port.
  static std::unique_ptr<LinkEndpoint> start(uint32_t pid, std::optional<std::filesystem::path> registry,
                                             std::function<void()> wake, PeerPortLookup lookup = {});

  uint16_t port() const { return port_; }
  uint32_t pid() const { return pid_; }
  // Empty when the registry could not be had.
  const std::filesystem::path& presence_path() const { return presence_path_; }
  const std::filesystem::path& registry() const { return registry_; }

  // Every command received so far, in arrival order, without waiting.
  std::vector<LinkCommand> drain() { return channel_->drain(); }
  // Queues a command for the window listening on `port`; returns at once.
  void send(uint16_t port, const LinkCommand& command) { sender_.send(port, command); }
  // Queues a command for the window with that process id; returns at once.
  // The sender looks the window up; when none answers, its process id comes
  // back through drain_missing_peers().
  void send_to_pid(uint32_t pid, const LinkCommand& command) { sender_.send_to_pid(pid, command); }
  std::vector<uint32_t> drain_missing_peers() { return channel_->drain_missing_peers(); }

  // Values last written to the presence file.
  std::string name;
  std::optional<LinkPosition> position;
  float bpm = 0.0f;

 private:
  LinkEndpoint() = default;
  void listen_loop();

  int listen_fd_ = -1;
  int stop_fd_ = -1;  // readable once the endpoint is being released
  uint16_t port_ = 0;
  uint32_t pid_ = 0;
  std::filesystem::path registry_;
  std::filesystem::path presence_path_;
  std::function<void()> wake_;
  LinkChannelPtr channel_ = std::make_shared<LinkChannel>();
  LinkSender sender_;
  std::thread listener_;
};

// The other live windows in the endpoint's registry (none without one).
std::vector<LinkPeer> list_linked_windows(const LinkEndpoint& endpoint);

// Writes the endpoint's port and last written values to its presence file,
// replacing it whole; failures are silent.
void write_presence_file(const LinkEndpoint& endpoint);

// The per-frame rewrite rule: the name or tempo changed, the position moved
// by more than 4 points on either axis, or it appeared or disappeared.
bool presence_changed(const LinkEndpoint& endpoint, const std::string& name, float bpm,
                      std::optional<LinkPosition> position);

}  // namespace korvane
