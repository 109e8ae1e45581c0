// The system host against a real PulseAudio server of the test's own: a
// daemon on a private socket with a null sink, reached through
// PULSE_SERVER. A new buffer size reopens the output (a new sink input that
// is called back with the new size); the same size again reopens nothing.
// A server that goes away during playback is noticed, and the output comes
// back with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/app_update.h"
#include "app/record/recorder.h"
#include "app/transport.h"
#include "app/dialogs/audio_settings.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/rtaudio_host.h"

extern char** environ;

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The output of a command with fixed arguments (no shell), or none when it
// could not run or failed.
std::optional<std::string> command_output(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return out;
}

// A PulseAudio daemon with only a null sink, on a socket in a fresh folder.
class PulseServer {
 public:
  PulseServer() {
    char tmpl[] = "/tmp/korvane-pulse-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    socket_ = "unix:" + (dir_ / "native").string();
    start();
  }
  ~PulseServer() {
    stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // The daemon again on the same socket, after stop().
  void start() {
    if (dir_.empty() || pid_ > 0) return;
    const std::vector<std::string> args = {
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
        "-F", "/dev/null",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string(),
        "--load=module-null-sink sink_name=korvane_test_null"};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Its own runtime and home folders, so it touches nothing of the user's.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("XDG_RUNTIME_DIR=", 0) != 0 && v.rfind("HOME=", 0) != 0 && v.rfind("PULSE_", 0) != 0)
        env.push_back(v);
    }
    env.push_back("XDG_RUNTIME_DIR=" + dir_.string());
    env.push_back("HOME=" + dir_.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ / "pulse.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (posix_spawnp(&pid_, "pulseaudio", &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  const std::string& address() const { return socket_; }
  std::optional<std::string> pactl(std::vector<std::string> args) const {
    args.insert(args.begin(), {"pactl", "--server=" + socket_});
    return command_output(args);
  }
  bool wait_ready() const {
    for (int i = 0; pid_ > 0 && i < 100; ++i) {
      if (pactl({"info"})) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The index of every sink input (playing stream) the server has.
  std::vector<std::string> sink_inputs() const {
    std::vector<std::string> out;
    auto text = pactl({"list", "short", "sink-inputs"});
    if (!text) return out;
    size_t at = 0;
    while (at < text->size()) {
      size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(at, end - at);
      if (!line.empty()) out.push_back(line.substr(0, line.find('\t')));
      at = end + 1;
    }
    return out;
  }

 private:
  fs::path dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// Window frames as the program runs them until `done` holds, for `limit`
// at most; whether it holds.
template <class Done>
bool window_frames_until(AppState& app, FakeShell& shell, Done done, std::chrono::milliseconds limit = 8s) {
  for (auto until = std::chrono::steady_clock::now() + limit; !done() && std::chrono::steady_clock::now() < until;) {
    app_update(app, shell);
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

TEST(PulseSettings, ANewBufferSizeReopensTheOutputAndTheSameOneNothing) {
  PulseServer server;
  if (!server.wait_ready()) GTEST_SKIP() << "pulseaudio could not start here; the system host's buffer is not tested";
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  {
    AppState app;
    open_output_stream(app.engine);
    ASSERT_NE(app.engine.output_stream, nullptr) << app.engine.output_error.value_or("");
    EXPECT_EQ(query_audio_host_facts().system_host_name, "PulseAudio");
    const std::vector<std::string> first = server.sink_inputs();
    ASSERT_EQ(first.size(), 1u);

    choose_buffer_size(app, 64);
    ASSERT_NE(app.engine.output_stream, nullptr) << app.engine.output_error.value_or("");
    EXPECT_EQ(app.engine.output_buffer, 64u);
    const std::vector<std::string> second = server.sink_inputs();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first) << "the output was not reopened";

    choose_buffer_size(app, 64);
    EXPECT_EQ(server.sink_inputs(), second) << "the same size reopened the output";
    EXPECT_EQ(app.engine.output_buffer, 64u);
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  unsetenv("PULSE_SERVER");
}

// The server goes away during playback: the window says the output was
// lost and stops the transport; once the server answers again the output
// comes back on its own and plays.
TEST(PulseSettings, ALostServerStopsPlaybackAndTheOutputComesBackWithIt) {
  PulseServer server;
  if (!server.wait_ready()) GTEST_SKIP() << "pulseaudio could not start here; a lost server is not tested";
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  {
    AppState app;
    FakeShell shell;
    auto frames_until = [&](auto done) { return window_frames_until(app, shell, done); };
    open_output_stream(app.engine);
    ASSERT_NE(app.engine.output_stream, nullptr) << app.engine.output_error.value_or("");
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = 48000;
    doc->channels.assign(2, std::vector<float>(30 * 48000, 0.25f));
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    play_pause(app, 1.0f);
    ASSERT_TRUE(app.shared().playing.load()) << app.status_text;
    app_update(app, shell);

    server.stop();
    EXPECT_TRUE(frames_until([&] { return !app.shared().playing.load(); })) << "playback looks as if it runs";
    EXPECT_NE(app.status_text.find("The audio output was lost"), std::string::npos) << app.status_text;
    EXPECT_EQ(app.engine.output_stream, nullptr);

    server.start();
    ASSERT_TRUE(server.wait_ready());
    EXPECT_TRUE(frames_until([&] { return app.engine.output_stream != nullptr; })) << app.status_text;
    EXPECT_EQ(app.status_text, "The audio output is back");
    play_pause(app, 1.0f);
    EXPECT_TRUE(app.shared().playing.load()) << app.status_text;
    EXPECT_TRUE(frames_until([&] { return server.sink_inputs().size() == 1; })) << "nothing plays on the server";
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  unsetenv("PULSE_SERVER");
}

// The server goes away during a recording and comes back: a server that
// has just started sends no capture for a while, and the system host tells
// nothing of the time between. The take still lasts as long as Record ran,
// and Stop says how much input was lost.
TEST(PulseSettings, AServerRestartedDuringARecordingKeepsItsTime) {
  PulseServer server;
  if (!server.wait_ready()) GTEST_SKIP() << "pulseaudio could not start here; a recording through it is not tested";
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  {
    AppState app;
    FakeShell shell;
    auto frames_for = [&](std::chrono::milliseconds d) { window_frames_until(app, shell, [] { return false; }, d); };
    auto frames_until = [&](auto done) { return window_frames_until(app, shell, done); };
    app.rec_mode = RecStartMode::Now;
    app.metronome = false;
    const auto started = std::chrono::steady_clock::now();
    toggle_recording(app);
    ASSERT_TRUE(app.recording) << app.status_text;
    frames_for(1500ms);
    server.stop();
    EXPECT_TRUE(frames_until([&] { return app.engine.input_lost; })) << app.status_text;
    frames_for(500ms);
    server.start();
    ASSERT_TRUE(server.wait_ready());
    EXPECT_TRUE(frames_until([&] { return !app.engine.input_lost; })) << app.status_text;
    frames_for(2000ms);
    toggle_recording(app);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(app.recording);
    const double length = static_cast<double>(app.doc->length()) / app.doc->rate;
    std::printf("take %.3f s over %.3f s: %s\n", length, elapsed, app.status_text.c_str());
    // The stream opened for the take counts its opening from Record, and
    // each server's slow start as silence: the take is as long as the time
    // that passed, but for the buffer still on its way at Stop.
    EXPECT_NEAR(length, elapsed, 0.05) << app.status_text;
    EXPECT_NE(app.status_text.find(" s of input was lost and kept as silence"), std::string::npos) << app.status_text;
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace korvane
