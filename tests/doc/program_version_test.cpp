/*
 * Tests finding the program version in a file: marked_in writes the bytes to an in-memory file and
 * passes its descriptor to version_marked_in, and the cases place the mark at different points
 * relative to the reader's 1 MiB blocks.
 */
#include "doc/program_version.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

// The version read from a file holding `bytes`.
std::string marked_in(const std::string& bytes) {
  // A memfd gives a real descriptor without touching the disk.
  const int fd = ::memfd_create("marked", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  std::string version = version_marked_in(fd);
  ::close(fd);
  return version;
}

// The version is the text after kVersionMarkStart, ended by a NUL, a newline or the end of the
// file, and it is found even when it straddles a block boundary. A bare start without a version is
// ignored. Marks that disagree, or no mark at all, give an empty string.
TEST(VersionMark, ReadWhereverItLies) {
  const std::string mark = std::string(kVersionMarkStart) + "1.12.3";
  const size_t block = 1u << 20;  // the reading's block
  struct Case {
    const char* what;
    std::string bytes;
    std::string version;
  };
  const std::vector<Case> cases = {
      {"at the start, ended by a NUL", mark + '\0' + "rest", "1.12.3"},
      {"at the very end", std::string(100, 'x') + mark, "1.12.3"},
      {"across the first block's end", std::string(block - 10, 'x') + mark + '\0', "1.12.3"},
      {"its version across the block's end", std::string(block - kVersionMarkStart.size() - 2, 'x') + mark + '\0',
       "1.12.3"},
      {"in the third block", std::string(2 * block + 5, '\0') + mark + "\n", "1.12.3"},
      {"twice, agreeing", mark + '\0' + std::string(block, 'y') + mark + '\0', "1.12.3"},
      {"beside the start alone (the reader's own text)", std::string(kVersionMarkStart) + '\0' + mark + '\0', "1.12.3"},
      {"twice, disagreeing", mark + '\0' + std::string(kVersionMarkStart) + "1.12.4" + '\0', ""},
      {"the start alone", std::string(kVersionMarkStart) + '\0', ""},
      {"none", std::string(3 * block, 'z'), ""},
      {"an empty file", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(marked_in(c.bytes), c.version) << c.what;
}

}  // namespace
}  // namespace korvane
