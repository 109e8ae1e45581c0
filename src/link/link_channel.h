#pragma once
// The queue between the link's reader threads and the window. Readers hold
// it by reference count, so a reader that outlives its window still has a
// queue to push to; once the window has closed it, pushes are dropped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "link/link_command.h"

namespace korvane {

class LinkChannel {
 public:
  // False when the channel is closed and the command was dropped.
  bool push(const LinkCommand& command);
  // Everything queued so far, in arrival order, without waiting.
  std::vector<LinkCommand> drain();
  // The sender found no window with this process id to send to.
  void push_missing_peer(uint32_t pid);
  // Those process ids so far, without waiting.
  std::vector<uint32_t> drain_missing_peers();
  void close();

 private:
  std::mutex lock_;
  std::vector<LinkCommand> queue_;
  std::vector<uint32_t> missing_;
  std::atomic<bool> missing_pending_{false};
  std::atomic<bool> pending_{false};  // lets the frame see an empty queue without the lock
  bool closed_ = false;
};

using LinkChannelPtr = std::shared_ptr<LinkChannel>;

}  // namespace korvane
