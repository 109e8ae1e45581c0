#pragma once
// Work that may wait on a disk, a lock or a server, on a thread of its own,
// so that the window's thread never waits for it: the window paints and
// looks for the answer in its frames. Giving a job up never waits either:
// its thread is let go, told that it was given up, and drops its answer
// when it comes (a read of a file system that never answers may never end).
// The work therefore owns all it uses: nothing of the window.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace korvane {

template <class Answer>
class BackgroundJob {
 public:
  // Runs on the job's thread; `given_up` turns true when the window no
  // longer wants the answer, so that work that can stop early does.
  using Work = std::function<Answer(const std::atomic<bool>& given_up)>;

  // Starts the thread; `wake` (from that thread) asks the window for a
  // frame once the answer is there. Throws when no thread can start.
  BackgroundJob(Work work, std::function<void()> wake) : state_(std::make_shared<State>()) {
    state_->wake = std::move(wake);
    std::thread([state = state_, work = std::move(work)] {
      std::optional<Answer> answer;
      std::exception_ptr failure;
      try {
        answer.emplace(work(state->given_up));
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard guard(state->mutex);
      if (state->given_up.load()) return;  // the answer goes with this thread
      state->answer = std::move(answer);
      state->failure = failure;
      state->done = true;
      if (state->wake) state->wake();
    }).detach();
  }
  ~BackgroundJob() {
    std::lock_guard guard(state_->mutex);
    state_->given_up.store(true);
  }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Whether the work has ended and its answer waits to be collected.
  bool done() const {
    std::lock_guard guard(state_->mutex);
    return state_->done;
  }

  // The answer once the work has ended, once; a failure of the work is
  // thrown here, on the window's thread.
  std::optional<Answer> collect() {
    std::lock_guard guard(state_->mutex);
    if (!state_->done) return std::nullopt;
    state_->done = false;
    if (state_->failure) std::rethrow_exception(std::exchange(state_->failure, nullptr));
    return std::exchange(state_->answer, std::nullopt);
  }

 private:
  struct State {
    std::mutex mutex;
    std::atomic<bool> given_up{false};
    bool done = false;
    std::optional<Answer> answer;
    std::exception_ptr failure;
    std::function<void()> wake;
  };
  std::shared_ptr<State> state_;
};

}  // namespace korvane
