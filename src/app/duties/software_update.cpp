#include "app/duties/software_update.h"

#include "app/commands/capture_rule.h"
#include "app/dialogs/save_dialogs.h"
#include "platform/hidden_command.h"

namespace korvane {

namespace {

// A restart ends this window without asking, so it is not offered while
// anything could be lost: unsaved audio in the document or a take, or a
// recording or punch-in still capturing the input (even before its first
// block has made the document modified).
bool restart_would_lose_work(const AppState& app) { return has_unsaved_audio(app) || capturing_input(app); }

}  // namespace

UpdateWindowContent software_update_content(const AppState& app, const UpdateState& state) {
  return update_window_content(state, restart_would_lose_work(app), app.update_status->setup().site);
}

bool software_update_actions(AppState& app, CommandGui& gui, const UpdateState& state, std::optional<size_t> clicked,
                             bool enter, bool escape) {
  const UpdateWindowRequest r = update_window_request(state, restart_would_lose_work(app), clicked, enter);
  switch (r.kind) {
    case UpdateWindowRequest::Install: app.update_status->start_install(r.info); return true;
    case UpdateWindowRequest::Restart: {
      // The program's path names the new file by now.
      const std::string program = app.update_status->setup().program.string();
      auto error = program.empty() ? std::optional<std::string>("the program file is unknown") : start_detached(program);
      if (error) {
        show_error(app, "Could not restart Korvane: " + *error);
      } else {
        app.close_allowed = true;
        gui.close_window();
      }
      return false;
    }
    case UpdateWindowRequest::Close: return false;
    case UpdateWindowRequest::None: break;
  }
  return !(escape && !state.is<UpdateState::Installing>());
}

}  // namespace korvane
