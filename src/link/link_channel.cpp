/*
 * Passes link commands and missing peer process ids from any thread to a draining thread through
 * two queues under one mutex. Each queue has an atomic flag, so a drain of an empty queue takes no
 * lock. After close, pushes are refused and queued items are dropped.
 */
#include "link/link_channel.h"

namespace korvane {

namespace {

// Everything in `queue`, taken under the lock; the flag lets an empty queue
// be seen without taking it.
template <class T>
std::vector<T> take_all(std::mutex& lock, std::vector<T>& queue, std::atomic<bool>& pending) {
  std::vector<T> out;
  // Acquire pairs with the release in push: a true flag means the queue holds the pushed item; a
  // push racing with this check is taken by the next drain.
  if (!pending.load(std::memory_order_acquire)) return out;
  std::lock_guard<std::mutex> hold(lock);
  out.swap(queue);
  // Cleared under the lock together with the swap, so no push can fall between them.
  pending.store(false, std::memory_order_relaxed);
  return out;
}

}  // namespace

bool LinkChannel::push(const LinkCommand& command) {
  std::lock_guard<std::mutex> hold(lock_);
  // After close a command is dropped and the caller told by false.
  if (closed_) return false;
  queue_.push_back(command);
  pending_.store(true, std::memory_order_release);
  return true;
}

std::vector<LinkCommand> LinkChannel::drain() { return take_all(lock_, queue_, pending_); }

void LinkChannel::push_missing_peer(uint32_t pid) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return;
  missing_.push_back(pid);
  missing_pending_.store(true, std::memory_order_release);
}

std::vector<uint32_t> LinkChannel::drain_missing_peers() { return take_all(lock_, missing_, missing_pending_); }

void LinkChannel::close() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  queue_.clear();
  missing_.clear();
  pending_.store(false, std::memory_order_relaxed);
  missing_pending_.store(false, std::memory_order_relaxed);
}

}  // namespace korvane
