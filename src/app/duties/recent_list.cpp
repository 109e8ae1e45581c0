/*
 * Puts a path first in the in-memory list and marks it waiting; the file is written at once only
 * after startup_done, otherwise later.
 */
#include "app/duties/recent_list.h"

#include "project/recent_files.h"

namespace korvane {

void remember_recent_file(AppState& app, const std::string& path) {
  put_recent_file(app.recent_files, path);
  app.recent_files_waiting = true;
  if (app.startup_done) write_waiting_recent_files(app);
}

void write_waiting_recent_files(AppState& app) {
  if (!app.recent_files_waiting) return;
  app.recent_files_waiting = false;
  write_recent_files(app.recent_files, recent_files_path());
}

}  // namespace korvane
