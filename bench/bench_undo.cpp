// Undo and Redo of an edit on one hour of stereo audio at 48 kHz, each against
// one memcpy of the same audio: they swap references, so they should cost
// next to nothing. Before that, the memory of the window over opening the
// hour, Normalize, Undo, Redo and opening a one-minute file, all through the
// window's command queue:
//   figure undo_memory_peak_mb, undo_memory_peak_over_2.1_audio_plus_100mb
//   figure undo_memory_after_second_file_over_audio
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands/audio_edits.h"
#include "app/commands/open_file.h"
#include "app/commands/undo_redo.h"
#include "hour_window.h"
#include "io/wav_writer.h"
#include "ratio_main.h"
#include "window_queue.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kFrames = kHourFrames;
constexpr double kAudioBytes = 2.0 * 4.0 * static_cast<double>(kFrames);
constexpr double kMb = 1024.0 * 1024.0;

// "VmHWM" or "VmRSS" of this process, in bytes.
double status_bytes(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) * 1024.0;
  return -1.0;
}

// The peak from here on only.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_window_memory(benchmark::State& state) {
  char tmpl[] = "/tmp/korvane-bench-undo-XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path dir = tmpl;
  const std::string hour = (dir / "hour.wav").string(), minute = (dir / "minute.wav").string();
  bool written = !write_wav(minute, kRate, ChannelBuffers(2, std::vector<float>(kRate * 60, 0.25f)), 16, false);
  {
    std::unique_ptr<AppState> source(new_hour_window());
    written = written && !write_wav(hour, kRate, source->doc->channels, 16, false);
  }
  double peak = 0, after = 0;
  for (auto _ : state) {
    if (!written) break;
    reset_peak();
    {
      // Through the window's own path: the queue and its failure boundary,
      // the engine holding the document.
      AppState app;
      bench::WindowQueue queue;
      open_file(app, hour);
      queue.run(app, CommandKind::Normalize);
      queue.run(app, CommandKind::Undo);
      queue.run(app, CommandKind::Redo);
      // With undo for large samples on, "Load sample" would keep the hour in
      // the history; the user who opens another file to free memory has it off.
      queue.run(app, CommandKind::ToggleUndoLarge);
      open_file(app, minute);
      after = status_bytes("VmRSS:");
      peak = status_bytes("VmHWM:");
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!written) {
    state.SkipWithError("could not write the test files");
    return;
  }
  report_figure("undo_memory_peak_mb", peak / kMb);
  report_figure("undo_memory_peak_over_2.1_audio_plus_100mb", peak / (2.1 * kAudioBytes + 100.0 * kMb));
  report_figure("undo_memory_after_second_file_over_audio", after / kAudioBytes);
}

// One window holding the hour and one Normalize to take back.
AppState& window() {
  static AppState* app = [] {
    AppState* a = new_hour_window();
    edit_normalize(*a, 0, kFrames);
    return a;
  }();
  return *app;
}

void BM_memcpy(benchmark::State& state) {
  const auto& src = window().doc->channels;
  ChannelBuffers dst(src.size(), std::vector<float>(kFrames));
  for (auto _ : state) {
    for (size_t c = 0; c < src.size(); ++c) std::memcpy(dst.write(c).data(), src[c].data(), kFrames * sizeof(float));
    benchmark::DoNotOptimize(dst[0].data());
    benchmark::ClobberMemory();
  }
}

// Times `step` only; `back` restores the state between iterations.
template <bool (*step)(AppState&), bool (*back)(AppState&)>
void BM_step(benchmark::State& state) {
  AppState& app = window();
  back(app);  // the state `step` starts from (a no-op when already there)
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool done = step(app);
    const auto t1 = std::chrono::steady_clock::now();
    if (!done || !back(app)) state.SkipWithError("nothing to take back");
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}

BENCHMARK(BM_window_memory)->Name("window_memory")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy)->Name("undo/base")->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_step<undo, redo>)->Name("undo/ours")->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(BM_memcpy)->Name("redo/base")->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_step<redo, undo>)->Name("redo/ours")->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

}  // namespace
}  // namespace korvane
