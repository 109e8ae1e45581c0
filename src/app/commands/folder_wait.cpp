#include "app/commands/folder_wait.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace korvane {

// The thread that tries the lock, and what it hands over. The lock, once
// taken, waits here until the window collects it; a wait given up lets it
// go with the thread.
class FolderWait {
 public:
  FolderWait(std::filesystem::path folder, std::function<void()> wake, FolderAction then)
      : then_(std::move(then)), thread_([this, folder = std::move(folder), wake = std::move(wake)] {
          while (!cancelled_.load()) {
            if (auto lock = ProjectFolderLock::try_take(folder)) {
              {
                std::lock_guard guard(mutex_);
                lock_ = std::move(lock);
              }
              if (wake) wake();
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~FolderWait() {
    cancelled_.store(true);
    thread_.join();
  }
  FolderWait(const FolderWait&) = delete;
  FolderWait& operator=(const FolderWait&) = delete;

  std::optional<ProjectFolderLock> collect() {
    std::lock_guard guard(mutex_);
    return std::exchange(lock_, std::nullopt);
  }
  FolderAction& then() { return then_; }

 private:
  FolderAction then_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::optional<ProjectFolderLock> lock_;
  std::thread thread_;  // last: it starts once the rest is made
};

void with_folder_lock(AppState& app, const std::filesystem::path& folder, std::string doing, FolderAction then) {
  // One wait at a time, and none given up without the user's word: a save
  // asked for must not vanish because an open was asked for after it.
  if (app.folder_wait) {
    set_status(app, "Still waiting for another Korvane window; cancel the wait first");
    return;
  }
  if (auto lock = ProjectFolderLock::try_take(folder)) {
    then(app, std::move(*lock));
    return;
  }
  app.folder_wait = std::make_shared<FolderWait>(folder, app.wake, std::move(then));
  app.folder_wait_since = app.clock->now();
  app.dialog = Dialog{Dialog::WaitingForFolder{std::move(doing)}};
}

void folder_wait_step(AppState& app) {
  if (!app.folder_wait) return;
  std::optional<ProjectFolderLock> lock = app.folder_wait->collect();
  if (!lock) return;
  FolderAction then = std::move(app.folder_wait->then());
  app.folder_wait.reset();
  if (app.dialog && std::holds_alternative<Dialog::WaitingForFolder>(app.dialog->kind)) app.dialog.reset();
  then(app, std::move(*lock));
}

void cancel_folder_wait(AppState& app) {
  app.folder_wait.reset();
  if (app.dialog && std::holds_alternative<Dialog::WaitingForFolder>(app.dialog->kind)) app.dialog.reset();
}

}  // namespace korvane
