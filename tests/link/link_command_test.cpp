#include "link/link_command.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/link_reader.h"

namespace korvane {
namespace {

TEST(LinkLine, ParsesEachLine) {
  struct Case {
    std::string line;
    std::optional<LinkCommand> want;
  };
  const Case cases[] = {
      {"STOP\r\n", LinkCommand::stop()},
      {"STOP", LinkCommand::stop()},
      {"stop", std::nullopt},
      {"STOP now", std::nullopt},
      {" REWIND ", LinkCommand::rewind()},
      {"\xC2\xA0REWIND\n", LinkCommand::rewind()},  // no-break space is white space too
      {"PLAY 4321\n", LinkCommand::play(4321)},
      {"PLAY +12", LinkCommand::play(12)},
      {"PLAY   7  ", LinkCommand::play(7)},
      {"PLAY 4294967295", LinkCommand::play(4294967295u)},
      {"PLAY 4294967296", std::nullopt},
      {"PLAY", std::nullopt},
      {"PLAY ", std::nullopt},
      {"PLAY -1", std::nullopt},
      {"PLAY 1x", std::nullopt},
      {"PLAY\t5", std::nullopt},  // words are split at a space only
      {"STARTED 1734190000.5", LinkCommand::started(1734190000.5)},
      {"STARTED 1734190000.500000\n", LinkCommand::started(1734190000.5)},
      {"STARTED soon", std::nullopt},
      {"STARTED nan", std::nullopt},
      {"STARTED inf", std::nullopt},
      {"STARTED -inf", std::nullopt},
      {"STARTED 1e400", std::nullopt},
      {"STARTED", std::nullopt},
      {"STOP\xFF", std::nullopt},      // not UTF-8
      {"\xC0\xAFSTOP", std::nullopt},  // an overlong form is not UTF-8 either
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto got = parse_link_line(c.line);
    EXPECT_EQ(got, c.want);
  }
}

TEST(LinkLine, LinesSentAndReadBack) {
  EXPECT_EQ(link_line(LinkCommand::play(4321)), "PLAY 4321\n");
  EXPECT_EQ(link_line(LinkCommand::stop()), "STOP\n");
  EXPECT_EQ(link_line(LinkCommand::rewind()), "REWIND\n");
  EXPECT_EQ(link_line(LinkCommand::started(1734190000.5)), "STARTED 1734190000.500000\n");
  EXPECT_EQ(link_line(LinkCommand::started(2.0)), "STARTED 2.000000\n");
  for (const LinkCommand& c : {LinkCommand::play(0), LinkCommand::play(4294967295u), LinkCommand::stop(),
                               LinkCommand::rewind(), LinkCommand::started(1734190000.25)}) {
    EXPECT_EQ(parse_link_line(link_line(c)), c) << link_line(c);
  }
}

// Two connected stream sockets; the test writes into `peer`.
struct SocketPair : ::testing::Test {
  int ours = -1, peer = -1, stop[2] = {-1, -1};
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ours = fds[0];
    peer = fds[1];
    ASSERT_EQ(pipe(stop), 0);
  }
  void TearDown() override {
    for (int fd : {ours, peer, stop[0], stop[1]})
      if (fd >= 0) close(fd);
  }
  void put(const std::string& s) { ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void end_stream() { shutdown(peer, SHUT_WR); }
};

TEST_F(SocketPair, LineEndsAtItsNewlineOrAtTheEndOfTheStream) {
  put("STOP\nPLAY 1\n");
  EXPECT_EQ(read_link_line(ours, stop[0]), "STOP\n");
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ASSERT_EQ(write(fds[1], "STOP", 4), 4);
  shutdown(fds[1], SHUT_WR);
  auto line = read_link_line(fds[0], -1);
  ASSERT_TRUE(line);
  EXPECT_EQ(parse_link_line(*line), LinkCommand::stop());
  close(fds[0]);
  close(fds[1]);
}

TEST_F(SocketPair, LineIsCappedInLength) {
  put(std::string(63, ' ') + "\n");  // 64 bytes with its newline: taken
  EXPECT_TRUE(read_link_line(ours, stop[0]));
  put(std::string(64, ' ') + "STOP\n");
  EXPECT_FALSE(read_link_line(ours, stop[0]));
}

TEST_F(SocketPair, TimeCountsOverTheWholeLine) {
  // Each piece comes well within the time, all of them together do not.
  std::thread slow([&] {
    for (const char* piece : {"ST", "O", "P\n"}) {
      put(piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
  });
  EXPECT_FALSE(read_link_line(ours, stop[0], kLinkLineLimit, std::chrono::milliseconds(120)));
  slow.join();
}

TEST_F(SocketPair, SilenceAndTheStopSignalEndTheRead) {
  EXPECT_FALSE(read_link_line(ours, stop[0], kLinkLineLimit, std::chrono::milliseconds(50)));
  put("STO");
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  EXPECT_FALSE(read_link_line(ours, stop[0], kLinkLineLimit, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace korvane
