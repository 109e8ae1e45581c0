/*
 * Asks the X server which of Shift, Control, Mod1 and Mod4 are held, by querying the pointer on
 * the SDL window's X display; off X11 or on a failed query, none are held.
 */
#include "platform/x11_modifiers.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace korvane {

Modifiers display_modifiers(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  ::Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rx, &ry, &wx, &wy, &mask))
    return {};
  return {(mask & ShiftMask) != 0, (mask & ControlMask) != 0, (mask & Mod1Mask) != 0, (mask & Mod4Mask) != 0};
}

}  // namespace korvane
