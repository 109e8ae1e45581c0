// Five minutes of a JACK time code recorded by the window on a machine
// loaded by three busy loops, the server at a period of 256 frames:
// - figure false_silence_frames: silence kept where the time code ran on;
// - figure unkept_gap_frames: jumps of the time code kept as no silence;
// - figure displaced_gap_frames: gaps kept as silence of their length a few
//   cycles from the code's jump (its writer read a late cycle's time too);
// - ratio take_length_vs_server_time: the take's length against the server
//   time it covers (1 when every frame is where it was played).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "integration/time_code_soak.h"
#include "ratio_main.h"

namespace {

using namespace korvane;

const TimeCodeSoak& soak() {
  static const TimeCodeSoak s = [] {
    TimeCodeSoak made = record_time_code_under_load(std::chrono::minutes(5), 3);
    if (made.failure.empty()) {
      report_figure("false_silence_frames", static_cast<double>(made.reading.false_silence_frames));
      report_figure("unkept_gap_frames", static_cast<double>(made.reading.unkept_gap_frames));
      report_figure("displaced_gap_frames", static_cast<double>(made.reading.displaced_gap_frames));
      std::printf("%llu silences; %llu gaps off the code's jump, %llu of them before it; %s; %s\n",
                  static_cast<unsigned long long>(made.reading.silences),
                  static_cast<unsigned long long>(made.reading.displaced_gaps),
                  static_cast<unsigned long long>(made.reading.displaced_early_gaps), made.status.c_str(),
                  made.reading.first_faults.c_str());
    }
    return made;
  }();
  return s;
}

void run(benchmark::State& state, uint64_t TimeCodeReading::*frames) {
  const TimeCodeSoak& s = soak();
  if (!s.failure.empty()) {
    state.SkipWithError(s.failure.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(static_cast<double>(s.reading.*frames) / JackServer::kRate);
}

void BM_take(benchmark::State& state) { run(state, &TimeCodeReading::take_frames); }
void BM_server_time(benchmark::State& state) { run(state, &TimeCodeReading::server_frames); }

BENCHMARK(BM_take)->Name("take_length_vs_server_time/ours")->Iterations(1)->UseManualTime();
BENCHMARK(BM_server_time)->Name("take_length_vs_server_time/base")->Iterations(1)->UseManualTime();

}  // namespace
