#include "doc/program_version.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace korvane {

namespace {

bool version_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

std::string version_marked_in(int fd) {
  // Read in blocks that overlap by a mark's greatest length, so that a mark
  // across two blocks is seen whole in the second.
  constexpr size_t kLongest = kVersionMarkStart.size() + 32;
  constexpr size_t kBlock = 1u << 20;
  std::vector<char> buf(kBlock + kLongest);
  size_t kept = 0;  // bytes carried over from the block before
  off_t at = 0;
  std::string found;
  bool disagree = false;
  for (;;) {
    ssize_t n = ::pread(fd, buf.data() + kept, kBlock, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    at += n;
    const size_t have = kept + static_cast<size_t>(n);
    const bool last = n == 0;
    // Marks starting at or after `stop` are looked at with the next block,
    // unless this is the last.
    const size_t stop = last ? have : (have > kLongest ? have - kLongest : 0);
    const char* p = buf.data();
    for (;;) {
      const void* hit = ::memmem(p, static_cast<size_t>(buf.data() + have - p), kVersionMarkStart.data(),
                                 kVersionMarkStart.size());
      if (!hit) break;
      const char* start = static_cast<const char*>(hit);
      if (static_cast<size_t>(start - buf.data()) >= stop) break;
      const char* v = start + kVersionMarkStart.size();
      const char* end = v;
      while (end < buf.data() + have && end - v < 32 && version_char(*end)) ++end;
      // A mark's start alone (the reading code's own text) says nothing.
      if (end != v) {
        std::string version(v, end);
        if (found.empty()) found = version;
        else if (found != version) disagree = true;
      }
      p = start + 1;
    }
    if (last) break;
    kept = have - stop;
    std::memmove(buf.data(), buf.data() + stop, kept);
  }
  return disagree ? std::string() : found;
}

}  // namespace korvane
