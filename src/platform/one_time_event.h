#pragma once
// Something that happens once in a process's life (the GL driver loaded,
// the first frame on screen), for threads that wait for it a limited time.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvane {

class OneTimeEvent {
 public:
  void happen() {
    {
      std::lock_guard guard(mutex_);
      happened_ = true;
    }
    cv_.notify_all();
  }
  // Waits until it has happened, at most `limit`.
  void wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, limit, [&] { return happened_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool happened_ = false;
};

}  // namespace korvane
