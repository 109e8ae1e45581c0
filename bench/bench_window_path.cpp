// Commands run the way the window runs them: through dispatch_queue (each in
// the failure boundary), default settings with undo for large samples on,
// the engine holding the document, the spare-buffer pool as it is right
// after opening. Each must cost what it changes:
// - undo_through_window_hour, redo_through_window_hour: Undo and Redo of a
//   Normalize on an hour of stereo 48 kHz, against one memcpy of the audio
//   (figures: the fresh memory each faulted in, in MB);
// - stop_recording_hour_vs_minute: Stop after 60 minutes recorded through
//   the recorder's path, against after 1 minute, both in the same process
//   and the same turn (figure: fresh memory at Stop, in MB);
// - add_marker_while_recording_hour_vs_minute: M during those recordings;
// - resample_through_properties: Properties -> Resample of an hour from
//   44.1 to 48 kHz, against convert_sample_rate alone.
// Each pair holds up to three hours of audio: run them one at a time
// (--benchmark_filter) on a machine shared with others.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/commands/failure_boundary.h"
#include "app/dialogs/document_dialogs.h"
#include "app/record/recorder.h"
#include "doc/buffer_ops.h"
#include "engine/audio_system.h"
#include "hour_window.h"
#include "ratio_main.h"
#include "scripted_input.h"
#include "window_queue.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMb = 1024.0 * 1024.0;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor time of this thread, in seconds: a step of microseconds timed
// on a busy machine is not lengthened by the others' turns.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Memory this process has faulted in so far (minor page faults), in MB.
double faulted_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMb;
}

using Queue = bench::WindowQueue;

void report(benchmark::State& state, double seconds) {
  for (auto _ : state) state.SetIterationTime(seconds);
}

// One memcpy of an hour of stereo audio into memory already faulted in.
double hour_memcpy_seconds() {
  static const double t = [] {
    const std::vector<float> src(kHourFrames, 0.25f);
    std::vector<float> dst[2] = {std::vector<float>(kHourFrames), std::vector<float>(kHourFrames)};
    std::vector<double> turns;
    for (int turn = 0; turn < 4; ++turn) {
      const auto t0 = Clock::now();
      for (auto& d : dst) std::memcpy(d.data(), src.data(), kHourFrames * sizeof(float));
      turns.push_back(seconds_since(t0));
      benchmark::DoNotOptimize(dst[0].data());
      benchmark::DoNotOptimize(dst[1].data());
    }
    return median(turns);
  }();
  return t;
}

// ---- Undo and Redo of a Normalize on an hour.

struct UndoRedoTimes {
  double undo = 0, redo = 0, undo_mb = 0, redo_mb = 0;
};

const UndoRedoTimes& undo_redo_times() {
  static const UndoRedoTimes times = [] {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    std::unique_ptr<AppState> app(new_hour_window());
    Queue queue;
    queue.run(*app, CommandKind::Normalize);
    std::vector<double> undos, redos, undo_mb, redo_mb;
    for (int turn = 0; turn < 10; ++turn) {
      for (CommandKind kind : {CommandKind::Undo, CommandKind::Redo}) {
        const double mb = faulted_mb();
        const auto t0 = Clock::now();
        queue.run(*app, kind);
        const double t = seconds_since(t0);
        (kind == CommandKind::Undo ? undos : redos).push_back(t);
        (kind == CommandKind::Undo ? undo_mb : redo_mb).push_back(faulted_mb() - mb);
      }
    }
    UndoRedoTimes out{median(undos), median(redos), 0, 0};
    for (double mb : undo_mb) out.undo_mb = std::max(out.undo_mb, mb);
    for (double mb : redo_mb) out.redo_mb = std::max(out.redo_mb, mb);
    report_figure("undo_through_window_hour_fresh_mb", out.undo_mb);
    report_figure("redo_through_window_hour_fresh_mb", out.redo_mb);
    return out;
  }();
  return times;
}

void undo_ours(benchmark::State& state) { report(state, undo_redo_times().undo); }
void redo_ours(benchmark::State& state) { report(state, undo_redo_times().redo); }
void memcpy_base(benchmark::State& state) { report(state, hour_memcpy_seconds()); }

// ---- Stop, and M while recording, after an hour against after a minute.

constexpr uint32_t kRate = 48'000;
constexpr uint64_t kBlockFrames = 4'800;

void install_input() { bench::install_stereo_input(kRate); }

// The input a recording brings: a tone that repeats every kToneFrames
// samples, made once (making it is not what is measured).
constexpr uint64_t kToneFrames = 100'000;

const std::vector<float>& tone() {
  static const std::vector<float> t = [] {
    std::vector<float> v(kToneFrames);
    for (uint64_t k = 0; k < kToneFrames; ++k) v[k] = 0.25f * std::sin(0.001f * static_cast<float>(k));
    return v;
  }();
  return t;
}

// Records `seconds` of stereo through the input's block channel and the
// recorder's frames, as the window does while recording.
std::unique_ptr<AppState> recorded_for(uint64_t seconds, Queue& queue) {
  install_input();
  auto app = std::make_unique<AppState>();
  queue.run(*app, CommandKind::Record);
  RecordedBlockChannel& ch = *app->engine.block_sender.channel;
  const std::vector<float>& input = tone();
  const uint64_t blocks = seconds * kRate / kBlockFrames;
  uint64_t k = 0;
  for (uint64_t b = 0; b < blocks; ++b) {
    while (!ch.begin_block(kBlockFrames * 2)) poll_recorder(*app);
    for (uint64_t i = 0; i < kBlockFrames * 2; ++i, k = k + 1 == kToneFrames ? 0 : k + 1) ch.push(input[k]);
    ch.end_block();
    // As the input's callback does for each buffer (blocks come here far
    // faster than in real time, and the time they take is no input away).
    app->shared().capture_called_ns.store(moment_ns(app->clock->now()));
    if (b % 8 == 7) poll_recorder(*app);
  }
  poll_recorder(*app);
  return app;
}

struct RecordingTimes {
  double stop = 0, marker = 0;
};

// Every turn records an hour, a minute and one second, all held until each
// is stopped, so that every Stop runs in a process of the same size. The
// one second is stopped first, unmeasured: what a Stop pays for code and state
// that the hours of recording before it pushed out of the caches is paid
// there, the same for both lengths, and what is left is what each Stop does
// itself (anything that walks the audio still shows in full). Then the hour
// and the minute, in turns first, each get M ten times and Stop, timed by
// the window thread's processor time. The medians are kept, and the most
// fresh memory one Stop of an hour faulted in.
const RecordingTimes& recording_times(bool hour) {
  static const std::pair<RecordingTimes, RecordingTimes> times = [] {
    constexpr int kTurns = 8;  // even: each length goes first as often
    std::vector<double> stops[2], markers[2];
    double stop_mb = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
      Queue queue[2], warm_queue;
      std::unique_ptr<AppState> apps[2];
      for (int side : {1, 0}) apps[side] = recorded_for(side == 1 ? 3600 : 60, queue[side]);
      std::unique_ptr<AppState> warm = recorded_for(1, warm_queue);
      warm_queue.run(*warm, CommandKind::Record);  // Stop
      for (int side : {turn % 2, 1 - turn % 2}) {
        AppState& app = *apps[side];
        for (int m = 0; m < 10; ++m) {
          const double t0 = thread_seconds();
          queue[side].run(app, CommandKind::AddMarker);
          markers[side].push_back(thread_seconds() - t0);
        }
        // The input went on calling back until now, as a live one does.
        app.shared().capture_called_ns.store(moment_ns(app.clock->now()));
        const double mb = faulted_mb();
        const double t0 = thread_seconds();
        queue[side].run(app, CommandKind::Record);  // Stop
        stops[side].push_back(thread_seconds() - t0);
        if (side == 1) stop_mb = std::max(stop_mb, faulted_mb() - mb);
        benchmark::DoNotOptimize(app.doc->length());
      }
    }
    report_figure("stop_recording_hour_fresh_mb", stop_mb);
    return std::pair{RecordingTimes{median(stops[0]), median(markers[0])},
                     RecordingTimes{median(stops[1]), median(markers[1])}};
  }();
  return hour ? times.second : times.first;
}

void stop_ours(benchmark::State& state) { report(state, recording_times(true).stop); }
void stop_base(benchmark::State& state) { report(state, recording_times(false).stop); }
void marker_ours(benchmark::State& state) { report(state, recording_times(true).marker); }
void marker_base(benchmark::State& state) { report(state, recording_times(false).marker); }

// ---- Properties -> Resample of an hour against the conversion alone.

constexpr uint64_t kHour44k = uint64_t{44'100} * 3600;

DocPtr hour_44k() {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = 44'100;
  doc->channels.assign(2, std::vector<float>(kHour44k));
  for (std::vector<float>& c : doc->channels.write_all())
    for (uint64_t i = 0; i < kHour44k; ++i) c[i] = static_cast<float>((i * 7919) % 2001) / 2000.0f - 0.5f;
  stamp_audio_change(*doc);
  return doc;
}

struct ResampleTimes {
  double window = 0, alone = 0;
};

const ResampleTimes& resample_times() {
  static const ResampleTimes times = [] {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    std::vector<double> window, alone;
    Dialog::SampleProperties d{"", "", "", 48'000, 0.0f, 120.0f, true, false};
    for (int turn = 0; turn < 3; ++turn) {
      {
        AppState app;
        app.doc = hour_44k();
        publish_document_to_engine(app.shared(), app.doc);
        d.title = app.doc->title;
        // The dialog's OK, as the window runs it.
        const auto t0 = Clock::now();
        run_guarded(app, "change the sample's properties", [&] { accept_sample_properties(app, d); });
        window.push_back(seconds_since(t0));
        benchmark::DoNotOptimize(app.doc->length());
      }
      {
        AppState app;  // the same threads for the conversion
        DocPtr doc = hour_44k();
        const auto t0 = Clock::now();
        (void)convert_sample_rate(*doc, 48'000, app.pool.get());
        alone.push_back(seconds_since(t0));
        benchmark::DoNotOptimize(doc->length());
      }
    }
    return ResampleTimes{median(window), median(alone)};
  }();
  return times;
}

void resample_ours(benchmark::State& state) { report(state, resample_times().window); }
void resample_base(benchmark::State& state) { report(state, resample_times().alone); }

#define PAIR(what, ours, base)                                                                           \
  BENCHMARK(ours)->Name(what "/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);     \
  BENCHMARK(base)->Name(what "/base")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

PAIR("undo_through_window_hour", undo_ours, memcpy_base)
PAIR("redo_through_window_hour", redo_ours, memcpy_base)
PAIR("stop_recording_hour_vs_minute", stop_ours, stop_base)
PAIR("add_marker_while_recording_hour_vs_minute", marker_ours, marker_base)
PAIR("resample_through_properties", resample_ours, resample_base)

}  // namespace
}  // namespace korvane
