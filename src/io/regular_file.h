#pragma once
// Opening a file the user or a project names, for reading. Whatever the
// name leads to, the window must never wait on it: opening a FIFO for
// reading blocks until a writer comes, a device reads without end and a
// folder holds no bytes. So every such file is opened without waiting and
// taken only when it is a regular file.
#include <string>
#include <string_view>
#include <utility>

#include "io/result.h"

namespace korvane {

// The reason given for a name that leads to anything but a regular file,
// a link where none may be included.
inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// A descriptor closed when it goes out of use.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opens `path` for reading (links followed) when it leads to a regular
// file; the descriptor then reads as usual. Otherwise the system's error
// text, or kNotRegularFile.
Result<int> open_regular_file(const std::string& path);

// The same for `name` inside the open folder `dir`; with `follow_link`
// false a link as the last component is refused as kNotRegularFile.
Result<int> open_regular_file_at(int dir, const char* name, bool follow_link);

}  // namespace korvane
