#include "io/regular_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "io/io_test_support.h"

namespace korvane {
namespace {

using test::TempDir;

// A listening socket at `path`, closed with the object.
struct SocketFile {
  explicit SocketFile(const std::string& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~SocketFile() { ::close(fd); }
  int fd = -1;
  bool bound = false;
};

// Whatever a name leads to that holds no bytes of a file is named for what
// it is, never waited on; a socket too, which cannot be opened at all.
TEST(RegularFile, AnythingElseIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  SocketFile socket(dir.file("socket"));
  ASSERT_TRUE(socket.bound);
  ASSERT_EQ(::symlink(dir.file("socket").c_str(), dir.file("link to socket").c_str()), 0);
  for (const std::string& path : {dir.file("pipe"), dir.file("socket"), dir.file("link to socket"), dir.path(),
                                  std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    Result<int> opened = open_regular_file(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), kNotRegularFile);
  }
  Result<int> missing = open_regular_file(dir.file("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::strerror(ENOENT));
}

}  // namespace
}  // namespace korvane
