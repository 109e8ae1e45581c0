/*
 * Destroys audio streams away from the calling thread. Streams are destroyed either one after
 * another on a single process-wide closer thread with a bounded wait, or each on its own detached
 * thread that sets a flag when done. The gate helpers close a StreamGate and then poll until its
 * inside count reaches zero, giving up after the bound.
 */
#include "engine/stream_closer.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "engine/stream_gate.h"

namespace korvane {

// Polls every 200 µs against a steady-clock deadline. A bound of 0 still checks the count once.
bool wait_until_gate_empty(const StreamGate& gate, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (gate.inside.load(std::memory_order_seq_cst) != 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool shut_gate(StreamGate& gate, std::chrono::milliseconds bound) {
  // seq_cst orders this store before the count loads made in the wait.
  gate.open.store(false, std::memory_order_seq_cst);
  return wait_until_gate_empty(gate, bound);
}

namespace {

// One thread for the process, started on first use. It is never stopped: a
// close still running at exit must not be waited for either.
class Closer {
 public:
  Closer() : thread_([this] { run(); }) { thread_.detach(); }

  std::future<void> add(AudioStreamPtr stream) {
    Job job{std::move(stream), {}};
    std::future<void> done = job.done.get_future();
    {
      std::lock_guard g(lock_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
    return done;
  }

 private:
  struct Job {
    AudioStreamPtr stream;
    std::promise<void> done;
  };

  void run() {
    std::unique_lock lk(lock_);
    for (;;) {
      cv_.wait(lk, [this] { return !jobs_.empty(); });
      // Jobs run one at a time, in arrival order. The lock is released while a stream is
      // destroyed, so add can queue more jobs meanwhile.
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lk.unlock();
      job.stream.reset();
      // The promise is set even when the caller has stopped waiting.
      job.done.set_value();
      lk.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  std::thread thread_;
};

Closer& closer() {
  static Closer* c = new Closer;  // never destroyed, as its thread never ends
  return *c;
}

}  // namespace

std::shared_ptr<const std::atomic<bool>> close_stream_later(AudioStreamPtr stream) {
  // A null stream counts as gone at once.
  auto gone = std::make_shared<std::atomic<bool>>(!stream);
  if (!stream) return gone;
  std::thread([stream = std::move(stream), gone]() mutable {
    stream.reset();
    gone->store(true, std::memory_order_release);
  }).detach();
  return gone;
}

bool close_stream(AudioStreamPtr stream, std::chrono::milliseconds bound) {
  if (!stream) return true;
  // On a timeout this returns false, but the stream is still destroyed later on the closer thread.
  return closer().add(std::move(stream)).wait_for(bound) == std::future_status::ready;
}

}  // namespace korvane
