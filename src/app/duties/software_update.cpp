#include "app/duties/software_update.h"

#include "app/dialogs/save_dialogs.h"
#include "platform/hidden_command.h"

namespace korvane {

UpdateWindowContent software_update_content(const AppState& app, const UpdateState& state) {
  return update_window_content(state, has_unsaved_audio(app), app.update_status->setup().site);
}

bool software_update_actions(AppState& app, CommandGui& gui, const UpdateState& state, std::optional<size_t> clicked,
                             bool enter, bool escape) {
  // "Restart now" is offered only without unsaved audio, in the document
  // or in any take: the restart ends this window without asking.
  const UpdateWindowRequest r = update_window_request(state, has_unsaved_audio(app), clicked, enter);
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
