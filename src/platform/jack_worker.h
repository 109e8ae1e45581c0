#pragma once
// Calls into a JACK server that may not answer. A stopped or stalled server
// (or libjack's shared metadata database, when it hangs) holds every client
// open, activation and connection until it moves again: for seconds, or for
// good. Such calls run on one thread of the process, and their callers wait
// for each at most kJackAnswerWait. While a call is out longer than that,
// the server is not answering: further calls are refused at once rather
// than queued behind it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace korvane {

inline constexpr std::chrono::milliseconds kJackAnswerWait{1000};

namespace jack_worker_detail {

struct Task {
  virtual ~Task() = default;
  virtual void run() = 0;
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;  // the caller stopped waiting
};

// False, and nothing posted, while the server is not answering.
bool post(std::shared_ptr<Task> task);
// Posted whatever is out there, to run behind it.
void enqueue(std::shared_ptr<Task> task);
// A caller stopped waiting for a call that is still out: the server is not
// answering until the thread is back.
void note_stalled();
bool on_worker_thread();

}  // namespace jack_worker_detail

// A caller stopped waiting for a call that has not come back yet.
bool jack_server_stalled();

// Runs `job` on the JACK thread (at once when already there). None when it
// did not come back within `wait` (its result, when it comes, is dropped on
// that thread) or when the server is not answering.
template <class T>
std::optional<T> call_jack_server(std::function<T()> job, std::chrono::milliseconds wait = kJackAnswerWait) {
  using namespace jack_worker_detail;
  if (on_worker_thread()) return job();
  struct Typed : Task {
    std::function<T()> job;
    std::optional<T> result;
    void run() override {
      std::optional<T> value(job());  // dropped after the lock when nobody waits
      std::lock_guard g(lock);
      if (!abandoned) result = std::move(value);
      done = true;
      cv.notify_all();
    }
  };
  auto task = std::make_shared<Typed>();
  task->job = std::move(job);
  if (!post(task)) return std::nullopt;
  std::unique_lock g(task->lock);
  if (!task->cv.wait_for(g, wait, [&] { return task->done; })) {
    task->abandoned = true;
    note_stalled();
    return std::nullopt;
  }
  return std::move(task->result);
}

// Runs `job` on the JACK thread behind any call still out there, and
// waits for it at most `wait`, not at all while the server is not
// answering. It runs in any case, once the calls before it are back.
void run_on_jack_thread(std::function<void()> job, std::chrono::milliseconds wait = kJackAnswerWait);

}  // namespace korvane
