/*
 * Runs an open's read on a background job and puts its result in place on the window's thread.
 * start_open_job makes one OpenJob at a time and queues later requests on it. open_job_step polls
 * the job each frame: it swallows input, updates the status line, and applies the result once the
 * job is done. cancel_open_job drops the job. With open_in_background off, the work runs and is
 * applied at once. The job's thread records the file's identity in a shared slot, so the window
 * can show read progress.
 */
#include "app/commands/open_job.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "app/commands/background_job.h"
#include "app/commands/failure_boundary.h"
#include "io/read_progress.h"
#include "platform/keys.h"

namespace korvane {

// The job, what it opens and since when, and the identity of the file being
// read once the job's thread has asked its file system for it.
class OpenJob {
 public:
  // The slot is shared between the job's thread and fraction(): the thread stores the file's
  // identity under the mutex before the work starts, so progress can show as soon as the file is
  // known. file_ is declared before job_ so it exists when the thread lambda captures it.
  OpenJob(OpenRequest request, Moment since, std::function<void()> wake)
      : path_(request.path), name_(std::move(request.name)), action_(std::move(request.action)), since_(since),
        on_give_up_(std::move(request.on_give_up)), waiting_(std::move(request.waiting_for_folder)),
        file_(std::make_shared<FileSlot>()),
        job_(
            [path = request.path, file = file_, work = std::move(request.work)](const std::atomic<bool>& given_up) {
              std::optional<FileIdentity> identity = file_identity(path);
              {
                std::lock_guard guard(file->mutex);
                file->identity = identity;
              }
              return work(given_up);
            },
            std::move(wake)) {}

  // Destroying the job, whether it was cancelled or finished, runs the give-up callback; for a
  // project open, that releases the folder hold.
  ~OpenJob() {
    if (on_give_up_) on_give_up_();
  }
  // Not copyable, so the give-up callback runs once and the running job has a single owner.
  OpenJob(const OpenJob&) = delete;
  OpenJob& operator=(const OpenJob&) = delete;

  // Opens asked for while this one reads (the files of one drop), started
  // in turn as each is put in place; Escape gives them up too.
  std::deque<OpenRequest> queued;

  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  const std::string& action() const { return action_; }
  Moment since() const { return since_; }
  // Opens without a waiting flag, such as audio opens, never report waiting.
  bool waiting_for_folder() const { return waiting_ && waiting_->load(); }
  bool done() const { return job_.done(); }
  std::optional<OpenApply> collect() { return job_.collect(); }
  // None until the job's thread has recorded the identity, or when read_fraction has none for it;
  // the status then shows seconds instead.
  std::optional<double> fraction() const {
    std::optional<FileIdentity> identity;
    {
      std::lock_guard guard(file_->mutex);
      identity = file_->identity;
    }
    return identity ? read_fraction(*identity) : std::nullopt;
  }

 private:
  struct FileSlot {
    std::mutex mutex;
    std::optional<FileIdentity> identity;
  };
  std::string path_;
  std::string name_;
  std::string action_;
  Moment since_;
  std::function<void()> on_give_up_;
  std::shared_ptr<const std::atomic<bool>> waiting_;
  std::shared_ptr<FileSlot> file_;
  BackgroundJob<OpenApply> job_;  // last: its thread starts once the rest is made
};

namespace {

// An empty action means a plain open: its failure is worded "open" and the path, and the same test
// is passed on to run_guarded. An empty OpenApply, as a given-up read yields, applies nothing.
void apply_guarded(AppState& app, const std::string& path, const std::string& action,
                   const std::function<OpenApply()>& answer) {
  auto words = [&] { return action.empty() ? "open " + path : action; };  // made only when it failed
  run_guarded(
      app, words,
      [&] {
        if (OpenApply apply = answer()) apply(app);
      },
      action.empty());
}

// Each key, text and drop event counts as input, and so does each pointer event except a plain
// move.
bool is_input(const ShellEvent& e) {
  if (const auto* p = std::get_if<PointerEvent>(&e)) return p->kind != PointerEvent::Kind::Move;
  return std::holds_alternative<KeyEvent>(e) || std::holds_alternative<TextEvent>(e) ||
         std::holds_alternative<DropEvent>(e);
}

bool is_escape_press(const ShellEvent& e) {
  const auto* k = std::get_if<KeyEvent>(&e);
  return k && k->pressed && k->logical == keys::kEscape;
}

}  // namespace

// The percent is floored: 0.437 shows "43 %"; with no fraction, the elapsed seconds show instead,
// as in "12 s".
std::string opening_status_text(const std::string& name, std::optional<double> fraction, int64_t seconds) {
  std::string progress = fraction ? std::to_string(static_cast<int>(std::floor(*fraction * 100.0))) + " %"
                                  : std::to_string(seconds) + " s";
  return "Opening " + name + ": " + progress + " (Esc cancels)";
}

// The returned reader holds a reference to given_up, so it must not be called after that flag is
// gone.
KeepReading keep_while_wanted(const std::atomic<bool>& given_up) {
  return [&given_up] { return !given_up.load(std::memory_order_relaxed); };
}

// An open on the window's thread borrows the app's pool without owning it; a background open gets
// its own pool of the same size, owned through the OpenPool so the work keeps it alive.
OpenPool pool_for_open(AppState& app) {
  if (!app.open_in_background) return {nullptr, app.pool.get()};
  auto own = std::make_shared<ThreadPool>(app.pool->threads());
  return {own, own.get()};
}

std::string waiting_status_text(const std::string& name, int64_t seconds) {
  return "Opening " + name + ": waiting " + std::to_string(seconds) + " s for another Korvane window (Esc cancels)";
}

void start_open_job(AppState& app, OpenRequest request) {
  if (!app.open_in_background) {
    // Without a background job, the work runs here with a flag that is never set, and its result
    // is applied at once.
    apply_guarded(app, request.path, request.action, [&] {
      std::atomic<bool> given_up{false};
      return request.work(given_up);
    });
    return;
  }
  // Only one job runs at a time; a request made meanwhile waits in that job's queue.
  if (app.open_job) {
    app.open_job->queued.push_back(std::move(request));
    return;
  }
  app.open_job = std::make_shared<OpenJob>(std::move(request), app.clock->now(), app.wake);
  set_status_owned(app, opening_status_text(app.open_job->name(), std::nullopt, 0));
}

void open_job_step(AppState& app, FrameEvents& events) {
  if (!app.open_job) return;
  // Escape is looked for before the rest of the input is consumed, so it is not swallowed with it;
  // the window sees no other input while an open runs.
  const bool escape = events.consume_if(is_escape_press);
  events.consume_if(is_input);
  if (escape) {
    cancel_open_job(app);
    return;
  }
  const std::shared_ptr<OpenJob> job = app.open_job;
  if (!job->done()) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(app.clock->now() - job->since()).count();
    set_status_owned(app, job->waiting_for_folder() ? waiting_status_text(job->name(), seconds)
                                                    : opening_status_text(job->name(), job->fraction(), seconds));
    return;
  }
  // The job is cleared before applying, so an open started while applying gets its own job instead
  // of queueing behind the finished one; the local pointer keeps the job alive meanwhile.
  app.open_job.reset();
  const std::string progress = "Opening " + job->name() + ": ";
  apply_guarded(app, job->path(), job->action(), [&] { return job->collect().value_or(OpenApply{}); });
  // No progress stays standing in the status once the job is done: an open
  // refused in a box says it failed; anything else said its own word, or
  // there is none to say.
  if (app.status_text.starts_with(progress)) {
    const bool refused = app.dialog && std::holds_alternative<Dialog::Error>(app.dialog->kind);
    set_status_owned(app, refused ? "Could not open " + job->name() : std::string());
  }
  // The next queued request starts, and the remaining requests move onto its job, so they keep
  // their order.
  if (job->queued.empty()) return;
  OpenRequest next = std::move(job->queued.front());
  job->queued.pop_front();
  start_open_job(app, std::move(next));
  if (app.open_job) app.open_job->queued = std::move(job->queued);
}

void cancel_open_job(AppState& app) {
  if (!app.open_job) return;
  // The name is copied first, because resetting destroys the job, which runs its give-up callback.
  const std::string name = app.open_job->name();
  app.open_job.reset();
  set_status_owned(app, "Opening " + name + " cancelled");
}

}  // namespace korvane
