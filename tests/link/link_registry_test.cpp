/*
 * Tests the folder where each linked window publishes a presence file named after its process id.
 * The file holds four text lines: port, name, tempo and position. The cases cover formatting and
 * parsing that text, choosing and securing the folder, and replacing files through a temporary
 * name. They also cover listing the other windows while deleting files whose port no longer
 * answers, an endpoint creating and removing its own file, the loopback probe under a signal, and
 * when a changed presence is worth rewriting.
 */
#include "link/link_registry.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>
#include <set>

#include "link/link_endpoint.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A registry folder of its own for each test.
struct RegistryFixture : ::testing::Test {
  // A fresh folder under /tmp, made by mkdtemp in SetUp and removed with its contents in TearDown.
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/korvane-link-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes text as the whole content of a file in the test folder.
  void put(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
};

TEST(PresenceText, FourLinesInShortestForms) {
  // Numbers take their shortest form, so 120.0f becomes 120 and 97.5f becomes 97.5. A newline in
  // the name becomes a space, and a missing position is written as NaN NaN.
  EXPECT_EQ(presence_text(40123, "Recording 01", 120.0f, LinkPosition{376, 235}), "40123\nRecording 01\n120\n376 235");
  EXPECT_EQ(presence_text(1, "a\nb", 97.5f, std::nullopt), "1\na b\n97.5\nNaN NaN");
  EXPECT_EQ(presence_text(65535, "", 0.0f, LinkPosition{10.25f, -3.5f}), "65535\n\n0\n10.25 -3.5");
}

TEST(PresenceText, ReadsBack) {
  auto rec = parse_presence(presence_text(40123, "Song", 97.5f, LinkPosition{530, 330}));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->port, 40123);
  EXPECT_EQ(rec->name, "Song");
  EXPECT_EQ(rec->bpm, 97.5f);
  EXPECT_EQ(rec->position, (LinkPosition{530, 330}));
}

TEST(PresenceText, ParsingRules) {
  struct Case {
    const char* text;
    bool valid;
    std::optional<float> bpm;
    bool has_position;
  };
  // Only the port line is required, and it must fit in 16 bits. A tempo is kept only when it is
  // finite and above 0, and a position only when both numbers are finite and separated by a space.
  const Case cases[] = {
      {"80\nname\n0\nNaN NaN", true, std::nullopt, false},  // tempo 0 and no position
      {"80\r\nname\r\n120\r\n1 2", true, 120.0f, true},      // CR LF lines
      {"+80\nname\n-5\ninf 2", true, std::nullopt, false},   // tempo not above 0, infinite x
      {"80\nname\n120\n12", true, 120.0f, false},            // no space in the position line
      {"80", true, std::nullopt, false},                     // only the port
      {"70000\nname\n120\n1 2", false, std::nullopt, false}, // port past 16 bits
      {"port\nname", false, std::nullopt, false},
      {"", false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto rec = parse_presence(c.text);
    ASSERT_EQ(rec.has_value(), c.valid);
    if (!rec) continue;
    EXPECT_EQ(rec->bpm, c.bpm);
    EXPECT_EQ(rec->position.has_value(), c.has_position);
  }
  // The CR before each LF is stripped from the name and the position too.
  auto crlf = parse_presence("80\r\nname\r\n120\r\n1 2");
  EXPECT_EQ(crlf->name, "name");
  EXPECT_EQ(crlf->position, (LinkPosition{1, 2}));
}

TEST(PidName, DecimalWithOptionalPlus) {
  EXPECT_EQ(parse_pid_name("1234"), 1234u);
  EXPECT_EQ(parse_pid_name("+1234"), 1234u);
  // Leading white space, any sign other than plus, values past 32 bits and temporary names such as
  // .1234.tmp are not process ids.
  for (const char* bad : {"12a", "-5", "+", "-", "", "4294967296", ".1234.tmp", " 12"})
    EXPECT_FALSE(parse_pid_name(bad)) << bad;
}

TEST(RegistryFolder, RuntimeDirElsePerUserTemp) {
  // An absolute runtime folder gets korvane-link inside it. Otherwise, including for a relative
  // path, the temporary folder gets korvane-link followed by the user id.
  EXPECT_EQ(registry_folder_from("/run/user/1000", "/tmp", 1000), fs::path("/run/user/1000/korvane-link"));
  EXPECT_EQ(registry_folder_from(nullptr, "/tmp", 1000), fs::path("/tmp/korvane-link-1000"));
  EXPECT_EQ(registry_folder_from("relative", "/var/tmp", 7), fs::path("/var/tmp/korvane-link-7"));
}

TEST_F(RegistryFixture, FolderIsPrivateAndOwn) {
  auto reg = dir / "korvane-link";
  ASSERT_TRUE(prepare_registry_folder(reg));
  struct stat st {};
  ASSERT_EQ(stat(reg.c_str(), &st), 0);
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder left too open is narrowed.
  chmod(reg.c_str(), 0777);
  ASSERT_TRUE(prepare_registry_folder(reg));
  stat(reg.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in the folder's place is refused.
  auto link = dir / "elsewhere";
  fs::create_directory_symlink(reg, link);
  // A symbolic link to a valid folder is refused rather than followed.
  EXPECT_FALSE(prepare_registry_folder(link));
}

TEST_F(RegistryFixture, FolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  auto reg = dir / "korvane-link";
  ASSERT_EQ(mkdir(reg.c_str(), 0700), 0);
  ASSERT_EQ(chown(reg.c_str(), 65534, 65534), 0);
  // A folder owned by another user is refused, whatever its mode.
  EXPECT_FALSE(prepare_registry_folder(reg));
}

TEST_F(RegistryFixture, WriteReplacesThroughATemporaryName) {
  auto file = dir / "42";
  ASSERT_TRUE(write_presence_text(file, "1\nold\n0\nNaN NaN"));
  ASSERT_TRUE(write_presence_text(file, "2\nnew\n120\n1 2"));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "2\nnew\n120\n1 2");
  struct stat st {};
  stat(file.c_str(), &st);
  // The file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the final name remains, so the temporary name was renamed away.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  // A missing folder fails without a trace.
  EXPECT_FALSE(write_presence_text(dir / "missing" / "42", "x"));
}

TEST_F(RegistryFixture, ListingRules) {
  // The own pid is 7. Tracing the files: +1234 is pid 1234; 12a and -5 are not process ids and are
  // skipped unread; 77 has no port and cannot be probed; 55 answers no probe; 7 is this window's
  // own file. The result is 80, 900 and 1234, in ascending pid order rather than name order.
  put("+1234", "5001\nplus\n120\n10 10");
  put("12a", "5002\nbad name\n120\n1 1");
  put("-5", "5003\nminus\n120\n1 1");
  put("900", "5004\nlate\n97.5\nNaN NaN");
  put("80", "5005\nearly\n0\n1 2");
  put("77", "not a port\nignored");
  put("55", "5006\nstale\n120\n1 1");
  put("7", "5007\nown\n120\n1 1");
  std::set<uint16_t> probed;
  // The probe records each port it is asked about and reports every port except 5006 as answering.
  auto peers = list_linked_windows_in(dir, 7, [&](uint16_t port) {
    probed.insert(port);
    return port != 5006;
  });
  ASSERT_EQ(peers.size(), 3u);
  EXPECT_EQ(peers[0].pid, 80u);
  EXPECT_EQ(peers[0].name, "early");
  // A tempo of 0 is read as no tempo.
  EXPECT_FALSE(peers[0].bpm);
  EXPECT_EQ(peers[0].position, (LinkPosition{1, 2}));
  EXPECT_EQ(peers[1].pid, 900u);
  EXPECT_EQ(peers[1].bpm, 97.5f);
  EXPECT_FALSE(peers[1].position);
  EXPECT_EQ(peers[2].pid, 1234u);
  EXPECT_EQ(peers[2].port, 5001);
  // The stale file is deleted; a malformed one stays; names that are no
  // process id and the own file are never probed.
  EXPECT_FALSE(fs::exists(dir / "55"));
  EXPECT_TRUE(fs::exists(dir / "77"));
  EXPECT_TRUE(fs::exists(dir / "7"));
  EXPECT_EQ(probed, (std::set<uint16_t>{5001, 5004, 5005, 5006}));
}

TEST_F(RegistryFixture, FilesOfOtherUsersAndLinksAreIgnored) {
  put("300", "5300\nmine\n120\n1 1");
  // Neither a link to a valid file under another pid is listed nor, when running as root, a file
  // owned by another user.
  fs::create_symlink(dir / "300", dir / "301");
  if (geteuid() == 0) {
    put("302", "5302\ntheirs\n120\n1 1");
    ASSERT_EQ(chown((dir / "302").c_str(), 65534, 65534), 0);
  }
  // Own pid 1 matches none of the files, so only the ownership and link checks drop entries.
  auto peers = list_linked_windows_in(dir, 1, [](uint16_t) { return true; });
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].pid, 300u);
}

TEST_F(RegistryFixture, EndpointListensWritesAndCleansUp) {
  auto reg = dir / "korvane-link";
  // 4321 names the presence file, reg / "4321", while the listening port is the endpoint's own.
  auto ep = LinkEndpoint::start(4321, reg, {});
  ASSERT_TRUE(ep);
  EXPECT_NE(ep->port(), 0);
  EXPECT_EQ(ep->presence_path(), reg / "4321");
  std::ifstream in(reg / "4321");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The first file has an empty name, tempo 0 and no position.
  EXPECT_EQ(text, std::to_string(ep->port()) + "\n\n0\nNaN NaN");
  uint16_t port = ep->port();
  EXPECT_TRUE(probe_loopback_port(port, std::chrono::milliseconds(150)));
  // Listed by another window until it is released.
  auto peers = list_linked_windows_in(reg, 1, [](uint16_t p) {
    return probe_loopback_port(p, std::chrono::milliseconds(150));
  });
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].pid, 4321u);
  // Releasing the endpoint deletes its file and closes its port, so a later probe finds nobody.
  ep.reset();
  EXPECT_FALSE(fs::exists(reg / "4321"));
  EXPECT_FALSE(probe_loopback_port(port, std::chrono::milliseconds(150)));
}

// Does nothing, so SIGUSR1 interrupts a blocking call instead of ending the process.
void ignore_signal(int) {}

// A live window whose listener is slow to answer (its accept queue is full
// for a moment) while a signal interrupts the wait: still alive.
TEST(LoopbackProbe, ASignalDuringTheWaitIsNoDeadPeer) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // One connection fills the queue; the probe's first try then goes unanswered.
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Gives the filler's connection time to settle in the queue before the probe starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  struct sigaction on_signal {}, old_action {};
  on_signal.sa_handler = ignore_signal;  // no SA_RESTART: the wait is interrupted
  ASSERT_EQ(sigaction(SIGUSR1, &on_signal, &old_action), 0);
  std::atomic<bool> alive{false};
  // The probe may wait up to 4000 ms. The signal comes 200 ms in, while the probe's connection
  // attempt is still unanswered.
  std::thread probe([&] { alive = probe_loopback_port(ntohs(addr.sin_port), std::chrono::milliseconds(4000)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pthread_kill(probe.native_handle(), SIGUSR1);
  // The listener takes its queue; the probe's next try gets through.
  int taken = accept(listener, nullptr, nullptr);
  probe.join();
  // The handler stays in place until the probe thread has ended.
  sigaction(SIGUSR1, &old_action, nullptr);
  EXPECT_TRUE(alive);
  for (int fd : {taken, filler, listener})
    if (fd >= 0) close(fd);
}

TEST_F(RegistryFixture, PresenceRewriteRule) {
  auto ep = LinkEndpoint::start(1, std::nullopt, {});
  ASSERT_TRUE(ep);
  // An endpoint started without a folder has no presence file, and its path is empty.
  EXPECT_TRUE(ep->presence_path().empty());
  ep->name = "Song";
  ep->bpm = 120.0f;
  ep->position = LinkPosition{100, 100};
  // A move of 4 on each axis is not worth a rewrite, while 4.5 on one axis is. Losing the
  // position, another tempo and another name each count as a change too.
  EXPECT_FALSE(presence_changed(*ep, "Song", 120.0f, LinkPosition{104, 96}));
  EXPECT_TRUE(presence_changed(*ep, "Song", 120.0f, LinkPosition{104.5f, 100}));
  EXPECT_TRUE(presence_changed(*ep, "Song", 120.0f, std::nullopt));
  EXPECT_TRUE(presence_changed(*ep, "Song", 121.0f, LinkPosition{100, 100}));
  EXPECT_TRUE(presence_changed(*ep, "Other", 120.0f, LinkPosition{100, 100}));
}

}  // namespace
}  // namespace korvane
