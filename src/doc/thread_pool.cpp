#include "doc/thread_pool.h"

#include "doc/thread_parts.h"

#include <algorithm>

namespace korvane {

namespace {

// The pool whose parts this thread is running, if any: a run from inside
// one must not wait for the workers it is keeping busy.
thread_local const ThreadPool* t_running_for = nullptr;

using Uint128 = unsigned __int128;

uint64_t share_of(uint64_t n, unsigned part, unsigned parts) {
  return static_cast<uint64_t>(Uint128{n} * part / parts);
}

// Runs every part on this thread, with the same error rule as a pooled run.
void run_inline(unsigned parts, const std::function<void(unsigned)>& part) {
  std::exception_ptr error;
  for (unsigned i = 0; i < parts; ++i) {
    try {
      part(i);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

std::pair<uint64_t, uint64_t> split_range(uint64_t n, unsigned part, unsigned parts) {
  if (parts == 0) return {0, n};
  part = std::min(part, parts);
  return {share_of(n, part, parts), share_of(n, std::min(part + 1, parts), parts)};
}

unsigned parts_for(const ThreadPool* pool, uint64_t n, uint64_t min_part) {
  const uint64_t most = min_part ? n / min_part : n;
  return static_cast<unsigned>(std::clamp<uint64_t>(most, 1, parts_for(pool)));
}

void run_parts(ThreadPool* pool, unsigned parts, const std::function<void(unsigned)>& part) {
  if (pool) {
    pool->run(parts, part);
  } else {
    run_inline(parts, part);
  }
}

void run_in_parts(ThreadPool* pool, uint64_t n, const std::function<void(uint64_t lo, uint64_t hi)>& f) {
  const unsigned parts = parts_for(pool, n, uint64_t{1} << 20);
  run_parts(parts > 1 ? pool : nullptr, parts, [&](unsigned part) {
    const auto [lo, hi] = split_range(n, part, parts);
    f(lo, hi);
  });
}

unsigned ThreadPool::default_threads() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) n = 2;
  return std::min(n, kMaxThreads);
}

ThreadPool::ThreadPool(unsigned threads, StartThread start)
    : threads_(std::clamp(threads, 1u, kMaxThreads)), start_(std::move(start)) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& w : workers_) w.join();
}

void ThreadPool::start_workers() {
  started_ = true;
  // Room for every worker first: a started thread that could not be kept
  // would end the program when it goes.
  try {
    workers_.reserve(threads_ - 1);
  } catch (...) {
    return;  // no workers: the calling thread takes every part
  }
  for (unsigned k = 1; k < threads_; ++k) {
    std::function<void()> body = [this] { worker_loop(); };
    try {
      std::thread t = start_ ? start_(std::move(body)) : std::thread(std::move(body));
      if (t.joinable()) workers_.push_back(std::move(t));
    } catch (...) {
      // Fewer workers: the calling thread takes their parts.
    }
  }
}

void ThreadPool::worker_loop() {
  t_running_for = this;
  uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || (job_open_ && generation_ != seen); });
    if (stop_) return;
    seen = generation_;
    ++busy_workers_;
    lock.unlock();
    work_on_job();
    lock.lock();
    if (--busy_workers_ == 0) finished_.notify_all();
  }
}

void ThreadPool::work_on_job() {
  for (;;) {
    unsigned i;
    {
      std::lock_guard lock(mutex_);
      if (next_part_ >= job_parts_) return;
      i = next_part_++;
    }
    // The job stays in place until every claimed part is done.
    try {
      (*job_)(i);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (++parts_done_ == job_parts_) finished_.notify_all();
  }
}

void ThreadPool::run(unsigned parts, const std::function<void(unsigned)>& part) {
  if (parts == 0) return;
  if (parts == 1 || threads_ == 1 || t_running_for == this) {
    run_inline(parts, part);
    return;
  }
  std::lock_guard run_lock(run_mutex_);
  if (!started_) start_workers();
  if (workers_.empty()) {
    run_inline(parts, part);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    job_ = &part;
    job_parts_ = parts;
    next_part_ = 0;
    parts_done_ = 0;
    error_ = nullptr;
    job_open_ = true;
    ++generation_;
  }
  wake_.notify_all();

  const ThreadPool* outer = t_running_for;
  t_running_for = this;
  work_on_job();
  t_running_for = outer;

  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    // Also wait for workers that woke late and found nothing left, so that
    // none of them still looks at this job when the next one is set up.
    finished_.wait(lock, [&] { return parts_done_ == job_parts_ && busy_workers_ == 0; });
    job_open_ = false;
    job_ = nullptr;
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace korvane
