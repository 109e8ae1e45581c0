/*
 * Entering the mini view saves the full window's position, size, maximised state and always-on-top
 * flag into app.saved_viewport; leaving restores them and clears the saved value. switch_mini_mode
 * picks the direction from app.compact.
 */
#include "app/mini_mode.h"

#include "app/app_update.h"

namespace korvane {

namespace {

void enter(AppState& app, CommandGui& gui) {
  // An open dialog blocks only entry; leaving the mini view is never blocked.
  if (app.dialog) return;
  const WindowFacts& f = gui.window_facts();
  SavedViewport saved;
  // A maximised window's geometry is the screen's; it comes back at the
  // ordinary size instead.
  if (f.outer_rect && !f.maximized) saved.position = Vec2{f.outer_rect->x, f.outer_rect->y};
  const bool size_known = f.inner_size.x > 0.0f && f.inner_size.y > 0.0f;
  // An unknown or zero size, or a maximised window, falls back to kFullWindowSize.
  saved.size = size_known && !f.maximized ? f.inner_size : kFullWindowSize;
  saved.maximized = f.maximized;
  saved.always_on_top = app.always_on_top;
  app.saved_viewport = saved;
  app.compact = true;
  app.open_menu.reset();
  app.record_options_open = false;
  // The meter history, frame count and peak all restart from zero.
  app.meter_history.clear();
  app.meter_frames = 0;
  app.meter_peak = 0.0f;
  app.always_on_top = true;
  if (f.maximized) gui.unmaximize();
  gui.set_min_inner_size(kMiniMinSize);
  gui.set_inner_size(kMiniSize);
  gui.set_always_on_top(true);
  gui.request_redraw();
}

void leave(AppState& app, CommandGui& gui) {
  app.compact = false;
  std::optional<SavedViewport> saved = std::move(app.saved_viewport);
  app.saved_viewport.reset();
  // With nothing saved, the window drops its always-on-top flag.
  app.always_on_top = saved && saved->always_on_top;
  gui.set_always_on_top(app.always_on_top);
  gui.set_min_inner_size({kMinWindowWidth, kMinWindowHeight});
  gui.set_inner_size(saved ? saved->size : kFullWindowSize);
  if (saved && saved->position) gui.set_outer_position(*saved->position);
  // The frame sends the toolbar's minimum width again.
  app.sent_min_size[0] = 0.0f;
  gui.request_redraw();
}

}  // namespace

void switch_mini_mode(AppState& app, CommandGui& gui) {
  if (app.compact)
    leave(app, gui);
  else
    enter(app, gui);
}

}  // namespace korvane
