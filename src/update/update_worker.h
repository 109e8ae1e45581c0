#pragma once
// One window's update state behind its lock, and the thread that checks or
// installs. Readers take copies; a thread replaces the value once, at its
// end, and wakes the window to show it.
#include <functional>
#include <mutex>
#include <thread>

#include "platform/hidden_command.h"
#include "update/update_setup.h"
#include "update/update_state.h"

namespace korvane {

class UpdateWorker {
 public:
  explicit UpdateWorker(UpdateSetup setup, std::function<void()> wake = {});
  // Ends a running curl or tar by its pid and waits for the thread.
  ~UpdateWorker();
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  UpdateState snapshot() const;
  // Replaces the value, then wakes the window.
  void set(UpdateState state);

  // Starts a check unless one runs or an install does; true when started.
  bool start_check();
  // Sets Installing and starts the install of `info`.
  void start_install(UpdateInfo info);

  const UpdateSetup& setup() const { return setup_; }

 private:
  void start(std::function<UpdateState()> body);

  UpdateSetup setup_;
  const std::function<void()> wake_;  // asks the window for a frame
  mutable std::mutex lock_;
  UpdateState state_;
  RunningChild child_;
  std::thread thread_;
};

}  // namespace korvane
