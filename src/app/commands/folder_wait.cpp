/*
 * Lets an open or a save go on only once it holds a project folder's lock, without the window's
 * thread ever waiting for it. with_folder_lock runs the action at once when the lock is free.
 * Otherwise it parks the action in a FolderWait, whose background job tries the lock every 20 ms,
 * and folder_wait_step, called each frame, collects the lock and runs the action. app.folder_wait
 * is the single slot all of these share: it is set while a wait runs and reset on success or
 * cancel. FolderHold guards a reading job's lock with a mutex, because the window's give_up and
 * the job's hold and written can come at the same time.
 */
#include "app/commands/folder_wait.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/commands/background_job.h"

namespace korvane {

// The thread that tries the lock, and what it hands over. The lock, once
// taken, waits in the job until the window collects it; a wait given up
// lets it go with the thread.
std::optional<ProjectFolderLock> wait_for_folder_lock(const std::filesystem::path& folder,
                                                      const std::atomic<bool>& given_up, std::atomic<bool>* waiting) {
  // given_up is read before each try, so a job given up during a nap stops within about 20 ms and
  // answers nullopt.
  while (!given_up.load()) {
    if (auto lock = ProjectFolderLock::try_take(folder)) {
      if (waiting) waiting->store(false);
      return lock;
    }
    if (waiting) waiting->store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// When the job was given up before it got here, nullptr is returned and `lock` is destroyed on
// return, so the folder goes free at once.
const ProjectFolderLock* FolderHold::hold(ProjectFolderLock lock) {
  std::lock_guard guard(mutex_);
  if (given_up_) return nullptr;
  lock_ = std::move(lock);
  writing_ = true;
  return &*lock_;
}

bool FolderHold::written() {
  std::lock_guard guard(mutex_);
  writing_ = false;
  // A give_up that came while writing left the lock in place, so it is released here instead.
  if (given_up_) lock_.reset();
  return !given_up_;
}

void FolderHold::let_go() {
  std::lock_guard guard(mutex_);
  lock_.reset();
}

void FolderHold::give_up() {
  std::lock_guard guard(mutex_);
  given_up_ = true;
  // While the job writes, the lock stays for written() to release, so other windows cannot enter a
  // half-written folder.
  if (!writing_) lock_.reset();
}

class FolderWait {
 public:
  FolderWait(std::filesystem::path folder, std::function<void()> wake, std::string doing, FolderAction then)
      : doing_(std::move(doing)), then_(std::move(then)),
        job_(
            [folder = std::move(folder)](const std::atomic<bool>& given_up) {
              return wait_for_folder_lock(folder, given_up);
            },
            std::move(wake)) {}

  std::optional<ProjectFolderLock> collect() {
    // An empty outer answer and an empty inner one both come out as nullopt: the caller only
    // learns whether a lock is in hand.
    std::optional<std::optional<ProjectFolderLock>> answer = job_.collect();
    return answer ? std::move(*answer) : std::nullopt;
  }
  FolderAction& then() { return then_; }
  const std::string& doing() const { return doing_; }

 private:
  std::string doing_;
  FolderAction then_;
  BackgroundJob<std::optional<ProjectFolderLock>> job_;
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
  // `doing` is copied into the wait here, for save_waits, before it is moved into the box's text
  // below; the reverse order would hand the wait an emptied string.
  app.folder_wait = std::make_shared<FolderWait>(folder, app.wake, doing, std::move(then));
  app.folder_wait_since = app.clock->now();
  app.dialog = Dialog{Dialog::WaitingForFolder{std::move(doing)}};
}

void folder_wait_step(AppState& app) {
  if (!app.folder_wait) return;
  std::optional<ProjectFolderLock> lock = app.folder_wait->collect();
  if (!lock) return;
  // The action is taken out and the wait reset before it runs, so the action may itself start a
  // new wait without meeting the one-at-a-time refusal.
  FolderAction then = std::move(app.folder_wait->then());
  app.folder_wait.reset();
  // Only the waiting box is closed; a different dialog opened meanwhile stays up.
  if (app.dialog && std::holds_alternative<Dialog::WaitingForFolder>(app.dialog->kind)) app.dialog.reset();
  then(app, std::move(*lock));
}

void cancel_folder_wait(AppState& app) {
  if (!app.folder_wait) return;
  // save_waits reads the wait, so it must be asked before the reset.
  const bool saving = save_waits(app);
  app.folder_wait.reset();
  if (app.dialog && std::holds_alternative<Dialog::WaitingForFolder>(app.dialog->kind)) app.dialog.reset();
  set_status(app, saving ? "Gave up waiting for another Korvane window: the project was not saved"
                         : "Gave up waiting for another Korvane window: the project was not opened");
}

// Matches the word the caller passed as `doing` when the wait began.
bool save_waits(const AppState& app) { return app.folder_wait && app.folder_wait->doing() == "saving"; }

bool refuse_while_save_waits(AppState& app, std::string_view before) {
  if (!save_waits(app)) return false;
  set_status_owned(app, "The project is saved once another Korvane window lets it go; cancel that wait before " +
                            std::string(before));
  return true;
}

}  // namespace korvane
