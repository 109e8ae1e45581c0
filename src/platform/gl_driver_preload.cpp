/*
 * Decides from the environment and the NVIDIA driver's proc file whether GL would be Mesa's. If it
 * would, a detached thread opens Mesa's GLX library and the DRI driver beside it. A single
 * process-wide one-time event marks the end of the loading, and wait_for_gl_driver waits on it.
 * Where Mesa is ruled out, the event happens at once on the caller's thread.
 */
#include "platform/gl_driver_preload.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/one_time_event.h"

namespace korvane {

namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset, as an absent one does.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

OneTimeEvent& loading_ended() {
  // A function-local static, so the loading thread and any waiter share one event whichever
  // touches it first.
  static OneTimeEvent e;
  return e;
}

void end_loading() { loading_ended().happen(); }

}  // namespace

std::optional<std::string> mesa_driver_file(const GlDriverSettings& settings, const std::string& glx_dir) {
  // An unset vendor still counts as Mesa; only a named other vendor rules it out.
  if (settings.nvidia_kernel_driver || (settings.vendor && *settings.vendor != "mesa")) return std::nullopt;
  std::string dir = glx_dir + "/dri";
  if (settings.drivers_path) {
    const std::string& path = *settings.drivers_path;
    // Only the first entry of the list is used; an empty first entry, as in ":/x", keeps the
    // directory beside the GLX library.
    const std::string first = path.substr(0, path.find(':'));
    if (!first.empty()) dir = first;
  }
  return dir + "/swrast_dri.so";
}

void start_loading_gl_driver() {
  GlDriverSettings settings{env("__GLX_VENDOR_LIBRARY_NAME"), env("LIBGL_DRIVERS_PATH"),
                            access("/proc/driver/nvidia/version", F_OK) == 0};
  // The empty directory only asks whether Mesa applies; the path it yields is not used.
  if (!mesa_driver_file(settings, "")) return end_loading();  // GL is not Mesa's here
  std::thread([settings = std::move(settings)] {
    // As the GL dispatch library and Mesa load them.
    void* glx = dlopen("libGLX_mesa.so.0", RTLD_LAZY);
    char dir[PATH_MAX] = {};
    // RTLD_DI_ORIGIN gives the directory the GLX library was loaded from. If either step fails, no
    // driver is opened, yet the event still happens below.
    if (glx && dlinfo(glx, RTLD_DI_ORIGIN, dir) == 0) {
      const std::optional<std::string> file = mesa_driver_file(settings, dir);
      if (file && access(file->c_str(), R_OK) == 0) dlopen(file->c_str(), RTLD_NOW | RTLD_GLOBAL);
    }
    end_loading();
  }).detach();
}

void wait_for_gl_driver(std::chrono::milliseconds limit) { loading_ended().wait(limit); }

}  // namespace korvane
