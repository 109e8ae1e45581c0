#include "link/link_channel.h"

namespace korvane {

bool LinkChannel::push(const LinkCommand& command) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return false;
  queue_.push_back(command);
  return true;
}

std::vector<LinkCommand> LinkChannel::drain() {
  std::vector<LinkCommand> out;
  std::lock_guard<std::mutex> hold(lock_);
  out.swap(queue_);
  return out;
}

void LinkChannel::close() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  queue_.clear();
}

}  // namespace korvane
