// Audio edits through the whole edit frame (undo snapshot, copy on write,
// body, hand-over to the engine) on one hour of stereo audio at 48 kHz,
// against one memcpy of the same audio per edit.
//
// Each edit runs as the window runs it: one edit per frame, followed by the
// frame's own step that lets go of what the engine no longer holds and hands
// its memory to the spare buffers. The machine may be shared and its memory
// bandwidth swings from second to second, so an edit and the memcpy take
// turns and each side reports its median. The first turns only settle: the
// history then drops documents whose memory is reused.
// Figure: the page faults of an edit's turn in the settled state, in
// megabytes of fresh memory (0 when every copy lands in mapped memory).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/commands/audio_edits.h"
#include "app/commands/edit_frame.h"
#include "app/dialogs/document_dialogs.h"
#include "app/undo.h"
#include "doc/buffer_ops.h"
#include "hour_window.h"
#include "ratio_main.h"

namespace korvane {
namespace {

constexpr uint64_t kFrames = kHourFrames;
constexpr int kTurns = 11, kSettle = 2;

// One window holding the hour, shared by the benchmarks of this program.
AppState& window() {
  static AppState* app = new_hour_window();
  return *app;
}

double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One frame's edit: changes the window's document.
using Edit = std::function<void(AppState&, int turn)>;

struct Case {
  const char* name;
  int copies;               // memcpys of the hour on the base side of a turn
  std::vector<Edit> edits;  // one a frame, in order, each turn
};

struct Times {
  double ours = 0, base = 0;
};

// Selection-wide edits, each with what it writes over the whole hour.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"normalize", 1, {[](AppState& a, int) { edit_normalize(a, 0, kFrames); }}},
      {"fade_in", 1, {[](AppState& a, int) { edit_fade_in(a, 0, kFrames); }}},
      {"reverse_polarity", 1, {[](AppState& a, int) { edit_reverse_polarity(a, 0, kFrames); }}},
      // The Amp window's Apply with nothing selected: the whole hour.
      {"amp_apply",
       1,
       {[](AppState& a, int turn) {
         a.selection.reset();
         apply_amp(a, Dialog::Amp{1.0f, turn % 2 ? 0.999f : 1.001f, 1.0f});
       }}},
      // Cut then paste the same second back, so the length stays an hour:
      // two edits in two frames against two memcpys.
      {"cut_and_paste_insert",
       2,
       {[](AppState& a, int) {
          a.clipboard = copy_audio_range(a.doc->channels, kFrames / 2, kFrames / 2 + 48'000);
          edit_cut(a, kFrames / 2, kFrames / 2 + 48'000, true);
        },
        [](AppState& a, int) { edit_paste_insert(a, kFrames / 2, *a.clipboard, true); }}},
  };
  return all;
}

Times measure(const Case& c) {
  AppState& app = window();
  ChannelBuffers dst(app.doc->channels.size(), std::vector<float>(kFrames, 1.0f));
  std::vector<double> ours, base;
  long faults = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    const double copy = seconds_of([&] {
      for (int k = 0; k < c.copies; ++k)
        for (size_t ch = 0; ch < dst.size(); ++ch)
          std::memcpy(dst.write(ch).data(), app.doc->channels[ch].data(), kFrames * sizeof(float));
      benchmark::DoNotOptimize(dst[0].data());
      benchmark::ClobberMemory();
    });
    const long faults_before = minor_faults();
    const double edit = seconds_of([&] {
      for (const Edit& e : c.edits) {
        e(app, turn);
        collect_engine_leftovers(app);  // as every frame of the window does
      }
    });
    if (turn < kSettle) continue;
    faults += minor_faults() - faults_before;
    ours.push_back(edit);
    base.push_back(copy);
  }
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  report_figure(std::string(c.name) + "_fresh_mb_per_turn",
                static_cast<double>(faults) * page / (kTurns - kSettle) / 1e6);
  clear_undo_history(app, app.undo_stack);
  return {median(ours), median(base)};
}

const Times& times(const std::string& name) {
  static std::map<std::string, Times> done;
  auto it = done.find(name);
  if (it == done.end())
    for (const Case& c : cases())
      if (name == c.name) it = done.emplace(name, measure(c)).first;
  return it->second;
}

void BM_edit(benchmark::State& state, const std::string& name, bool ours) {
  for (auto _ : state) state.SetIterationTime(ours ? times(name).ours : times(name).base);
}

const bool kRegistered = [] {
  for (const Case& c : cases())
    for (bool ours : {false, true}) {
      const std::string name = std::string(c.name) + (ours ? "/ours" : "/base");
      benchmark::RegisterBenchmark(name.c_str(), BM_edit, std::string(c.name), ours)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace
}  // namespace korvane
