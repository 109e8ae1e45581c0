#pragma once
// The newest error of a running stream, kept for the window (status line,
// stopping a recording). The audio or event thread posts without waiting
// and without allocating: the text goes into room made up front, and a post
// that finds the lock busy still counts.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class StreamErrorSlot {
 public:
  static constexpr size_t kTextRoom = 512;

  StreamErrorSlot() { text_.reserve(kTextRoom); }

  void post(std::string_view text) noexcept {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) text_.assign(text.substr(0, kTextRoom));
    posted_.fetch_add(1, std::memory_order_release);
  }

  // Window side: the newest text when any error came since the last take.
  std::optional<std::string> take() {
    const uint32_t n = posted_.load(std::memory_order_acquire);
    if (n == taken_) return std::nullopt;
    taken_ = n;
    std::lock_guard lock(mutex_);
    return text_;
  }

  uint32_t posted() const { return posted_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::string text_;
  std::atomic<uint32_t> posted_{0};
  uint32_t taken_ = 0;  // window thread only
};

}  // namespace korvane
