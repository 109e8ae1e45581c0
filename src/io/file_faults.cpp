/*
 * Keeps one process-wide hook in an atomic; a guarded file call asks it and fails with whatever
 * errno it returns.
 */
#include "io/file_faults.h"

#include <atomic>
#include <cerrno>

namespace korvane {

namespace {
std::atomic<FileFaultHook> g_hook{nullptr};
}

void set_file_fault_hook(FileFaultHook hook) { g_hook.store(hook); }

int injected_file_fault(FileCall call) {
  const FileFaultHook hook = g_hook.load(std::memory_order_relaxed);
  if (!hook) return 0;
  const int err = hook(call);
  // The caller then sees errno set, as after a real failed call.
  if (err != 0) errno = err;
  return err;
}

}  // namespace korvane
