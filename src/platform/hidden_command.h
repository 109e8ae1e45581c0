#pragma once
// Runs an external program without a shell: the program is found on PATH
// and handed an argument vector, so no text can change what runs. Its
// standard output and standard error are captured whole.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// The process a runner has going, so that another thread can end it (the
// window closing while a download runs). The pid is held until the child
// has ended, and cleared before it is reaped, so a kill never reaches a
// process that merely got its number later.
class RunningChild {
 public:
  // Ends the running child, if any, and every child started after this.
  void end();

  // For the runner.
  bool begin(pid_t pid);  // false once end() was called: the runner ends pid
  void finish();

 private:
  std::mutex lock_;
  pid_t pid_ = 0;
  bool ended_ = false;
};

struct CommandOutput {
  std::optional<std::string> error;  // the failure's text; none: success
  std::string out;                   // standard output on success
  bool over_limit = false;           // the child was ended for passing CommandLimits::max_out
};

// What a run may take in: standard output past max_out bytes ends the child
// at once (whatever size it announced, if any); with out_fd, standard output
// is written there instead of being kept. Standard error is kept up to its
// first 64 KiB.
struct CommandLimits {
  uint64_t max_out = UINT64_MAX;
  int out_fd = -1;
};

// "Could not run {}: {}" when the program cannot be started or waited for;
// exit code 0 gives the standard output; any other exit gives standard
// error as its bytes came (surrounding white space removed), or
// "{} failed" when that is empty. `child` (may be null) holds the pid while
// the program runs.
CommandOutput run_hidden_command(const std::string& program, const std::vector<std::string>& args,
                                 RunningChild* child = nullptr, const CommandLimits& limits = {});

// Starts `program` (a path) with no arguments and does not wait for it.
// The error text of the system when it cannot be started.
std::optional<std::string> start_detached(const std::string& program);

}  // namespace korvane
