// A time code from another JACK client recorded for minutes on a loaded
// machine: every jump of it kept as silence of its length, none made up,
// and the take as long as the server time it covers. The writer of the code
// reads the server's time as we do, each at our own moment of a cycle: a
// late cycle of its own steps its code ahead and back, and one of ours may
// read a later cycle's time than it did (jack_cycles.h), placing a gap a few
// cycles before the code's jump.
#include <gtest/gtest.h>

#include "app/record/punch_in_control.h"
#include "app/transport.h"
#include "integration/jack_session.h"
#include "integration/time_code_soak.h"

namespace korvane {
namespace {

TEST(JackTimeCode, TwoMinutesUnderLoadKeepEveryGapAndAddNone) {
  const TimeCodeSoak soak = record_time_code_under_load(std::chrono::seconds(120), 3);
  if (soak.failure.rfind("jackd:", 0) == 0) KORVANE_SKIP_WITHOUT_SERVER(soak.failure);
  ASSERT_TRUE(soak.failure.empty()) << soak.failure;
  const TimeCodeReading& r = soak.reading;
  std::printf("take %llu frames over %llu of server time in %.2f s; %llu silences (%llu frames); %llu frames in %llu "
              "gaps a few cycles off the code's jump (%llu before it); %llu false silence, %llu unkept; %s\n",
              static_cast<unsigned long long>(r.take_frames), static_cast<unsigned long long>(r.server_frames),
              soak.elapsed, static_cast<unsigned long long>(r.silences),
              static_cast<unsigned long long>(r.silent_frames),
              static_cast<unsigned long long>(r.displaced_gap_frames), static_cast<unsigned long long>(r.displaced_gaps),
              static_cast<unsigned long long>(r.displaced_early_gaps),
              static_cast<unsigned long long>(r.false_silence_frames),
              static_cast<unsigned long long>(r.unkept_gap_frames), soak.status.c_str());
  // The take is as long as the server time it covers.
  EXPECT_EQ(r.first_sound, 0u);
  EXPECT_NEAR(static_cast<double>(r.take_frames), static_cast<double>(r.server_frames), kSoakPeriod);
  // Every gap is kept at the code's jump but where one of the two clients
  // ran its cycle so late that the server had moved on, and then skipped the
  // cycles after: nothing either can read tells that its reading is later
  // than the other's (jack_cycles.h), and the gap lands a few cycles off its
  // jump (mostly before it, when ours was the late one). Under a load that
  // skips cycles by the thousand that is a small share of the gaps.
  EXPECT_LE(r.false_silence_frames + r.unkept_gap_frames + r.displaced_gap_frames,
            r.silent_frames / 10 + 8 * kSoakPeriod)
      << r.first_faults;
  // The status names the silence kept (to a hundredth of a second).
  if (r.silent_frames > 0) {
    EXPECT_NEAR(reported_loss(soak.status) * kRate, static_cast<double>(r.silent_frames), kRate / 200 + kSoakPeriod)
        << soak.status;
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// What goes wrong in the middle of a take, and when: seconds since the take
// began, when it began and when it was over (the server back, the process
// going on), and how long the input was away by the measure of the test.
enum class Fault { ServerRestarted, ServerStopped, WindowStopped, StopWhileServerDown };
struct FaultTimes {
  double began = 0.0;
  double ended = 0.0;
};
struct FaultCase {
  const char* what;
  Fault fault;
};
constexpr FaultCase kFaults[] = {
    {"server killed and restarted", Fault::ServerRestarted},
    {"server stopped for 4 s", Fault::ServerStopped},
    {"window stopped for 5 s", Fault::WindowStopped},
    {"server killed, Stop while it is down", Fault::StopWhileServerDown},
};

// Stopping this process stops the time code's writer with it: it is a
// client of this process. JACK wakes the two again in a race: our first
// cycle after the stall may run before the writer's (on its buffer from
// before the stall), twice on one buffer of it, or read the server's time
// before the writer has filled its buffer for that time; a cycle of ours
// the stop fell into may read the writer's buffer as the writer fills it
// after the stall. The cycles at the stall's edges then hold a neighbour's
// code. The code is read exactly outside them, and across the stall it
// moves on by the frames of the take between.
constexpr uint64_t kStallEdgeFrames = kServerPeriod;

inline void expect_code_runs_across_stall(const std::vector<float>& hi, const std::vector<float>& lo,
                                          uint64_t gap_start, uint64_t gap_end) {
  ASSERT_GT(gap_start, kStallEdgeFrames);
  const uint64_t last = gap_start - 1 - kStallEdgeFrames, next = gap_end + kStallEdgeFrames;
  ASSERT_LT(next, hi.size());
  EXPECT_EQ(time_code_at(hi, lo, next) - time_code_at(hi, lo, last), next - last);
}

class JackFaults : public JackRecording {
 protected:
  // A stopped server: the silence is the time between the last cycle before
  // the stop and the first after it, less the period the one before covered.
  // The stop falls anywhere in a cycle and the first cycle after it comes up
  // to a period later, so the silence is the stop's length (as the test
  // measured it) within a period; on a loaded machine the server may also run
  // its last cycles before the stop late, and it has no audio for the time it
  // did not run them: the silence begins at the last cycle that came, up to a
  // period earlier still. The take's length is checked against the time that
  // passed all the same.
  static void expect_stopped_server_silence(double length, const FaultTimes& t, double period) {
    // A signal lands when its process next runs: on a loaded machine the
    // stop may begin some milliseconds after it was sent.
    EXPECT_GE(length, t.ended - t.began - period - 0.02);
    EXPECT_LE(length, t.ended - t.began + 2 * period);
  }

  // The time code wired into the window's input, on a server and window of
  // their own but for the first case.
  std::unique_ptr<TimeCodeClient> time_code_into_a_fresh_window(bool first) {
    if (!first) {
      end_session();
      start_session();
      EXPECT_TRUE(server) << "jackd did not start again";
      if (!server) return nullptr;
    }
    auto code = std::make_unique<TimeCodeClient>(server->name());
    EXPECT_TRUE(code->ok());
    open_input_for_plain_take();
    EXPECT_TRUE(code->feed_our_input());
    return code;
  }

  double since(std::chrono::steady_clock::time_point t) const { return seconds_since(t); }

  // The time code of the take in [from, to). Judged as the soak judges it:
  // a gap the server's skipped cycles made on a loaded machine may be kept
  // a few cycles off the code's jump (jack_cycles.h), and is no fault.
  static TimeCodeReading code_between(const std::vector<float>& hi, const std::vector<float>& lo, uint64_t from,
                                      uint64_t to) {
    const TimeCodeReading r = read_time_code(std::vector<float>(hi.begin() + from, hi.begin() + to),
                                             std::vector<float>(lo.begin() + from, lo.begin() + to),
                                             uint64_t{kJackCyclesHeld + 1} * kServerPeriod);
    if (r.displaced_gaps > 0)
      std::printf("%llu frames in %llu gaps a few cycles off the code's jump in [%llu, %llu)\n",
                  static_cast<unsigned long long>(r.displaced_gap_frames),
                  static_cast<unsigned long long>(r.displaced_gaps), static_cast<unsigned long long>(from),
                  static_cast<unsigned long long>(to));
    return r;
  }

  FaultTimes inflict(Fault fault, std::unique_ptr<TimeCodeClient>& code, std::chrono::steady_clock::time_point started) {
    FaultTimes t;
    t.began = since(started);
    switch (fault) {
      case Fault::ServerRestarted: {
        const std::string name = server->name();
        server.reset();
        frames_for(std::chrono::milliseconds(1200));
        server = std::make_unique<JackServer>(name, kServerPeriod);
        EXPECT_TRUE(server->wait_ready());
        code = std::make_unique<TimeCodeClient>(server->name());
        frames_until([&] { return !app->engine.input_lost; }, std::chrono::seconds(5));
        EXPECT_FALSE(app->engine.input_lost) << app->status_text;
        EXPECT_TRUE(code->feed_our_input());
        break;
      }
      case Fault::ServerStopped:
        server->pause();
        frames_for(std::chrono::milliseconds(4000));
        server->resume();
        break;
      case Fault::WindowStopped:
        t.began = std::chrono::duration<double>(stop_this_process_for(std::chrono::seconds(5)) - started).count();
        break;
      case Fault::StopWhileServerDown:
        server.reset();
        frames_for(std::chrono::milliseconds(1500));
        break;
    }
    t.ended = since(started);
    return t;
  }
};

// A recording with the server killed and restarted, stopped for 4 s, this
// process stopped for 5 s, or the server killed and Stop pressed while it is
// down: the take lasts as long as the time that passed, the time the input
// was away is one silence at its place, the time code on either side of it
// runs on without a fault (and across it, when the server ran on), and the
// status names the silence.
TEST_F(JackFaults, ARecordingLastsAsLongAsTheTimeThatPassed) {
  const double period = static_cast<double>(kServerPeriod) / kRate;
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    auto code = time_code_into_a_fresh_window(&c == kFaults);
    if (HasFatalFailure()) return;
    frames_for(std::chrono::milliseconds(300));

    const auto started = std::chrono::steady_clock::now();
    toggle_recording(*app);
    ASSERT_TRUE(app->recording) << app->status_text;
    frames_for(std::chrono::milliseconds(1000));
    const FaultTimes t = inflict(c.fault, code, started);
    if (HasFatalFailure()) return;
    if (c.fault != Fault::StopWhileServerDown) frames_for(std::chrono::milliseconds(1000));
    const std::vector<float> hi = stop_timed_take(started);
    const std::vector<float> lo = app->doc->channels.at(1);
    const std::string status = app->status_text;

    const std::vector<Stretch> gaps = silent_runs(hi, kRate / 4);
    ASSERT_EQ(gaps.size(), 1u) << status;
    const Stretch gap = gaps.front();
    const double at = static_cast<double>(gap.start) / kRate, length = static_cast<double>(gap.length) / kRate;
    std::printf("%s: silence of %.3f s at %.3f s; the fault from %.3f s to %.3f s\n", c.what, length, at, t.began,
                t.ended);
    EXPECT_NEAR(at, t.began, 2 * period);
    // A server that came back runs our input's first cycles before its
    // ports are wired to the code again: they are counted as lost too.
    EXPECT_NEAR(reported_loss(status), length, period) << status;
    switch (c.fault) {
      case Fault::ServerRestarted:
        EXPECT_GE(length, 1.2 - period);
        EXPECT_LE(length, t.ended - t.began + period);
        break;
      case Fault::ServerStopped: expect_stopped_server_silence(length, t, period); break;
      case Fault::WindowStopped: EXPECT_NEAR(length, 5.0, 2 * period); break;
      case Fault::StopWhileServerDown: EXPECT_EQ(gap.start + gap.length, hi.size()) << "the silence ends the take"; break;
    }
    // The time code on either side of the silence runs without a fault.
    const auto part = [&](uint64_t from, uint64_t to) { return code_between(hi, lo, from, to); };
    const uint64_t edge = c.fault == Fault::WindowStopped ? kStallEdgeFrames : 0;
    const TimeCodeReading before = part(0, gap.start - std::min(edge, gap.start));
    EXPECT_EQ(before.false_silence_frames + before.unkept_gap_frames, 0u) << before.first_faults;
    if (gap.start + gap.length < hi.size()) {
      // A server that has just started may hand on a code that does not run
      // yet: judged from where it runs.
      uint64_t from = gap.start + gap.length + edge;
      while (from + 1 < hi.size() && time_code_at(hi, lo, from + 1) != time_code_at(hi, lo, from) + 1) ++from;
      const TimeCodeReading after = part(from, hi.size());
      EXPECT_EQ(after.false_silence_frames + after.unkept_gap_frames, 0u) << after.first_faults;
    }
    // Across it, where the server ran on, the code jumps by the silence.
    if (c.fault == Fault::WindowStopped) expect_code_runs_across_stall(hi, lo, gap.start, gap.start + gap.length);
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The same faults during a punch-in over [2 s, 18 s) of a 20 s document,
// without pre-roll. A server that goes away ends the punch-in at once,
// keeping what it captured up to there; one that stops, or this process
// stopped, leaves the punch-in running: playback catches up as far as the
// input kept silence, so what is played after the stall lands where it was
// heard, and Stop splices up to where playback is.
TEST_F(JackFaults, APunchInSplicesWhatWasHeard) {
  const double period = static_cast<double>(kServerPeriod) / kRate;
  // The play position is where the output renders, a period and the
  // output's latency ahead of what is heard; the input arrives a period and
  // its latency after it was played.
  const double heard_within = 4 * period;
  const uint64_t start = 2 * kRate, end = 18 * kRate;
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    auto code = time_code_into_a_fresh_window(&c == kFaults);
    if (HasFatalFailure()) return;
    app->doc = doc_of(std::vector<float>(20 * kRate, 0.0f));
    publish_document_to_engine(app->shared(), app->doc);
    app->preroll_value = 0.0;
    app->postroll_same = false;
    app->postroll_value = 0.0;
    app->selection = SampleRange{start, end};
    frames_for(std::chrono::milliseconds(300));

    start_punch_in(*app);
    ASSERT_TRUE(app->punch_in) << app->status_text;
    frames_until([&] { return app->punch_in && app->punch_in->spliced_to > start; }, std::chrono::seconds(5));
    ASSERT_TRUE(app->punch_in && app->punch_in->spliced_to > start) << app->status_text;
    // Playback began at the selection's start.
    const double played = app->shared().position.load() - static_cast<double>(start);
    const auto started = std::chrono::steady_clock::now() - std::chrono::microseconds(static_cast<int64_t>(played * 1e6 / kRate));
    frames_for(std::chrono::milliseconds(1500));
    // A server that goes away ends the punch-in: whether it comes back
    // later is no matter to it.
    const bool killed = c.fault == Fault::ServerRestarted || c.fault == Fault::StopWhileServerDown;
    const std::string name = server->name();
    const FaultTimes t = inflict(killed ? Fault::StopWhileServerDown : c.fault, code, started);
    if (HasFatalFailure()) return;
    if (!killed) frames_for(std::chrono::milliseconds(1500));
    const double playing_at = app->shared().position.load() / kRate;
    const double elapsed = seconds_since(started);
    EXPECT_EQ(app->punch_in.has_value(), !killed) << app->status_text;
    if (app->punch_in) play_pause(*app, 1.0f);
    EXPECT_FALSE(app->punch_in);
    const std::string status = app->status_text;
    if (c.fault == Fault::ServerRestarted) {
      server = std::make_unique<JackServer>(name, kServerPeriod);
      ASSERT_TRUE(server->wait_ready());
      frames_until([&] { return app->engine.output_stream != nullptr; }, std::chrono::seconds(5));
      EXPECT_NE(app->engine.output_stream, nullptr) << app->status_text;
    }
    const std::vector<float>& hi = app->doc->channels.at(0);
    const std::vector<float>& lo = app->doc->channels.at(1);
    // Where the splice ends: after its last sound. A loaded machine may skip
    // a cycle before the fault, kept as a short silence inside the splice.
    uint64_t spliced = end;
    while (spliced > start + 1 && hi[spliced - 1] == 0.0f) --spliced;
    const std::vector<Stretch> gaps = silent_runs(std::vector<float>(hi.begin() + start, hi.begin() + end), kRate / 4);
    std::printf("%s: %s; played up to %.3f s, %.3f s after the start; the fault from %.3f s to %.3f s\n", c.what,
                status.c_str(), playing_at, elapsed, t.began, t.ended);
    if (killed) {
      // Ended where the server went: the splice holds what was captured up to it.
      EXPECT_NE(status.find("was lost: its server went away"), std::string::npos) << status;
      EXPECT_NE(status.find("Punched in"), std::string::npos) << status;
      EXPECT_NEAR(static_cast<double>(spliced - start) / kRate, t.began, heard_within) << status;
      ASSERT_GT(spliced, start + 200);
      const TimeCodeReading r = code_between(hi, lo, start + 200, spliced);
      EXPECT_EQ(r.false_silence_frames + r.unkept_gap_frames, 0u) << r.first_faults;
      continue;
    }
    // One silence of the stall at its place, the rest the time code
    // without a fault, up to where playback was at Stop.
    ASSERT_EQ(gaps.size(), 2u) << status << " (the stall, then the rest of the selection)";
    const double at = static_cast<double>(gaps[0].start) / kRate, length = static_cast<double>(gaps[0].length) / kRate;
    EXPECT_NEAR(at, t.began, heard_within);
    // A stopped server: the stop's length. This process stopped: the
    // server ran on, and the time code jumps by the silence (below).
    if (c.fault == Fault::ServerStopped) expect_stopped_server_silence(length, t, period);
    const uint64_t splice_end = start + gaps[1].start;
    EXPECT_NEAR(static_cast<double>(splice_end) / kRate, playing_at, heard_within) << "the splice ends where playback was";
    EXPECT_NEAR(static_cast<double>(splice_end - start) / kRate, elapsed, heard_within) << status;
    // The cycle at a stalled window's edge may hold its neighbour's code
    // in place of silence the input counted.
    EXPECT_NEAR(reported_loss(status), length,
                period + (c.fault == Fault::WindowStopped ? static_cast<double>(kStallEdgeFrames) / kRate : 0.0))
        << status;
    const auto part = [&](uint64_t from, uint64_t to) { return code_between(hi, lo, from, to); };
    if (c.fault == Fault::WindowStopped) {
      const uint64_t stall_start = start + gaps[0].start, stall_end = stall_start + gaps[0].length;
      for (const TimeCodeReading& side :
           {part(start + 200, stall_start - kStallEdgeFrames), part(stall_end + kStallEdgeFrames, splice_end)})
        EXPECT_EQ(side.false_silence_frames + side.unkept_gap_frames, 0u) << side.first_faults;
      expect_code_runs_across_stall(hi, lo, stall_start, stall_end);
    } else {
      const TimeCodeReading r = part(start + 200, splice_end);
      EXPECT_EQ(r.unkept_gap_frames, 0u) << r.first_faults;
    }
  }
}

}  // namespace
}  // namespace korvane
