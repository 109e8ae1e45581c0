// The first edit after opening an hour, in a process of its own: each
// measurement is a child process (this program again) that opens an hour of
// stereo 16-bit WAV as the window opens a file, runs frames of the whole
// window, then edits through dispatch_queue.
// - first_normalize_after_open_hour, first_fade_after_open_hour: the first
//   Normalize (Fade in) of the whole hour and the frame after it, against the
//   same edit and frame writing into warm spare buffers, wall-clock time:
//   the edit's work runs on the pool's threads. With an hour's history the
//   window keeps no third copy, so before each warm edit the child hands the
//   pool a copy's worth of memory already mapped in (untimed). The first
//   edit comes once the window has made its spare buffers ahead, the work it
//   does alone after an open, as a user's first keys would. Figure: the
//   first Normalize in ms.
// - first_normalize_at_once_after_open_hour, first_fade_at_once_after_open_hour:
//   the first Normalize (Fade in) with no pause after the open's frames,
//   while the spare buffers may still be being made, against the same warm;
//   the Normalize's time in ms as a figure too. What it costs beyond the warm
//   one is the copy's fresh memory: under a hypervisor that takes freed
//   memory back (a balloon reporting free pages), that is ten times dearer
//   than memory the machine freed a moment before, so the ratio depends on
//   what the machine did just before. Figure: what making a copy's worth
//   of such memory on the window's pool costs alone, in ms.
// - third_normalize_after_two_undos_hour: Normalize, Undo, Redo, Undo,
//   Normalize, Undo, each with its frame, then the third Normalize, against
//   the same warm; its time in ms as a figure too.
// - memory_after_edit_round_over_2.1_audio_plus_100mb (figure): Normalize,
//   Undo, Redo, Undo, Normalize on the hour, each with its frame, then a few
//   frames more; the resident memory after them over 2.1 times the audio
//   plus 100 MB.
// Each child runs three times and the medians count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/open_file.h"
#include "doc/fresh_audio.h"
#include "doc/huge_pages.h"
#include "doc/thread_pool.h"
#include "hour_file.h"
#include "menu/imgui/popup_menu.h"
#include "ratio_main.h"
#include "window/window_panels.h"
#include "window_frame_bench.h"
#include "window_queue.h"

extern char** environ;

namespace korvane {
namespace {

constexpr int kRuns = 3;
constexpr int kWarmEdits = 6, kSettle = 2;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the child ---------------------------------------------------------

struct OpenedHour {
  bench::WindowFrames frames{"first-edit"};
  bench::WindowQueue queue;

  OpenedHour(const std::string& path, bool wait_for_spares) {
    AppState& app = frames.app;
    app.draw_panels = imgui_window_panels();
    app.show_open_menu = imgui_open_menu();
    // The window starts empty, as one given a file to open does.
    app.doc = std::make_shared<SampleDoc>(new_sample_doc());
    publish_document_to_engine(app.shared(), app.doc);
    frames.frame();
    app.undo_large = true;
    open_read_audio(app, path, read_audio_to_open(path, app.pool.get(), true));
    app.view_start = 0;
    app.view_len = static_cast<double>(app.doc->length());
    for (int i = 0; i < 3; ++i) frames.frame();
    // The user's first keys come after the window has made its spare
    // buffers ahead (idle work of its own after an open).
    while (wait_for_spares && app.spare_buffers.making_ahead()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      frames.frame();
    }
    app.selection = SampleRange{0, app.doc->length()};  // Ctrl+A
  }
  // A copy's worth of mapped memory for the pool, so that the next edit
  // writes into warm buffers: an hour's history leaves the window no room
  // to keep them itself.
  void give_warm_spares() {
    AppState& app = frames.app;
    auto spare = std::make_shared<SampleDoc>(new_sample_doc());
    uint64_t bytes = 0;
    std::vector<std::vector<float>> buffers;
    for (const auto& ch : app.doc->channels) {
      // Sized as the window sizes audio (huge pages advised), every page
      // written so that it is mapped in.
      reserve_samples(buffers.emplace_back(), ch.size());
      buffers.back().resize(ch.size());
      bytes += uint64_t{ch.size()} * sizeof(float);
    }
    spare->channels = ChannelBuffers(std::move(buffers));
    app.spare_buffers.give(std::move(spare), bytes);
  }
  // A command through the window's queue and the frame after it, seconds.
  double command_and_frame(CommandKind kind) {
    const auto t0 = std::chrono::steady_clock::now();
    queue.run(frames.app, kind);
    frames.frame();
    return seconds_since(t0);
  }
};

// What a copy's worth of fresh memory costs to be made on the window's pool,
// seconds: the part of an edit at once that nothing made ahead spares it.
// Under a balloon that takes freed memory back, memory freed lately costs a
// fraction of memory freed long ago, so this is a floor. The copy is given
// back and left 3 s before the open, which then finds the machine as the
// run before this one left it, near enough.
double fresh_copy_seconds(const std::string& path) {
  const uint64_t samples = std::filesystem::file_size(path) / sizeof(int16_t) / 2;  // stereo 16-bit
  ThreadPool pool;
  double seconds = 0;
  {
    std::vector<float> left, right;
    const FreshSize sizes[] = {{&left, samples, samples}, {&right, samples, samples}};
    const auto t0 = std::chrono::steady_clock::now();
    size_fresh(sizes, &pool);
    seconds = seconds_since(t0);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  return seconds;
}

// Prints "first <s>" and "warm <s>": the edit after the commands `before`
// (each with its frame), then warm ones.
int time_first_edit(const std::string& path, CommandKind kind, bool wait_for_spares = true,
                    std::initializer_list<CommandKind> before = {}) {
  if (!wait_for_spares) std::printf("fresh %.9g\n", fresh_copy_seconds(path));
  OpenedHour hour(path, wait_for_spares);
  for (CommandKind k : before) hour.command_and_frame(k);
  const double first = hour.command_and_frame(kind);
  std::vector<double> warm;
  for (int i = 0; i < kWarmEdits; ++i) {
    hour.give_warm_spares();
    const double t = hour.command_and_frame(kind);
    if (i >= kSettle) warm.push_back(t);
  }
  std::printf("first %.9g\nwarm %.9g\n", first, median(warm));
  return 0;
}

// Prints "ratio <resident over 2.1 x audio + 100 MB>".
int memory_after_round(const std::string& path) {
  OpenedHour hour(path, true);
  for (CommandKind kind :
       {CommandKind::Normalize, CommandKind::Undo, CommandKind::Redo, CommandKind::Undo, CommandKind::Normalize})
    hour.command_and_frame(kind);
  for (int i = 0; i < 10; ++i) hour.frames.frame();
  double audio_mb = 0;
  for (const auto& ch : hour.frames.app.doc->channels) audio_mb += static_cast<double>(ch.size() * sizeof(float));
  audio_mb /= 1024.0 * 1024.0;
  const double bound_mb = 2.1 * audio_mb + 100e6 / (1024.0 * 1024.0);
  std::printf("ratio %.9g\n", status_mb("VmRSS:") / bound_mb);
  return 0;
}

// The child runs before the benchmark's main when asked for.
const bool kChild = [] {
  const char* what = std::getenv("KORVANE_BENCH_FIRST_EDIT");
  const char* path = std::getenv("KORVANE_BENCH_HOUR_FILE");
  if (!what || !path) return false;
  const std::string w = what;
  if (w == "round") std::exit(memory_after_round(path));
  if (w == "normalize_at_once") std::exit(time_first_edit(path, CommandKind::Normalize, false));
  if (w == "fade_in_at_once") std::exit(time_first_edit(path, CommandKind::FadeIn, false));
  using K = CommandKind;
  if (w == "third_normalize")
    std::exit(time_first_edit(path, K::Normalize, true, {K::Normalize, K::Undo, K::Redo, K::Undo, K::Normalize, K::Undo}));
  std::exit(time_first_edit(path, w == "fade_in" ? CommandKind::FadeIn : CommandKind::Normalize));
}();

// ---- the parent --------------------------------------------------------

bench::HourFile& hour_file() {
  static bench::HourFile h;
  return h;
}

// Runs a child for `what` and reads its "<key> <value>" lines (none when it
// failed).
std::map<std::string, double> run_child(const std::string& what) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("KORVANE_BENCH_FIRST_EDIT=" + what);
  env.push_back("KORVANE_BENCH_HOUR_FILE=" + hour_file().path);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), nullptr};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; spawned == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0)
      out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(fds[0]);
  int status = 0;
  while (spawned == 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::map<std::string, double> values;
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return values;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    const size_t space = line.find(' ');
    if (space != std::string::npos) values[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return values;
}

struct Times {
  double first = -1, warm = -1;
};

const Times& times(const std::string& what) {
  static std::map<std::string, Times> done;
  auto it = done.find(what);
  if (it != done.end()) return it->second;
  std::vector<double> first, warm, fresh;
  for (int run = 0; run < kRuns; ++run) {
    auto v = run_child(what);
    if (!v.count("first") || !v.count("warm")) break;
    first.push_back(v["first"]);
    warm.push_back(v["warm"]);
    if (v.count("fresh")) fresh.push_back(v["fresh"]);
  }
  if (what == "normalize_at_once" && fresh.size() == kRuns)
    report_figure("fresh_memory_of_a_copy_of_the_hour_ms", median(fresh) * 1e3);
  Times t;
  if (first.size() == kRuns) t = {median(first), median(warm)};
  if (what == "normalize") report_figure("first_normalize_after_open_hour_ms", t.first * 1e3);
  if (what == "normalize_at_once") report_figure("first_normalize_at_once_after_open_hour_ms", t.first * 1e3);
  if (what == "third_normalize") report_figure("third_normalize_after_two_undos_hour_ms", t.first * 1e3);
  return done.emplace(what, t).first->second;
}

void report(benchmark::State& state, double seconds) {
  if (seconds < 0) {
    state.SkipWithError("the child process did not run to its end");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
}

void normalize_ours(benchmark::State& s) { report(s, times("normalize").first); }
void normalize_base(benchmark::State& s) { report(s, times("normalize").warm); }
void fade_ours(benchmark::State& s) { report(s, times("fade_in").first); }
void fade_base(benchmark::State& s) { report(s, times("fade_in").warm); }
void normalize_at_once_ours(benchmark::State& s) { report(s, times("normalize_at_once").first); }
void normalize_at_once_base(benchmark::State& s) { report(s, times("normalize_at_once").warm); }
void fade_at_once_ours(benchmark::State& s) { report(s, times("fade_in_at_once").first); }
void fade_at_once_base(benchmark::State& s) { report(s, times("fade_in_at_once").warm); }
void third_normalize_ours(benchmark::State& s) { report(s, times("third_normalize").first); }
void third_normalize_base(benchmark::State& s) { report(s, times("third_normalize").warm); }

void memory_round(benchmark::State& state) {
  std::vector<double> ratios;
  for (int run = 0; run < kRuns; ++run) {
    auto v = run_child("round");
    if (!v.count("ratio")) {
      state.SkipWithError("the child process did not run to its end");
      return;
    }
    ratios.push_back(v["ratio"]);
  }
  report_figure("memory_after_edit_round_over_2.1_audio_plus_100mb", median(ratios));
  for (auto _ : state) state.SetIterationTime(1);
}

#define KORVANE_PAIR(fn, name) \
  BENCHMARK(fn)->Name(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
KORVANE_PAIR(normalize_ours, "first_normalize_after_open_hour/ours");
KORVANE_PAIR(normalize_base, "first_normalize_after_open_hour/base");
KORVANE_PAIR(fade_ours, "first_fade_after_open_hour/ours");
KORVANE_PAIR(fade_base, "first_fade_after_open_hour/base");
KORVANE_PAIR(normalize_at_once_ours, "first_normalize_at_once_after_open_hour/ours");
KORVANE_PAIR(normalize_at_once_base, "first_normalize_at_once_after_open_hour/base");
KORVANE_PAIR(fade_at_once_ours, "first_fade_at_once_after_open_hour/ours");
KORVANE_PAIR(fade_at_once_base, "first_fade_at_once_after_open_hour/base");
KORVANE_PAIR(third_normalize_ours, "third_normalize_after_two_undos_hour/ours");
KORVANE_PAIR(third_normalize_base, "third_normalize_after_two_undos_hour/base");
BENCHMARK(memory_round)->Name("memory_after_edit_round")->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace korvane
