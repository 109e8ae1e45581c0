#pragma once
// A seam for tests: the file calls that change a project folder ask here
// first, so that a test can make any one of them fail as a full or failing
// disk does, or stop the process right before it. Unset, a call costs one
// atomic load.
#include <cstdint>

namespace korvane {

enum class FileCall : uint8_t { Create, Write, Sync, Close, Rename, Remove };

// Returns 0 to let the call go on, or the errno value it fails with.
using FileFaultHook = int (*)(FileCall call);
void set_file_fault_hook(FileFaultHook hook);

// 0, or the errno value the call is to fail with (errno is set to it too).
int injected_file_fault(FileCall call);

}  // namespace korvane
