#pragma once
// Writing a file so that it is either fully replaced or left as it was: the
// bytes go to a temporary file beside the target, which is flushed to disk and
// renamed over the target only when everything was written. A failed or
// interrupted save therefore never destroys the previous file. Every file
// writer of the program (WAV files, projects, side files, preferences, recent
// files, images) goes through here.
//
// The temporary is always made new under a short name of its own in the
// target's folder: whatever already has that name (a link planted to a file
// elsewhere, a FIFO, a folder) is never opened, written through or waited
// on, and a target whose name is the longest a folder takes can be written
// too. It replaces the target only when that is a regular file or absent.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "io/result.h"

namespace korvane {

// The names of temporaries: this prefix, the process and a counter. The
// files of a project save have their own, so that the next open or save of
// the project clears what a stopped save left and nothing else.
inline constexpr std::string_view kTempPrefix = ".korvane-tmp-";
inline constexpr std::string_view kSaveTempPrefix = ".korvane-save-";

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  // Removes the temporary file unless commit() or keep() succeeded.
  ~AtomicFile();

  // Creates the temporary file for target under a fresh name with `prefix`
  // beside it. Returns the system's error text on failure.
  std::optional<std::string> open(const std::string& target, std::string_view prefix = kTempPrefix);

  // Appends bytes; the system's error text on failure.
  std::optional<std::string> write(const void* data, std::size_t size);
  std::optional<std::string> write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

  // Flushes the temporary file to disk and renames it over the target. On
  // failure the temporary file is removed and the target is untouched.
  std::optional<std::string> commit();

  // Like commit, but never over an existing file: when the target exists
  // (also when it appeared while writing) the temporary file is removed,
  // `existed` is set and the result is the system's text for it.
  std::optional<std::string> commit_new(bool& existed);

  // Flushes the temporary file to disk and leaves it under its own name for
  // the caller to rename later: its path, or the system's error text (the
  // temporary then goes).
  Result<std::string> keep();

  // Drops the temporary file; the target is untouched.
  void discard();

  bool is_open() const { return fd_ >= 0; }
  const std::string& temp_path() const { return temp_; }

 private:
  int fd_ = -1;
  std::string target_;
  std::string temp_;
};

// Writes the whole file in one go through an AtomicFile.
std::optional<std::string> write_file_atomically(const std::string& target, std::string_view bytes,
                                                 std::string_view prefix = kTempPrefix);

// Why a file may not be renamed over `target`: none when it is a regular
// file (also through a link, which the rename replaces) or absent; the
// system's text for a folder; "Not a regular file" for a FIFO, socket or
// device; or why it could not be looked at.
std::optional<std::string> target_problem(const std::string& target);

// `base` with a mark of `target`'s absolute path (a sample, or a project for
// all the files of its save): temporaries named so are known as the
// leftovers of that target's own writes, wherever they lie, and no other
// file is ever taken for one.
std::string marked_temp_prefix(std::string_view base, const std::string& target);

// Whether `name` is a temporary made with `prefix` (its whole form,
// "{prefix}{pid}-{n}") by a process no longer running: what a killed write
// left. Every clearing of leftovers goes by it where others may write too.
bool is_dead_temp(std::string_view name, std::string_view prefix);

// Removes what writes of `target` that were killed left beside it: the
// regular files named with marked_temp_prefix(base, target) that
// is_dead_temp takes. Links, folders and every other name stay.
void remove_dead_temps(std::string_view base, const std::string& target);

// The name of the temporary number `n` of this process with `prefix`, and
// the number the next temporary tries first: tests plant things there.
std::string temp_file_name(std::string_view prefix, unsigned n);
unsigned next_temp_number();

// Flushes a folder's entries (renames, removals) to disk; failures are not
// reported, as nothing already renamed is lost by them.
void sync_directory(const std::string& dir);

// The system's description of an errno value, as file operations report it.
std::string system_error_text(int err);

}  // namespace korvane
