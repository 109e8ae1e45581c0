/*
 * Runs a check or an install on one thread at a time and publishes its result. start_check and
 * start_install first set Checking or Installing. start then joins any earlier thread and runs the
 * body, whose returned state set stores under the lock before calling wake. The default runner
 * records its child in child_, so the destructor can end it.
 */
#include "update/update_worker.h"

#include "update/install.h"
#include "update/version_check.h"

namespace korvane {

UpdateWorker::UpdateWorker(UpdateSetup setup, std::function<void()> wake)
    : setup_(std::move(setup)), wake_(std::move(wake)) {
  if (!setup_.run)
    setup_.run = [this](const std::string& program, const std::vector<std::string>& args,
                        const CommandLimits& limits) { return run_hidden_command(program, args, &child_, limits); };
}

UpdateWorker::~UpdateWorker() {
  child_.end();
  if (thread_.joinable()) thread_.join();
}

UpdateState UpdateWorker::snapshot() const {
  std::lock_guard g(lock_);
  return state_;
}

void UpdateWorker::set(UpdateState state) {
  {
    std::lock_guard g(lock_);
    state_ = std::move(state);
  }
  if (wake_) wake_();
}

void UpdateWorker::start(std::function<UpdateState()> body) {
  // The previous thread has set its result, so it is at its end.
  if (thread_.joinable()) thread_.join();
  // The thread captures this, so the worker must outlive it; the destructor's join keeps that.
  thread_ = std::thread([this, body = std::move(body)] { set(body()); });
}

bool UpdateWorker::start_check() {
  {
    std::lock_guard g(lock_);
    if (state_.is<UpdateState::Checking>() || state_.is<UpdateState::Installing>()) return false;
  }
  set({UpdateState::Checking{}});
  start([this] { return check_for_update(setup_); });
  return true;
}

void UpdateWorker::start_install(UpdateInfo info) {
  set({UpdateState::Installing{}});
  start([this, info = std::move(info)] { return download_and_install_update(setup_, info); });
}

}  // namespace korvane
