#pragma once
// Opening off the window's thread. Reading and decoding a file may take
// seconds, or never end on a file system that does not answer: they run as
// a job of their own while the window paints, its status row naming the
// file and how far the reading got. Escape gives the open up and leaves the
// window as it was; input made while the file is read is dropped, never
// applied to the document that arrives. What was read is put in place on
// the window's thread, in the frame that finds it done.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "io/read_cancel.h"

namespace korvane {

// Puts what a job read in place, on the window's thread.
using OpenApply = std::function<void(AppState&)>;
// Reads on the job's thread: owns all it uses, nothing of the window.
using OpenWork = std::function<OpenApply(const std::atomic<bool>& given_up)>;

// The pool a job's work reads with: the window's where the work runs at
// once, else one of the job's own, so that a read that never ends holds
// nothing of the window's. Captured by the work, `own` keeps it.
struct OpenPool {
  std::shared_ptr<ThreadPool> own;
  ThreadPool* pool = nullptr;
};
OpenPool pool_for_open(AppState& app);

// An open to run: what is read, how the status row names it, the work.
struct OpenRequest {
  std::string path;  // the file read, whose progress is shown
  std::string name;
  // What a failure of the work or its putting in place says could not be
  // done, in the status row; empty: "open {path}", in a box, as opens say.
  std::string action;
  OpenWork work;
  // Told on the window's thread when the open is given up or done with.
  std::function<void()> on_give_up = {};
  // True while the work waits for another window to let go of the folder.
  std::shared_ptr<const std::atomic<bool>> waiting_for_folder = {};
};

// What a work's reader asks before every block: whether the open is still
// wanted, so that Escape stops the reading or decoding within a block.
KeepReading keep_while_wanted(const std::atomic<bool>& given_up);

// Starts the open; one asked for while another reads starts after it (the
// files of one drop). Where the state opens at once
// (AppState::open_in_background unset) the work runs here and now.
void start_open_job(AppState& app, OpenRequest request);

// Every frame, before anything acts on the frame's input: Escape gives the
// open up, other keys, clicks, wheels and drops are dropped; a job done is
// put in place (a failure of its work opens the error box, as an open's
// failure does); the status row says how far the reading got.
void open_job_step(AppState& app, FrameEvents& events);

// Gives the open up: nothing changes but the status row.
void cancel_open_job(AppState& app);

// The status row while `name` is read: "Opening {name}: 35 % (Esc cancels)",
// or the seconds since it began where the reading's offset cannot be seen.
std::string opening_status_text(const std::string& name, std::optional<double> fraction, int64_t seconds);
// The status row while the folder of the project `name` is held by another
// window, with the seconds since the open began: "Opening {name}: waiting
// 12 s for another Korvane window (Esc cancels)".
std::string waiting_status_text(const std::string& name, int64_t seconds);

}  // namespace korvane
