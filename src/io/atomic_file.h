#pragma once
// Writing a file so that it is either fully replaced or left as it was: the
// bytes go to a temporary file beside the target, which is flushed to disk and
// renamed over the target only when everything was written. A failed or
// interrupted save therefore never destroys the previous file. Every file
// writer of the program (WAV files, projects, side files, preferences) goes
// through here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  // Creates the temporary file for target. With an empty temp_path a fresh
  // name beside the target is chosen; otherwise temp_path is used (and
  // replaced if it exists). Returns the system's error text on failure.
  std::optional<std::string> open(const std::string& target, const std::string& temp_path = {});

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
std::optional<std::string> write_file_atomically(const std::string& target, std::string_view bytes);

// Flushes a folder's entries (renames, removals) to disk; failures are not
// reported, as nothing already renamed is lost by them.
void sync_directory(const std::string& dir);

// The system's description of an errno value, as file operations report it.
std::string system_error_text(int err);

}  // namespace korvane
