#pragma once
// Waiting for a project folder that another window holds. The window's
// thread never waits for the folder's lock: a thread of its own tries it
// while the window paints a box that says what it waits for, with a way to
// cancel, and the open or save goes on in a later frame once it is taken.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "project/save_journal.h"

namespace korvane {

// What goes on once the folder is locked, on the window's thread.
using FolderAction = std::function<void(AppState&, ProjectFolderLock)>;

// Runs `then` now when the folder's lock is free, or starts waiting for it:
// the box says the window waits for another to finish `doing` ("saving",
// "opening") the project. A wait already running is given up.
void with_folder_lock(AppState& app, const std::filesystem::path& folder, std::string doing, FolderAction then);

// Every frame: runs the action whose lock has been taken.
void folder_wait_step(AppState& app);

// Gives up the wait, saying so: nothing is opened or saved.
void cancel_folder_wait(AppState& app);

// Whether a save waits for its folder.
bool save_waits(const AppState& app);
// While a save waits, the window keeps the work it is to save: anything
// that would put other work in its place (`before`: "opening another
// file") is refused with a word, and true returned.
bool refuse_while_save_waits(AppState& app, std::string_view before);

// On a job's thread: tries the folder's lock until it is taken or the job
// is given up; `waiting`, when given, turns true while another window holds
// the folder.
std::optional<ProjectFolderLock> wait_for_folder_lock(const std::filesystem::path& folder,
                                                      const std::atomic<bool>& given_up,
                                                      std::atomic<bool>* waiting = nullptr);

// A folder's lock held by a job that reads the project, which the window
// lets go when it gives the job up, so that a read that never answers does
// not keep the folder from other windows. While the job writes in the
// folder (completing or clearing a save stopped half way) the lock stays
// with it until it has written.
class FolderHold {
 public:
  // The job's: takes the lock over and starts writing; the lock, kept until
  // written(), or none (let go) when the job was given up already.
  const ProjectFolderLock* hold(ProjectFolderLock lock);
  // The job's: writing is over; false (the lock let go) when the job was
  // given up meanwhile.
  bool written();
  // The job's, once it has read all: lets the folder go.
  void let_go();
  // The window's: the job is given up. Never waits on the folder's disk.
  void give_up();

 private:
  std::mutex mutex_;
  std::optional<ProjectFolderLock> lock_;
  bool writing_ = false;
  bool given_up_ = false;
};

}  // namespace korvane
