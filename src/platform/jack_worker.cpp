#include "platform/jack_worker.h"

#include <atomic>
#include <deque>
#include <thread>

namespace korvane {

namespace jack_worker_detail {

namespace {

thread_local bool t_on_worker = false;

// One thread for the process, started on first use and never stopped: a
// call still out at exit is not waited for either.
class Worker {
 public:
  Worker() : thread_([this] { run(); }) { thread_.detach(); }

  bool stalled() const { return stalled_.load(std::memory_order_acquire); }
  void note_stalled() { stalled_.store(true, std::memory_order_release); }

  bool post(std::shared_ptr<Task> task) {
    if (stalled()) return false;
    enqueue(std::move(task));
    return true;
  }

  void enqueue(std::shared_ptr<Task> task) {
    {
      std::lock_guard g(lock_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void run() {
    t_on_worker = true;
    std::unique_lock lk(lock_);
    for (;;) {
      cv_.wait(lk, [this] { return !tasks_.empty(); });
      std::shared_ptr<Task> task = std::move(tasks_.front());
      tasks_.pop_front();
      lk.unlock();
      bool wanted;
      {
        std::lock_guard g(task->lock);
        wanted = !task->abandoned;
      }
      if (wanted) task->run();
      // Back (or past a call nobody waits for): the next call finds out
      // afresh whether the server answers.
      stalled_.store(false, std::memory_order_release);
      task.reset();
      lk.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Task>> tasks_;
  std::atomic<bool> stalled_{false};
  std::thread thread_;  // last: starts once the rest is built
};

Worker& worker() {
  static Worker* w = new Worker;  // never destroyed, as its thread never ends
  return *w;
}

}  // namespace

bool post(std::shared_ptr<Task> task) { return worker().post(std::move(task)); }
void enqueue(std::shared_ptr<Task> task) { worker().enqueue(std::move(task)); }
void note_stalled() { worker().note_stalled(); }
bool on_worker_thread() { return t_on_worker; }

}  // namespace jack_worker_detail

bool jack_server_stalled() { return jack_worker_detail::worker().stalled(); }

void run_on_jack_thread(std::function<void()> job, std::chrono::milliseconds wait) {
  using namespace jack_worker_detail;
  if (on_worker_thread()) return job();
  struct Plain : Task {
    std::function<void()> job;
    void run() override {
      job();
      std::lock_guard g(lock);
      done = true;
      cv.notify_all();
    }
  };
  auto task = std::make_shared<Plain>();
  task->job = std::move(job);
  const bool stalled = worker().stalled();
  enqueue(task);
  if (stalled) return;
  std::unique_lock g(task->lock);
  if (!task->cv.wait_for(g, wait, [&] { return task->done; })) note_stalled();
}

}  // namespace korvane
