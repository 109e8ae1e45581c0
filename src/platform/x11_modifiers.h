#pragma once
// The modifier keys the X server sees held, whoever has the keyboard.
#include <SDL.h>

#include "platform/shell.h"

namespace korvane {

// None held when the window is not on X11 or the server does not answer.
Modifiers display_modifiers(SDL_Window* window);

}  // namespace korvane
