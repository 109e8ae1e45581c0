#pragma once
// The switch from one install to the next, all or nothing. Every new file is
// staged beside its place first and every old module kept under a name of
// its own; a journal beside the program then names them all, the modules
// are renamed into place and the program last. The program's rename is the
// one step that decides: until it, a failure (or the next start, after a
// kill) puts the old modules back; after it, only the old copies are let go.
// Either way the program and the modules on disk are of one version.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One file of the switch: the staged copy, its place, and the old file at
// the place kept under a name of its own (empty when there was none).
struct SwitchFile {
  std::filesystem::path place;
  std::string staged;
  std::string kept;
};

// For tests: asked before each step of the switch ("keep <file>",
// "journal", "switch <file>", "finish"); Fail makes the step fail as the
// system would, Kill stops the install there, as a killed process would.
enum class SwitchFault { None, Fail, Kill };
using SwitchFaults = std::function<SwitchFault(std::string_view step)>;

// Holds the install lock of the program's folder while it lives: one
// install at a time, and no start settles an install still running.
class InstallLock {
 public:
  // Waits for the lock when `wait`, else gives up at once when it is held.
  InstallLock(const std::filesystem::path& program, bool wait);
  // Waits for the lock up to `up_to`; `on_busy` (when given) is told once
  // that another process holds it.
  InstallLock(const std::filesystem::path& program, std::chrono::milliseconds up_to,
              const std::function<void()>& on_busy);
  ~InstallLock();
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Keeps the old modules, writes the journal and switches `modules` and then
// `program` (staged copies) into place; a failure undoes what was done and
// removes the staged copies. The message on failure. Called with the lock
// held.
std::optional<std::string> switch_install(const std::filesystem::path& program, const std::string& staged_program,
                                          std::vector<SwitchFile> modules, const SwitchFaults& faults = {});

// At start: an install stopped half way (its journal is still there) is
// finished when its program was switched, else undone. Nothing when another
// process holds the install lock or no install was stopped.
void settle_interrupted_install(const std::filesystem::path& program);
// The same with the install lock already held.
void settle_interrupted_install(const std::filesystem::path& program, const InstallLock& held);

// A second name for `file` beside it, "<file>.old-XXXXXX" with a name no
// other file has; none (errno set) when no link could be made.
std::optional<std::string> link_to_unique_name(const std::filesystem::path& file);

// The journal's path: "<program>.switch".
std::filesystem::path switch_journal_path(const std::filesystem::path& program);

}  // namespace korvane
