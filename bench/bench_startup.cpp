// Start-up to the first frame on screen, as whole processes under a
// virtual X server: korvane (asked to close after its first frame) against
// a bare SDL2 + Dear ImGui window that opens and draws one frame. The bare
// window is this same program, started with KORVANE_BENCH_BARE_WINDOW=1.
// - startup: korvane without a file against the bare window;
// - open_hour: `korvane hour.wav` (one hour of stereo 16-bit, in the page
//   cache) until its first frame shows the whole hour, against the bare
//   window plus `cat hour.wav > /dev/null`.
// - first_frame_with_file_vs_empty: `korvane hour.wav` until its first frame
//   is on screen at all (its name and "Opening…"), against korvane without a
//   file, with three busy loops running.
// Each side is timed from its start until it writes "first frame" on its
// standard output, once that frame is on screen (glFinish); closing down
// after it is not counted. The two sides take turns, several runs each, and
// the medians count: the machine's load then weighs on both alike. Figures: the thread count of the
// window's pool, and the peak resident memory of opening the hour.
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "doc/thread_pool.h"
#include "integration/spawn_logged.h"
#include "hour_file.h"
#include "ratio_main.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// a then b, by appending (GCC 12 warns falsely on literal + temporary).
std::string cat(std::string a, const std::string& b) {
  a += b;
  return a;
}

int run_bare_window() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1167, 610,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!window) return 1;
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  SDL_GL_MakeCurrent(window, gl);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 150");
  SDL_Event e;
  while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::Render();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0.1f, 0.12f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window);
  glFinish();
  std::fputs("first frame\n", stdout);
  std::fflush(stdout);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// A loop that keeps one core busy until it is killed.
[[noreturn]] void run_busy_loop() {
  volatile uint64_t n = 0;
  for (;;) n = n + 1;
}

// The bare window (or a busy loop) runs before the benchmark's main when
// asked for.
const bool kBareWindow = [] {
  if (std::getenv("KORVANE_BENCH_BUSY_LOOP")) run_busy_loop();
  if (std::getenv("KORVANE_BENCH_BARE_WINDOW")) std::exit(run_bare_window());
  return false;
}();

// Starts a process with no input; its standard output goes to `out_fd`
// (the null device when negative), its errors to the null device.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int out_fd = -1) {
  std::vector<char*> argv = korvane::c_string_list(args), envp = korvane::c_string_list(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int wait_child(pid_t pid, long* max_rss_kb = nullptr) {
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (max_rss_kb) *max_rss_kb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One Xvfb for the whole run, and the environment the windows get.
struct Screen {
  pid_t xvfb = -1;
  std::vector<std::string> env;
  fs::path runtime;

  Screen() {
    int n = 171;
    auto taken = [](int d) {
      std::string num = std::to_string(d);
      return fs::exists(cat(cat("/tmp/.X", num), "-lock")) || fs::exists(cat("/tmp/.X11-unix/X", num));
    };
    while (n < 250 && taken(n)) ++n;
    std::string display = cat(":", std::to_string(n));
    std::vector<std::string> base;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0) base.push_back(v);
    }
    xvfb = spawn({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, base);
    fs::path socket = cat("/tmp/.X11-unix/X", std::to_string(n));
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    char tmpl[] = "/tmp/korvane-bench-startup-XXXXXX";
    runtime = mkdtemp(tmpl) ? tmpl : "/tmp";
    env = base;
    env.push_back(cat("DISPLAY=", display));
    env.push_back(cat("XDG_RUNTIME_DIR=", runtime.string()));  // a registry of its own
  }
  ~Screen() {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      wait_child(xvfb);
    }
    std::error_code ec;
    if (runtime != "/tmp") fs::remove_all(runtime, ec);
  }
};

Screen& screen() {
  static Screen s;
  return s;
}

fs::path own_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

constexpr std::size_t kHourFrames = korvane::bench::kHourFileFrames;

korvane::bench::HourFile& hour() {
  static korvane::bench::HourFile h;
  return h;
}

// Seconds from a process's start until it reports its first frame on
// standard output ("first frame"), or until it ends when `to_first_frame`
// is false; negative when it failed or never reported.
double timed_run(const std::vector<std::string>& args, const std::string& extra_env, long* max_rss_kb = nullptr,
                 bool to_first_frame = true) {
  auto env = screen().env;
  if (!extra_env.empty()) env.push_back(extra_env);
  int fds[2] = {-1, -1};
  if (to_first_frame && pipe2(fds, O_CLOEXEC) != 0) return -1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = spawn(args, env, fds[1]);
  if (fds[1] >= 0) close(fds[1]);
  double seconds = -1;
  if (pid >= 0 && to_first_frame) {
    std::string out;
    char buf[256];
    ssize_t n = 0;
    while (out.find("first frame\n") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) != 0) {
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
    if (out.find("first frame\n") != std::string::npos)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Whatever it writes while closing is read too, so that it never blocks.
    while ((n = read(fds[0], buf, sizeof buf)) != 0 && (n > 0 || errno == EINTR)) {
    }
  }
  if (fds[0] >= 0) close(fds[0]);
  if (pid < 0 || wait_child(pid, max_rss_kb) != 0) return -1;
  if (!to_first_frame) seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds;
}

std::vector<std::string> cat_env(std::vector<std::string> env, const std::string& more) {
  env.push_back(more);
  return env;
}

std::string korvane_path() { return (own_folder() / "../src/main/korvane").string(); }
std::string bare_path() { return fs::read_symlink("/proc/self/exe").string(); }

constexpr int kRuns = 15;

// Median seconds of both sides of a pair, measured in turns on first use.
struct PairTimes {
  double ours = -1, base = -1;
  std::string failed;  // which process did not run to its end
};

// korvane is built beside the benchmarks (building bench_startup builds it);
// Xvfb comes from the system packages.
PairTimes failure(const char* what) { return {-1, -1, what}; }
constexpr const char* kOursFailed = "korvane did not show its first frame under Xvfb";
constexpr const char* kBareFailed = "the bare window did not start under Xvfb";

PairTimes measure_startup() {
  std::vector<double> ours, base;
  for (int i = 0; i < kRuns; ++i) {
    double o = timed_run({korvane_path()}, "KORVANE_EXIT_AFTER_FIRST_FRAME=1");
    double b = timed_run({bare_path()}, "KORVANE_BENCH_BARE_WINDOW=1");
    if (o < 0) return failure(kOursFailed);
    if (b < 0) return failure(kBareFailed);
    ours.push_back(o);
    base.push_back(b);
  }
  return {median(ours), median(base), {}};
}

PairTimes measure_open_hour() {
  const std::string& file = hour().path;
  std::vector<double> ours, base;
  long peak_kb = 0;
  for (int i = 0; i < kRuns; ++i) {
    long rss = 0;
    double o = timed_run({korvane_path(), file}, "KORVANE_EXIT_AFTER_FIRST_FRAME=1", &rss);
    double b = timed_run({bare_path()}, "KORVANE_BENCH_BARE_WINDOW=1");
    double c = timed_run({"cat", file}, "", nullptr, false);
    if (o < 0) return failure(kOursFailed);
    if (b < 0) return failure(kBareFailed);
    if (c < 0) return failure("cat could not read the hour file");
    ours.push_back(o);
    base.push_back(b + c);
    peak_kb = std::max(peak_kb, rss);
  }
  const double audio_mb = static_cast<double>(kHourFrames * 2 * sizeof(float)) / 1e6;
  const double peak_mb = static_cast<double>(peak_kb) * 1024 / 1e6;
  report_figure("open_hour_peak_mb", peak_mb);
  report_figure("open_hour_peak_over_1.1_audio_plus_150mb", peak_mb / (1.1 * audio_mb + 150.0));
  report_figure("window_pool_threads", korvane::ThreadPool::default_threads());
  return {median(ours), median(base), {}};
}

// first_frame_with_file: `korvane hour.wav` until its first frame is on
// screen (the file's name and "Opening…", whatever the read has done), against
// korvane without a file, with three loops keeping cores busy meanwhile.
PairTimes measure_first_frame_with_file() {
  const std::string& file = hour().path;
  std::vector<pid_t> busy;
  for (int i = 0; i < 3; ++i) busy.push_back(spawn({bare_path()}, cat_env(screen().env, "KORVANE_BENCH_BUSY_LOOP=1")));
  std::vector<double> ours, base;
  PairTimes result;
  for (int i = 0; i < kRuns && result.failed.empty(); ++i) {
    double o = timed_run({korvane_path(), file}, "KORVANE_EXIT_AFTER_FIRST_FRAME=paint");
    double b = timed_run({korvane_path()}, "KORVANE_EXIT_AFTER_FIRST_FRAME=paint");
    if (o < 0 || b < 0) result = failure(kOursFailed);
    ours.push_back(o);
    base.push_back(b);
  }
  for (pid_t pid : busy) {
    if (pid <= 0) continue;
    kill(pid, SIGKILL);
    wait_child(pid);
  }
  if (result.failed.empty()) result = {median(ours), median(base), {}};
  return result;
}

template <PairTimes (*Measure)()>
const PairTimes& pair_times() {
  static const PairTimes t = Measure();
  return t;
}

template <PairTimes (*Measure)(), bool kOurs>
void BM_Pair(benchmark::State& state) {
  const PairTimes& t = pair_times<Measure>();
  const double seconds = kOurs ? t.ours : t.base;
  for (auto _ : state) {
    if (seconds < 0) {
      state.SkipWithError(t.failed.c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

}  // namespace

BENCHMARK(BM_Pair<measure_startup, true>)->Name("startup/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair<measure_startup, false>)->Name("startup/base")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair<measure_open_hour, true>)->Name("open_hour/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair<measure_open_hour, false>)->Name("open_hour/base")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair<measure_first_frame_with_file, true>)
    ->Name("first_frame_with_file_vs_empty/ours")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair<measure_first_frame_with_file, false>)
    ->Name("first_frame_with_file_vs_empty/base")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
