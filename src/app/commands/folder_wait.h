#pragma once
// Waiting for a project folder that another window holds. The window's
// thread never waits for the folder's lock: a thread of its own tries it
// while the window paints a box that says what it waits for, with a way to
// cancel, and the open or save goes on in a later frame once it is taken.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

// Gives up the wait: nothing is opened or saved.
void cancel_folder_wait(AppState& app);

}  // namespace korvane
