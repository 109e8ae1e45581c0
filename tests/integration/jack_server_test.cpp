// The test servers themselves: a server that cannot come up because JACK's
// shared state is damaged (its registry lock held by a server that was
// killed, its metadata database unreadable) is reported with the reason
// within seconds instead of leaving the test to its time limit. The damage
// is made in a private /dev/shm and IPC namespace, so that the JACK servers
// of other tests on the machine never see it.
#include "integration/jack_server.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace korvane {
namespace {

using namespace std::chrono_literals;

// JACK's key for the lock of its shared-memory registry.
constexpr key_t kRegistryLockKey = 0x282929;

struct Outcome {
  bool ready = false;
  long elapsed_ms = 0;
  std::string failure;
};

// Runs `damage`, then starts a server, in a child with a /dev/shm and SysV
// IPC of its own; none when this machine gives no private namespaces.
std::optional<Outcome> in_private_jack_state(const std::function<bool()>& damage, std::string& why_not) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0)
      _exit(77);
    if (!damage()) _exit(78);
    {
      // Timed until the fixture has its answer; the server is stopped after.
      const auto start = std::chrono::steady_clock::now();
      JackServer server("korvane-damaged-" + std::to_string(getpid()));
      const bool ready = server.wait_ready();
      const long ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      const std::string line = std::to_string(ready) + " " + std::to_string(ms) + " " + server.failure();
      (void)!write(fds[1], line.data(), line.size());
      close(fds[1]);
    }
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string text;
  char buf[1024];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why_not = WIFEXITED(status) && WEXITSTATUS(status) == 77 ? "no private mount and IPC namespaces here"
                                                             : "the damage could not be made";
    return std::nullopt;
  }
  Outcome out;
  std::istringstream in(text);
  in >> out.ready >> out.elapsed_ms;
  std::getline(in, out.failure);
  return out;
}

TEST(JackServerFixture, AHeldRegistryLockFailsWithTheReasonWithinSeconds) {
  std::string why_not;
  const auto outcome = in_private_jack_state(
      [] {
        // Made with the value 0: taken, by a holder that is gone.
        return semget(kRegistryLockKey, 1, IPC_CREAT | 0666) >= 0;
      },
      why_not);
  if (!outcome) GTEST_SKIP() << why_not;
  EXPECT_FALSE(outcome->ready);
  EXPECT_LT(outcome->elapsed_ms, 10'000);
  EXPECT_NE(outcome->failure.find("did not answer"), std::string::npos) << outcome->failure;
}

TEST(JackServerFixture, AnUnreadableMetadataDatabaseAnswersWithinSeconds) {
  std::string why_not;
  const auto outcome = in_private_jack_state(
      [] {
        const std::string db = "/dev/shm/jack_db-" + std::to_string(getuid());
        if (mkdir(db.c_str(), 0700) != 0) return false;
        for (const char* region : {"__db.001", "__db.002", "__db.003", "metadata.db"})
          std::ofstream(db + "/" + region) << std::string(4096, '\x5a');
        return true;
      },
      why_not);
  if (!outcome) GTEST_SKIP() << why_not;
  EXPECT_LT(outcome->elapsed_ms, 10'000);
  if (!outcome->ready) {
    EXPECT_FALSE(outcome->failure.empty());
  }
}

// JACK's registry holds eight server names, and a server that dies keeps
// its name there: nine deaths would leave no server able to start.
TEST(JackServerFixture, ServersThatDieGiveTheirNamesBack) {
  std::string why_not;
  const auto outcome = in_private_jack_state(
      [] {
        for (int i = 0; i < 9; ++i) {
          JackServer dying("korvane-dying-" + std::to_string(i));
          (void)dying.wait_ready();  // with no name left, the last ones fail here already
          dying.pause();
          dying.stop(0ms);  // killed outright
        }
        return true;
      },
      why_not);
  if (!outcome) GTEST_SKIP() << why_not;
  EXPECT_TRUE(outcome->ready) << outcome->failure;
}

}  // namespace
}  // namespace korvane
