/*
 * Turns stream errors into rate-limited lines on standard error and a post to the window's error
 * slot. ErrorLineLimit decides, without locks and separately for each kind, whether an error gets
 * a line. ErrorDebounce holds the newest error of a burst until 500 ms pass with no new one.
 * make_stream_error_callback either reports each error at once or hands it to a
 * CoalescingReporter. That reporter's thread feeds the debounce and reports each error as it falls
 * due, together with the count for its burst.
 */
#include "engine/stream_errors.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <string_view>
#include <mutex>
#include <thread>
#include <utility>

namespace korvane {

bool ErrorLineLimit::take(const AudioError& error, Clock::time_point now, uint64_t& passed_over, uint64_t count) {
  count = std::max<uint64_t>(count, 1);
  // Kinds beyond the table share the last slot.
  const size_t k = std::min(static_cast<size_t>(error.kind), kKinds - 1);
  const int64_t t = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const int64_t gap = std::chrono::duration_cast<std::chrono::nanoseconds>(kGap).count();
  const uint64_t text = std::hash<std::string_view>{}(error.text_view());
  int64_t last = last_line_[k].load();
  // A repeat has the same kind and the same text hash within 5 s. A changed text gets a line at
  // once.
  const bool repeat = last != kNever && t - last < gap && last_text_[k].load() == text;
  // Of errors arriving together from several threads, one gets the line.
  if (repeat || !last_line_[k].compare_exchange_strong(last, t)) {
    passed_over_[k].fetch_add(count);
    return false;
  }
  last_text_[k].store(text);
  // The rest of the burst counts as passed over. For example, 3 passed over earlier and a count of
  // 4 report 3 + 3 = 6.
  passed_over = passed_over_[k].exchange(0) + (count - 1);
  return true;
}

void write_stream_error_line(const AudioError& error, ErrorLineLimit& limit, uint64_t count) {
  uint64_t passed_over = 0;
  if (!limit.take(error, ErrorLineLimit::Clock::now(), passed_over, count)) return;
  // Formatted into a fixed buffer: no allocation on the audio thread.
  char line[1024];
  auto r = passed_over ? fmt::format_to_n(line, sizeof line - 1, "audio stream error: {} ({} more since the last)",
                                          error.text_view(), passed_over)
                       : fmt::format_to_n(line, sizeof line - 1, "audio stream error: {}", error.text_view());
  // format_to_n returns the untruncated size, so n is clamped to the buffer. The byte kept free
  // holds the newline.
  size_t n = std::min(r.size, sizeof line - 1);
  line[n++] = '\n';
  // A window without standard error loses the line, nothing else.
  [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, line, n);
}

void audio_stream_error_callback(AudioError error, uint64_t count) {
  // One limit is shared by every stream of the program.
  static ErrorLineLimit limit;
  write_stream_error_line(error, limit, count);
}

void ErrorDebounce::arrive(AudioError error, Clock::time_point now) {
  pending_ = std::move(error);
  ++count_;
  // Each arrival restarts the quiet period, so errors arriving 300 ms apart keep putting off the
  // report.
  deadline_ = now + kQuiet;
}

std::optional<AudioError> ErrorDebounce::due(Clock::time_point now) {
  if (!pending_ || now < deadline_) return std::nullopt;
  auto e = std::move(pending_);
  pending_.reset();
  // The burst's count goes with this error, and counting starts again at 0.
  due_count_ = std::exchange(count_, 0);
  return e;
}

std::optional<ErrorDebounce::Clock::time_point> ErrorDebounce::deadline() const {
  if (!pending_) return std::nullopt;
  return deadline_;
}

namespace {

void report(EngineShared& shared, AudioError error, uint64_t count = 1) {
  // Every reported error reaches the window's slot, even when the line limit writes nothing.
  shared.stream_error.post(error.text_view());
  audio_stream_error_callback(std::move(error), count);
}

// The event thread of one stream: receives its errors and reports them once
// a burst is over. Ends, dropping a pending error, when the stream is gone.
class CoalescingReporter {
 public:
  explicit CoalescingReporter(std::shared_ptr<EngineShared> shared)
      : shared_(std::move(shared)), thread_([this] { report_asio_stream_errors(); }) {}

  ~CoalescingReporter() {
    {
      std::lock_guard g(lock_);
      closed_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  void send(AudioError e) {
    {
      std::lock_guard g(lock_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }

 private:
  void report_asio_stream_errors() {
    ErrorDebounce debounce;
    std::unique_lock lk(lock_);
    for (;;) {
      // The thread wakes for a new event, for a close, or at the pending error's deadline.
      auto ready = [this] { return !events_.empty() || closed_; };
      if (auto deadline = debounce.deadline())
        cv_.wait_until(lk, *deadline, ready);
      else
        cv_.wait(lk, ready);
      while (!events_.empty()) {
        debounce.arrive(std::move(events_.front()), ErrorDebounce::Clock::now());
        events_.pop_front();
      }
      // On a close, the queue is first drained into the debounce and then the pending error is
      // dropped.
      if (closed_) {
        debounce.close();
        return;
      }
      if (auto e = debounce.due(ErrorDebounce::Clock::now())) {
        // The error is reported without the lock, so send never waits for the report to finish.
        lk.unlock();
        report(*shared_, std::move(*e), debounce.due_count());
        lk.lock();
      }
    }
  }

  std::shared_ptr<EngineShared> shared_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<AudioError> events_;
  bool closed_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace

StreamErrorCallback make_stream_error_callback(std::shared_ptr<EngineShared> shared, bool coalesce) {
  // Without coalescing, each error is reported on the thread that raised it, with a count of 1.
  if (!coalesce) return [shared = std::move(shared)](AudioError e) { report(*shared, std::move(e)); };
  auto reporter = std::make_shared<CoalescingReporter>(std::move(shared));
  // Every copy of the callback shares the reporter. Dropping the last copy runs the reporter's
  // destructor, which joins its thread.
  return [reporter = std::move(reporter)](AudioError e) { reporter->send(std::move(e)); };
}

}  // namespace korvane
