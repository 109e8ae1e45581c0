#pragma once
// A small pool of worker threads for work split across cores: loading a
// file, building peak summaries, computing the spectrogram. Each window owns
// one (AppState::pool), made when the window is created; its workers start
// the first time it runs something and live until the pool goes.
//
// Use:
//   pool.run(parts, [&](unsigned i) { auto [lo, hi] = split_range(n, i, parts); ... });
// calls the function once for every part i in [0, parts), on the workers and
// on the calling thread, and returns when every part has returned. Parts are
// handed out one at a time to whichever thread is free, so `parts` may exceed
// the number of threads (tests fix it to split the same way on every
// machine). A worker that could not be started takes no part: the calling
// thread runs what is left, so run() always completes. The first exception a
// part throws is rethrown by run() once every part has ended.
//
// A run from inside a part (or from a worker) runs all of its parts on that
// thread; runs from two other threads take turns. Never call it on an audio
// thread: it blocks until the parts are done.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace korvane {

// Part `part` of `parts` near-equal pieces of [0, n): [begin, end). The
// pieces cover [0, n) in order without gaps; some are empty when n < parts.
std::pair<uint64_t, uint64_t> split_range(uint64_t n, unsigned part, unsigned parts);

class ThreadPool {
 public:
  static constexpr unsigned kMaxThreads = 8;

  // The cores the system reports (2 when it does not say), at most 8.
  static unsigned default_threads();

  // Starts a worker running `body`, or throws when it cannot (as
  // std::thread's constructor does). Replaceable for tests.
  using StartThread = std::function<std::thread(std::function<void()> body)>;

  // A pool of `threads` threads, the calling thread of run() included
  // (so threads − 1 workers); clamped to 1..kMaxThreads.
  explicit ThreadPool(unsigned threads = default_threads(), StartThread start = {});
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The threads a run may use, the caller's included: the default part count.
  unsigned threads() const { return threads_; }

  // Calls part(i) for i in [0, parts); returns when all have returned.
  void run(unsigned parts, const std::function<void(unsigned part)>& part);
  void run(const std::function<void(unsigned part)>& part) { run(threads_, part); }

 private:
  void start_workers();
  void worker_loop();
  // Claims parts of the current job until none is left.
  void work_on_job();

  const unsigned threads_;
  StartThread start_;
  bool started_ = false;
  std::vector<std::thread> workers_;

  std::mutex run_mutex_;  // one run at a time

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  bool stop_ = false;
  uint64_t generation_ = 0;  // bumped for every job
  bool job_open_ = false;
  const std::function<void(unsigned)>* job_ = nullptr;
  unsigned job_parts_ = 0;
  unsigned next_part_ = 0;
  unsigned parts_done_ = 0;
  unsigned busy_workers_ = 0;
  std::exception_ptr error_;
};

// The parts a job splits into on `pool`: its thread count, 1 without a pool.
inline unsigned parts_for(const ThreadPool* pool) { return pool ? pool->threads() : 1; }

// pool->run(parts, part), or every part in turn on this thread without a pool.
void run_parts(ThreadPool* pool, unsigned parts, const std::function<void(unsigned part)>& part);

}  // namespace korvane
