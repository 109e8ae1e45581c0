/*
 * Runs the window's start-up over two frames and then follows the automatic update check. The
 * first call only sets first_frame_seen; the next sets startup_done, which lets waiting
 * recent-file writes and the check go ahead. watch_automatic_check then reads the update snapshot
 * each frame until it leaves Checking, and clears both flags.
 */
#include "app/duties/update_duties.h"

#include <cmath>
#include <filesystem>

#include "app/duties/recent_list.h"
#include "update/install.h"

namespace korvane {

namespace {

// Whole Unix seconds, or none before 1970.
std::optional<uint64_t> unix_now(const AppState& app) {
  double wall = app.wall_clock ? app.wall_clock() : 0.0;
  // A missing clock reads as 0.0, and the negated test also turns NaN away.
  if (!(wall > 0.0)) return std::nullopt;
  return static_cast<uint64_t>(std::floor(wall));
}

}  // namespace

void first_frame_duties(AppState& app, Shell& shell) {
  if (app.startup_done) return;
  if (!app.first_frame_seen) {
    // The first frame has the window's thread and the cores to itself; the
    // rest is the next frame's, which follows at once.
    app.first_frame_seen = true;
    shell.request_repaint();
    return;
  }
  app.startup_done = true;
  write_waiting_recent_files(app);
  const std::filesystem::path& program = app.update_status->setup().program;
  if (!program.empty()) {
    std::error_code ec;
    std::filesystem::remove(program_sibling(program, "old"), ec);
  }
  if (!app.check_updates) return;
  auto now = unix_now(app);
  if (!now) return;
  // A clock behind the last check gives 0, so no check starts; e.g. last 1000, now 87401 gives
  // 86401, above 86400, so it checks.
  const uint64_t since = *now > app.last_update_check ? *now - app.last_update_check : 0;
  if (since <= kUpdateCheckInterval) return;
  app.update_check_auto = true;
  app.update_popup_pending = true;
  app.update_status->start_check();
}

void watch_automatic_check(AppState& app) {
  if (!app.update_check_auto && !app.update_popup_pending) return;
  const UpdateState s = app.update_status->snapshot();
  if (s.is<UpdateState::Checking>()) return;
  const bool found = s.is<UpdateState::Available>();
  if (app.update_check_auto) {
    app.update_check_auto = false;
    // A failed check leaves the last time as it was, so the next start checks again.
    if (found || s.is<UpdateState::UpToDate>()) app.last_update_check = unix_now(app).value_or(0);
  }
  if (app.update_popup_pending) {
    app.update_popup_pending = false;
    if (found && !app.dialog) app.dialog = Dialog{Dialog::SoftwareUpdate{}};
  }
}

}  // namespace korvane
