#pragma once
// The SDL2 + OpenGL 3 + Dear ImGui shell: opens the described window, calls
// the creator once, then runs the event loop on the calling thread until
// the window closes. Between events it sleeps in SDL_WaitEventTimeout, so
// an idle window takes no processor time.
#include <optional>
#include <string>

#include "platform/shell.h"

namespace korvane {

// None on a normal close; the reason when the shell could not start.
std::optional<std::string> run_sdl_shell(const WindowDescription& desc, const ShellCreator& creator,
                                         const ShellOptions& options = {});

}  // namespace korvane
