#pragma once
// The OpenGL driver, loaded on a thread of its own while the window system
// starts. The first GL window loads Mesa's GLX library and its DRI driver
// (which brings in LLVM): tens of milliseconds of mapping and relocating on
// the window's thread. Loaded beforehand, the window's own loading finds
// them in memory.
#include <chrono>
#include <optional>
#include <string>

namespace korvane {

// What decides whether Mesa's driver is the one to load.
struct GlDriverSettings {
  std::optional<std::string> vendor;        // __GLX_VENDOR_LIBRARY_NAME
  std::optional<std::string> drivers_path;  // LIBGL_DRIVERS_PATH, ':'-separated
  bool nvidia_kernel_driver = false;        // its GL is not Mesa's
};

// The DRI driver file Mesa would load beside its GLX library in `glx_dir`,
// or none where GL would not be Mesa's. Debian's Mesa builds every Gallium
// driver into one file under several names, so the software driver's name
// loads it for a graphics card too.
std::optional<std::string> mesa_driver_file(const GlDriverSettings& settings, const std::string& glx_dir);

// Starts the loading; the libraries stay loaded for the life of the
// process, as GL keeps them. Threads started while it loads wait for it:
// start it after the threads that should not.
void start_loading_gl_driver();

// Waits until the loading has ended (at once where GL is not Mesa's), at
// most `limit`, whether or not it has started yet: work that faults in much
// fresh memory waits for it, since every mapping the loading makes waits
// for the process's page faults in turn.
void wait_for_gl_driver(std::chrono::milliseconds limit);

}  // namespace korvane
