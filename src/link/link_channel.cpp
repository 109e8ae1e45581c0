#include "link/link_channel.h"

namespace korvane {

bool LinkChannel::push(const LinkCommand& command) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return false;
  queue_.push_back(command);
  pending_.store(true, std::memory_order_release);
  return true;
}

std::vector<LinkCommand> LinkChannel::drain() {
  std::vector<LinkCommand> out;
  if (!pending_.load(std::memory_order_acquire)) return out;
  std::lock_guard<std::mutex> hold(lock_);
  out.swap(queue_);
  pending_.store(false, std::memory_order_relaxed);
  return out;
}

void LinkChannel::close() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  queue_.clear();
  pending_.store(false, std::memory_order_relaxed);
}

}  // namespace korvane
