#include "app/record/recorder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <numeric>

#include "app/app_update.h"
#include "app/dispatcher.h"
#include "app/record/punch_in_control.h"
#include "app/commands/save_commands.h"
#include "app/commands/undo_redo.h"
#include "platform/fake_shell.h"
#include "command_fixture.h"
#include "doc/buffer_ops.h"
#include "recorder_fixture.h"

namespace korvane {
namespace {

// Counting values, so that order and offsets show.
std::vector<float> ramp(size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST_F(RecorderTest, FreshRecordingKeepsTheTitleAndAnEmptyStopReportsZero) {
  input(2, 48000);
  SampleDoc& old = load(2, 1000, 0.3f);
  old.title = "Loop";
  old.markers.push_back(plain_marker(10));
  start_recording(app);
  ASSERT_TRUE(app.recording);
  EXPECT_TRUE(app.triggered);
  EXPECT_EQ(app.doc->title, "Loop");
  EXPECT_EQ(app.doc->rate, 48000u);
  EXPECT_EQ(app.doc->channels, ChannelBuffers(2));
  EXPECT_TRUE(app.doc->markers.empty());
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Record");
  // Nothing of the window's audio plays while recording.
  DocPtr playing = engine_document(app.shared());
  EXPECT_EQ(playing->title, "Recording 01");
  EXPECT_EQ(playing->length(), 0u);

  app.shared().position = 500.0;
  const uint64_t before = app.doc->revision;
  stop_recording(app);
  EXPECT_FALSE(app.recording);
  EXPECT_EQ(app.status_text, "Recorded 0.00 s");
  EXPECT_NE(app.doc->revision, before);
  EXPECT_EQ(app.shared().position.load(), 0.0);
  EXPECT_EQ(app.view_start, 0.0);
  EXPECT_EQ(app.view_len, 16.0);
  EXPECT_EQ(engine_document(app.shared()), app.doc);
}

// A recording over a sample opened from a file is its own work: the save
// chooser offers neither the file's name nor its folder, a saved recording
// is titled and recorded in its markers file under the name it was saved
// as, and Undo gives the file's sample back as that file.
TEST_F(RecorderTest, ARecordingOverAFileIsWorkOfItsOwn) {
  input(1, 44100);
  test::ConfigHome config;
  test::TempDir dir;
  test::FakeFileDialogs dialogs;
  SampleDoc& song = load(1, 1000, 0.3f);
  song.title = "song";
  app.sample_path = dir.file("song.wav");
  const uint64_t serial = app.work_serial;
  start_recording(app);
  feed_level(480, 0.25f);
  poll_recorder(app);
  stop_recording(app);
  EXPECT_EQ(app.doc->title, "Recording 01");
  EXPECT_FALSE(app.sample_path);
  EXPECT_NE(app.work_serial, serial);

  dialogs.answers.push_back(std::filesystem::path(dir.file("take two.wav")));
  save_sample_as(app, dialogs, false, false);
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  EXPECT_EQ(dialogs.save_requests[0].proposed_name, "Recording 01.wav");
  EXPECT_FALSE(dialogs.save_requests[0].start_folder);
  EXPECT_FALSE(std::filesystem::exists(dir.file("song.wav")));
  EXPECT_EQ(app.doc->title, "take two");
  EXPECT_EQ(app.doc->filename, "take two.wav");
  const std::string side = test::read_text(dir.file("take two.kor"));
  EXPECT_NE(side.find("\"filename\": \"take two.wav\""), std::string::npos) << side;
  EXPECT_NE(side.find("\"title\": \"take two\""), std::string::npos) << side;

  undo(app);
  EXPECT_EQ(app.doc->title, "song");
  EXPECT_EQ(app.sample_path, std::filesystem::path(dir.file("song.wav")));
}

TEST_F(RecorderTest, FailedStartOpensTheErrorAndLeavesTheArmedChoices) {
  // No input device at all.
  app.next_record_stretch = 2.0;
  app.disinterleave_armed = true;
  FakeCommandGui gui;
  dispatch_command(app, Command{CommandKind::RecordAppend}, gui);
  EXPECT_FALSE(app.recording);
  EXPECT_EQ(error_text(), "Cannot start recording: No audio input device found");
  EXPECT_FALSE(app.rec_append);
  EXPECT_FALSE(app.saved_rec_append);
  EXPECT_EQ(app.next_record_stretch, 2.0);
  EXPECT_TRUE(app.disinterleave_armed);
  EXPECT_TRUE(app.undo_stack.empty());
}

TEST_F(RecorderTest, RecordAppendAppendsAndGivesBackTheChoiceAtStop) {
  input(1, 44100);
  load(1, 100, 0.5f);
  FakeCommandGui gui;
  dispatch_command(app, Command{CommandKind::RecordAppend}, gui);
  ASSERT_TRUE(app.recording);
  EXPECT_TRUE(app.rec_append);
  EXPECT_EQ(app.append_start, 100u);
  feed_level(50, 0.25f);
  dispatch_command(app, Command{CommandKind::RecordAppend}, gui);
  EXPECT_FALSE(app.recording);
  EXPECT_FALSE(app.rec_append);
  ASSERT_EQ(app.doc->length(), 150u);
  EXPECT_EQ(app.doc->channels[0][99], 0.5f);
  EXPECT_EQ(app.doc->channels[0][100], 0.25f);
}

// Shift+R on a three-minute sample: the status tells what was recorded,
// not the whole sample.
TEST_F(RecorderTest, AnAppendedRecordingIsToldByItsOwnLength) {
  input(1, 1000);
  load(1, 180'000, 0.5f, 1000);  // three minutes
  app.rec_append = true;
  start_recording(app);
  feed_level(3000, 0.25f);
  stop_recording(app);
  ASSERT_EQ(app.doc->length(), 183'000u);
  EXPECT_EQ(app.status_text, "Recorded 3.00 s");
}

// Each frame that brings audio moves the audio generation and tells the
// caches of the samples from where the audio changed, joining the frames
// they have not seen yet; a frame without input moves nothing.
TEST_F(RecorderTest, FramesTellTheCachesWhatTheyAppended) {
  input(1, 44100);
  load(1, 100, 0.5f);
  FakeCommandGui gui;
  dispatch_command(app, Command{CommandKind::RecordAppend}, gui);
  ASSERT_TRUE(app.recording);
  app.mono_mix_cache.samples = std::make_shared<std::vector<float>>();  // a Spectrum view shows it
  const uint64_t at_start = app.doc->audio_generation;
  const uint64_t revision = app.doc->revision;
  poll_recorder(app);
  EXPECT_EQ(app.doc->audio_generation, at_start);
  EXPECT_EQ(app.doc->revision, revision);
  EXPECT_FALSE(app.peak_cache.change);
  EXPECT_FALSE(app.mono_mix_cache.change);

  feed_level(50, 0.25f);
  poll_recorder(app);
  poll_recorder(app);  // nothing new
  feed_level(30, 0.25f);
  poll_recorder(app);
  EXPECT_NE(app.doc->audio_generation, at_start);
  for (const auto& change : {app.peak_cache.change, app.mono_mix_cache.change}) {
    ASSERT_TRUE(change);
    EXPECT_EQ(change->from, at_start);
    EXPECT_EQ(change->to, app.doc->audio_generation);
    EXPECT_EQ(change->first_changed, 100u);
  }
  // Without a mix nothing is told to it.
  app.mono_mix_cache = MonoMixCache{};
  feed_level(10, 0.25f);
  poll_recorder(app);
  EXPECT_FALSE(app.mono_mix_cache.change);
  EXPECT_EQ(app.peak_cache.change->to, app.doc->audio_generation);
}

// Appended to channels of unequal length, a block changes the shorter one
// from its own end: the caches are told that frame, not channel 0's end.
TEST_F(RecorderTest, ABlockAppendedToUnequalChannelsTellsTheShorterOnesEnd) {
  input(2, 44100);
  load(ChannelBuffers{std::vector<float>(100, 0.5f), std::vector<float>(60, 0.5f)});
  FakeCommandGui gui;
  dispatch_command(app, Command{CommandKind::RecordAppend}, gui);
  ASSERT_TRUE(app.recording);
  feed_level(50, 0.25f, 2);
  poll_recorder(app);
  ASSERT_TRUE(app.peak_cache.change);
  EXPECT_EQ(app.peak_cache.change->first_changed, 60u);
  EXPECT_EQ(app.doc->channels[1][60], 0.25f);
}

TEST_F(RecorderTest, CancelUndoesTheRecording) {
  input(1, 44100);
  load(1, 1000, 0.3f);
  start_recording(app);
  feed_level(441, 0.9f);
  poll_recorder(app);
  cancel_recording(app);
  EXPECT_FALSE(app.recording);
  EXPECT_EQ(app.status_text, "Recording cancelled, nothing was kept");
  EXPECT_EQ(app.doc->length(), 1000u);
  EXPECT_EQ(app.doc->channels[0][0], 0.3f);
  // Nothing running: nothing happens.
  app.status_text.clear();
  cancel_recording(app);
  EXPECT_EQ(app.status_text, "");
}

// Lengths of the runs of equal values, in order.
std::vector<std::pair<float, size_t>> runs(const std::vector<float>& v) {
  std::vector<std::pair<float, size_t>> out;
  for (float x : v) {
    if (out.empty() || out.back().first != x) out.push_back({x, 0});
    ++out.back().second;
  }
  return out;
}

TEST_F(RecorderTest, RecordModesKeepWhatTheyShould) {
  constexpr uint32_t kRate = 48000;
  constexpr size_t kBlock = 480;
  input(1, kRate);
  struct Case {
    const char* name;
    RecStartMode mode;
    float threshold;
    double lead_s, gap_s;  // silence first, loud 0.2 s, silence, loud 0.2 s
    std::vector<std::pair<float, size_t>> want;
  };
  const size_t loud = kRate / 5;
  const Case cases[] = {
      // Threshold 0 fires on the first block: everything is kept, as in Now.
      {"on input at 0", RecStartMode::OnInput, 0.0f, 0.1, 0.0, {{0.0f, 4800}, {1.0f, 2 * loud}}},
      // At most half a second of the leading silence stays.
      {"on input", RecStartMode::OnInput, 0.05f, 3.0, 0.0, {{0.0f, 24000}, {1.0f, 2 * loud}}},
      {"input, short gap", RecStartMode::Input, 0.05f, 0.0, 0.4, {{1.0f, loud}, {0.0f, 19200}, {1.0f, loud}}},
      // Half a second (and the block crossing it) after the sound, half a
      // second before the next.
      {"input, long gap", RecStartMode::Input, 0.05f, 0.0, 2.0,
       {{1.0f, loud}, {0.0f, 24000 + kBlock + 24000}, {1.0f, loud}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(1, 0, 0.0f, kRate);
    app.undo_stack.clear();
    app.rec_mode = c.mode;
    app.rec_threshold = c.threshold;
    start_recording(app);
    feed_seconds(c.lead_s, 0.0f, kRate, kBlock);
    poll_recorder(app);
    feed_seconds(0.2, 1.0f, kRate, kBlock);
    feed_seconds(c.gap_s, 0.0f, kRate, kBlock);
    poll_recorder(app);
    feed_seconds(0.2, 1.0f, kRate, kBlock);
    stop_recording(app);
    EXPECT_EQ(runs(app.doc->channels[0]), c.want);
  }
}

TEST_F(RecorderTest, DurationLimitMakesARingPutInTimeOrderAtStop) {
  constexpr uint32_t kRate = 48000;
  constexpr size_t kBlock = 4800;
  input(1, kRate);
  load(1, 0, 0.0f, kRate);
  app.rec_duration = {RecDurationLimit::Kind::Minutes, 0.5f};
  start_recording(app);
  for (int b = 0; b < 310; ++b) {
    feed_level(kBlock, static_cast<float>(b));
    poll_recorder(app);
    ASSERT_LE(app.doc->length(), 1'440'000u);
  }
  // The ring wrapped 10 blocks ago and overwrote the oldest audio.
  EXPECT_EQ(app.record_write_pos, 10 * kBlock);
  EXPECT_EQ(app.doc->channels[0][0], 300.0f);
  stop_recording(app);
  const auto& ch = app.doc->channels[0];
  ASSERT_EQ(ch.size(), 1'440'000u);
  EXPECT_EQ(ch.front(), 10.0f);
  EXPECT_EQ(ch.back(), 309.0f);
  EXPECT_TRUE(std::is_sorted(ch.begin(), ch.end()));
}

TEST_F(RecorderTest, AppendedRingNeverOverwritesTheEarlierSample) {
  constexpr uint32_t kRate = 48000;
  input(1, kRate);
  load(1, 1000, -0.5f, kRate);
  app.rec_append = true;
  app.rec_duration = {RecDurationLimit::Kind::Minutes, 0.015625f};  // 45,000 frames
  start_recording(app);
  for (int b = 0; b < 150; ++b) feed_level(480, static_cast<float>(b));
  stop_recording(app);
  const auto& ch = app.doc->channels[0];
  ASSERT_EQ(ch.size(), 1000u + 45'000u);
  EXPECT_TRUE(std::all_of(ch.begin(), ch.begin() + 1000, [](float x) { return x == -0.5f; }));
  EXPECT_EQ(ch[1000], 56.0f);  // the last 45,000 frames, oldest first
  EXPECT_EQ(ch.back(), 149.0f);
  EXPECT_TRUE(std::is_sorted(ch.begin() + 1000, ch.end()));
}

TEST(RecordingLimit, FramesByMinutesOrMegabytesAndNoneForNothing) {
  using K = RecDurationLimit::Kind;
  struct {
    K kind;
    float value;
    uint32_t rate;
    uint64_t channels;
    std::optional<uint64_t> frames;
  } cases[] = {
      {K::Indefinite, 5.0f, 48000, 2, std::nullopt},
      {K::Minutes, 0.5f, 48000, 2, 1'440'000},
      {K::Megabytes, 1.0f, 48000, 2, 131'072},  // 4 bytes a sample
      {K::Megabytes, 1.0f, 48000, 1, 262'144},
      {K::Minutes, 1e30f, 48000, 2, UINT64_MAX},
      // A limit of nothing would keep nothing: no limit instead.
      {K::Minutes, 0.0f, 48000, 2, std::nullopt},
      {K::Minutes, -1.0f, 48000, 2, std::nullopt},
      {K::Megabytes, 0.0f, 48000, 2, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(recording_limit_frames({c.kind, c.value}, c.rate, c.channels), c.frames)
        << static_cast<int>(c.kind) << " " << c.value;
}

TEST_F(RecorderTest, StereoInputAtAnotherRateAppendsToAMonoDocument) {
  input(2, 44100);
  load(1, 100, 0.0f, 48000);
  app.rec_append = true;
  start_recording(app);
  // Blocks of several sizes, polled as they come: the result is the whole
  // input resampled at once, with no seam where a block ended.
  const std::vector<float> left = ramp(441, 1.0f);
  size_t at = 0;
  for (size_t n : {100, 1, 7, 333}) {
    std::vector<float> block;
    for (size_t k = at; k < at + n; ++k) {
      block.push_back(left[k]);
      block.push_back(-7.0f);
    }
    feed(block);
    poll_recorder(app);
    at += n;
  }
  stop_recording(app);
  ASSERT_EQ(app.doc->channels.size(), 1u);
  const std::vector<float> want = resample_linear(left, 48000.0 / 44100.0);
  ASSERT_EQ(app.doc->length(), 100u + want.size());
  EXPECT_EQ(std::vector<float>(app.doc->channels[0].begin() + 100, app.doc->channels[0].end()), want);
}

TEST_F(RecorderTest, StartTrimsLineTheTakeUp) {
  constexpr uint32_t kRate = 48000;
  input(1, kRate);
  struct Case {
    const char* name;
    bool linked;
    double reply_offset;  // Started reply minus capture, seconds
    size_t want_length;
    float want_first;
    std::string want_status;
  };
  const Case cases[] = {
      // 5 ms of latency with the click origin 10 ms after the capture.
      {"latency and click", false, 0.0, 4800 - 720, 720.0f, ""},
      // A reply 12.5 ms before the capture: the take starts with silence.
      {"linked, early", true, -0.0125, 4800 + 600, 0.0f, "Lined up with the linked window (-12.5 ms)"},
      {"linked, late", true, 0.010, 4800 - 480, 480.0f, "Lined up with the linked window (+10.0 ms)"},
      // A reply far from the capture clock is not believed.
      {"linked, far", true, 10.0, 4800, 0.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(1, 0, 0.0f, kRate);
    app.status_text.clear();
    app.metronome = !c.linked;
    app.latency_ms = 5.0f;
    app.linked_playback = c.linked;
    start_recording(app);
    feed(ramp(4800));
    EngineShared& e = app.shared();
    e.capture_at = 1000.0;
    e.click_origin_at = 1000.010;
    if (c.linked) app.pending_trim = 1000.0 + c.reply_offset;
    poll_recorder(app);
    EXPECT_FALSE(app.pending_trim);
    ASSERT_EQ(app.doc->length(), c.want_length);
    EXPECT_EQ(app.doc->channels[0][0], c.want_first);
    if (c.reply_offset < 0) {
      EXPECT_EQ(app.doc->channels[0][599], 0.0f);
    }
    EXPECT_EQ(app.status_text, c.want_status);
    stop_recording(app);
  }
}

// Lost input is kept as silence of its length, so that what follows keeps
// its time: each step feeds or loses frames of a timeline whose frame k
// holds k, and the take must be that timeline with the lost frames silent.
TEST_F(RecorderTest, LostInputIsKeptAsSilenceOfItsLengthAndReported) {
  constexpr uint32_t kRate = 8000;
  input(1, kRate);
  enum Kind { Feed, HostLost, Dropped, Poll };
  struct Step {
    Kind kind;
    size_t frames = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // Stop follows the last
    std::optional<uint64_t> limit;  // frames of the duration limit's ring
    std::string want_status;        // after the last step
    std::string want_stop;
  };
  // The status names the cause measured: blocks the channel had no room
  // for, or input the audio host never delivered.
  const std::string lost = " s of input was lost while recording (the window fell behind); the rest of the recording is kept";
  const std::string host = " s of input was lost while recording (the audio system did not deliver it); the rest of the "
                           "recording is kept";
  const Case cases[] = {
      {"host lost mid-take",
       {{Feed, 1000}, {HostLost, 500}, {Feed, 500}, {Poll}},
       std::nullopt, "0.06" + host, "Recorded 0.25 s; 0.06 s of input was lost and kept as silence"},
      {"block dropped mid-take, two losses in one frame",
       {{Feed, 1000}, {Dropped, 300}, {Feed, 200}, {Dropped, 500}, {Feed, 400}, {Poll}},
       std::nullopt, "0.10" + lost, "Recorded 0.30 s; 0.10 s of input was lost and kept as silence"},
      {"lost at the start",
       {{HostLost, 800}, {Feed, 800}, {Poll}},
       std::nullopt, "0.10" + host, "Recorded 0.20 s; 0.10 s of input was lost and kept as silence"},
      // Nothing came after the loss: Stop keeps it as the take's end.
      {"tail at stop",
       {{Feed, 1000}, {Poll}, {Feed, 200}, {Dropped, 800}},
       std::nullopt, "", "Recorded 0.25 s; 0.10 s of input was lost and kept as silence"},
      // The ring of the duration limit keeps the newest 2,000 frames, gap and all.
      {"in the duration limit's ring",
       {{Feed, 1000}, {Dropped, 500}, {Feed, 1000}, {Poll}},
       2000, "0.06" + lost, "Recorded 0.25 s; 0.06 s of input was lost and kept as silence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(1, 0, 0.0f, kRate);
    app.status_text.clear();
    // 4 bytes a frame: the megabytes that make `limit` frames exactly.
    app.rec_duration = c.limit ? RecDurationLimit{RecDurationLimit::Kind::Megabytes,
                                                  static_cast<float>(*c.limit) * 4.0f / (1024.0f * 1024.0f)}
                               : RecDurationLimit{};
    start_recording(app);
    std::vector<float> timeline;
    for (const Step& s : c.steps) {
      const size_t at = timeline.size();
      switch (s.kind) {
        case Feed: feed(ramp(s.frames, static_cast<float>(at))); break;
        case HostLost: host_lost(s.frames); break;
        case Dropped: channel_dropped(s.frames); break;
        case Poll: poll_recorder(app); break;
      }
      if (s.kind == Poll) continue;
      timeline.insert(timeline.end(), s.frames, 0.0f);
      if (s.kind == Feed) std::iota(timeline.begin() + static_cast<ptrdiff_t>(at), timeline.end(), static_cast<float>(at));
    }
    EXPECT_EQ(app.status_text, c.want_status);
    stop_recording(app);
    EXPECT_EQ(app.status_text, c.want_stop);
    const size_t keep = c.limit ? std::min<size_t>(*c.limit, timeline.size()) : timeline.size();
    const std::vector<float> want(timeline.end() - static_cast<ptrdiff_t>(keep), timeline.end());
    EXPECT_EQ(app.doc->channels[0], want);
  }
}

// Before the trigger there is no take to keep time in: a loss only costs
// the pre-roll queued before it, and adds no silence.
TEST_F(RecorderTest, LossWhileWaitingForTheTriggerShortensThePreRoll) {
  constexpr uint32_t kRate = 8000;
  input(1, kRate);
  load(1, 0, 0.0f, kRate);
  app.rec_mode = RecStartMode::OnInput;
  app.rec_threshold = 0.5f;
  start_recording(app);
  feed_level(1000, 0.1f);
  channel_dropped(240);
  feed_level(300, 0.2f);
  feed_level(400, 1.0f);
  poll_recorder(app);
  // Nothing was recording yet: the status says what was waiting.
  EXPECT_EQ(app.status_text, "0.03 s of input was lost while waiting for the trigger (the window fell behind)");
  stop_recording(app);
  EXPECT_EQ(runs(app.doc->channels[0]), (std::vector<std::pair<float, size_t>>{{0.2f, 300}, {1.0f, 400}}));
  EXPECT_EQ(app.status_text, "Recorded 0.09 s");
}

// At another rate the silence is resampled with the rest: the take is the
// whole input, gap included, resampled at once, and its length follows the
// time that passed.
TEST_F(RecorderTest, LossAtAnotherRateKeepsTheLengthOfTheTimeThatPassed) {
  input(2, 44100);
  load(1, 100, 0.0f, 48000);
  app.rec_append = true;
  start_recording(app);
  std::vector<float> left;
  auto feed_left = [&](size_t n) {
    std::vector<float> block;
    for (size_t k = 0; k < n; ++k) {
      left.push_back(static_cast<float>(left.size() % 97) / 97.0f);
      block.push_back(left.back());
      block.push_back(left.back());
    }
    feed(block);
  };
  feed_left(3000);
  poll_recorder(app);
  host_lost(1234);
  left.insert(left.end(), 1234, 0.0f);
  feed_left(777);
  channel_dropped(4410);
  left.insert(left.end(), 4410, 0.0f);
  feed_left(1000);
  poll_recorder(app);
  stop_recording(app);
  const std::vector<float> want = resample_linear(left, 48000.0 / 44100.0);
  const double elapsed = static_cast<double>(left.size());
  EXPECT_NEAR(static_cast<double>(app.doc->length() - 100), std::round(elapsed * 48000.0 / 44100.0), 1.0);
  EXPECT_EQ(std::vector<float>(app.doc->channels[0].begin() + 100, app.doc->channels[0].end()), want);
  EXPECT_EQ(app.status_text, "Recorded 0.24 s; 0.13 s of input was lost and kept as silence");
}

// The window stalls past what the block channel holds: the input dropped
// meanwhile comes back as silence of the stall's length, whether the window
// polls again before Stop or Stop is the next it does. Stop waits for
// nothing: the loss that no block followed is simply taken.
TEST_F(RecorderTest, AStallLongerThanTheChannelHoldsKeepsTheTakeAsLongAsTheTimeFed) {
  constexpr uint32_t kRate = 8000;
  constexpr size_t kBlock = 500;
  input(1, kRate);
  for (const bool resumes : {true, false}) {
    SCOPED_TRACE(resumes ? "polls again" : "stops");
    load(1, 0, 0.0f, kRate);
    app.status_text.clear();
    start_recording(app);
    const RecordedBlockChannel& channel = *app.engine.block_receiver.channel;
    const size_t room = channel.sample_room();
    const uint64_t dropped_before = channel.dropped_samples();
    EXPECT_GE(room, size_t{kRecordedBlockSeconds} * kRate);
    // 40 s without a poll: more than the channel holds.
    size_t fed = 0;
    auto feed_blocks = [&](size_t frames) {
      for (size_t end = fed + frames; fed < end; fed += kBlock) feed(ramp(kBlock, static_cast<float>(fed)));
    };
    feed_blocks(40 * kRate);
    const size_t kept = room / kBlock * kBlock;  // the blocks that found room
    EXPECT_EQ(channel.dropped_samples() - dropped_before, fed - kept);
    poll_recorder(app);
    EXPECT_EQ(app.doc->length(), kept);
    EXPECT_EQ(app.status_text, "");  // not yet known where the gap ends
    if (resumes) {
      feed_blocks(kRate);
      poll_recorder(app);
      EXPECT_EQ(app.status_text, fmt::format("{:.2f} s of input was lost while recording (the window fell behind); "
                                             "the rest of the recording is kept",
                                             static_cast<double>(40 * kRate - kept) / kRate));
    }
    in_stream()->raise_error(AudioError{AudioErrorKind::Other, "Device unplugged"});
    poll_recorder(app);
    EXPECT_EQ(app.status_text, "Audio error while recording: Device unplugged; what was recorded so far is kept");
    // An error that is a sentence of its own loses its full stop before the clause.
    in_stream()->raise_error(AudioError{AudioErrorKind::BufferXrun, std::nullopt});
    poll_recorder(app);
    EXPECT_EQ(app.status_text,
              "Audio error while recording: A buffer underrun or overrun occurred; what was recorded so far is kept");
    stop_recording(app);
    const auto& ch = app.doc->channels[0];
    ASSERT_EQ(ch.size(), fed);
    EXPECT_EQ(app.status_text, fmt::format("Recorded {:.2f} s; {:.2f} s of input was lost and kept as silence",
                                           static_cast<double>(fed) / kRate,
                                           static_cast<double>(40 * kRate - kept) / kRate));
    EXPECT_EQ(ch[kept - 1], static_cast<float>(kept - 1));
    EXPECT_TRUE(std::all_of(ch.begin() + static_cast<ptrdiff_t>(kept), ch.begin() + 40 * kRate,
                            [](float x) { return x == 0.0f; }));
    if (resumes) {
      EXPECT_EQ(ch[40 * kRate], static_cast<float>(40 * kRate));
      EXPECT_EQ(ch.back(), static_cast<float>(fed - 1));
    }
  }
}

TEST_F(RecorderTest, StopFinishesAppendedRegionAndStretch) {
  input(1, 44100);
  struct Case {
    const char* name;
    bool region;
    std::optional<double> stretch;
    size_t frames;
    size_t want_length;
    size_t want_regions;
  };
  const Case cases[] = {
      {"region", true, std::nullopt, 441, 1441, 1},
      {"region, nothing captured", true, std::nullopt, 0, 1000, 0},
      // A stretch records into a fresh document and applies at stop.
      {"halfspeed", true, 2.0, 441, 882, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(1, 1000, 0.1f);
    app.rec_append = true;
    app.append_as_region = c.region;
    app.next_record_stretch = c.stretch;
    start_recording(app);
    if (c.frames) feed_level(c.frames, 0.5f);
    stop_recording(app);
    EXPECT_EQ(app.doc->length(), c.want_length);
    ASSERT_EQ(app.doc->markers.size(), c.want_regions);
    if (c.want_regions) {
      EXPECT_EQ(app.doc->markers[0].pos, 1000u);
      EXPECT_EQ(app.doc->markers[0].end, 1441u);
    }
  }
}

TEST_F(RecorderTest, CompactMeterTakesOnePointPerSixtyMilliseconds) {
  input(1, 1000);
  app.compact = true;
  start_recording(app);
  for (int i = 0; i < 5; ++i) feed_level(30, i == 1 ? -0.8f : 0.1f);
  poll_recorder(app);
  // 150 frames: points after 60 and 120 frames.
  EXPECT_EQ(app.meter_history, (std::deque<float>{0.8f, 0.1f}));
  EXPECT_EQ(app.meter_frames, 30u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST_F(RecorderTest, FramesDrainTheInputAndFollowTheRecording) {
  constexpr uint32_t kRate = 8000;
  input(1, kRate);
  FakeShell shell;
  start_recording(app);
  feed_seconds(2.0, 0.5f, kRate, 800);
  app_update(app, shell);
  EXPECT_EQ(app.doc->length(), 2u * kRate);
  EXPECT_EQ(app.view_start, 0.0);  // the first five seconds show five seconds
  EXPECT_EQ(app.view_len, 5.0 * kRate);
  for (int i = 0; i < 4; ++i) {
    feed_seconds(10.0, 0.5f, kRate, 800);
    app_update(app, shell);
  }
  EXPECT_EQ(app.view_len, 30.0 * kRate);  // then the last thirty
  EXPECT_EQ(app.view_start, 12.0 * kRate);
  EXPECT_TRUE(app.shared().record_clock);
}

// The full window and the mini view alike: the engine plays at the window's
// varispeed, at 1x from the frame a recording or punch-in is started in, and
// at the window's factor again from the frame that ends it.
TEST_F(RecorderTest, TheEngineFollowsTheVarispeedInEitherViewAndCapturesAtNormalSpeed) {
  input(1, 8000);
  FakeShell shell;
  load(1, 8000, 0.1f, 8000);
  const auto frame_with = [&](std::optional<CommandKind> kind) {
    if (kind) app.commands.push_back(*kind);
    app_update(app, shell);
    return app.shared().varispeed.load();
  };
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "mini view" : "full view");
    app.compact = compact;
    app.varispeed = 1.5f;
    EXPECT_EQ(frame_with(std::nullopt), 1.5f);
    EXPECT_EQ(frame_with(CommandKind::Record), 1.0f);
    ASSERT_TRUE(app.recording);
    app.varispeed = 0.75f;  // turned during the recording
    EXPECT_EQ(frame_with(std::nullopt), 1.0f);
    EXPECT_EQ(frame_with(CommandKind::Record), 0.75f);
    ASSERT_FALSE(app.recording);
    load(1, 8000, 0.1f, 8000);  // the recording kept nothing
    app.selection = SampleRange{1000, 2000};
    EXPECT_EQ(frame_with(CommandKind::PunchIn), 1.0f);
    ASSERT_TRUE(app.punch_in);
    EXPECT_EQ(frame_with(std::nullopt), 1.0f);
    EXPECT_EQ(frame_with(CommandKind::PunchIn), 0.75f);
    ASSERT_FALSE(app.punch_in);
  }
}

TEST_F(RecorderTest, OpenEndedPunchInClicksPastTheEndAndIsFollowed) {
  input(1, 8000);
  FakeShell shell;
  load(1, 8000, 0.1f, 8000);
  app.view_len = 4000;
  start_punch_in(app);  // a count-in: open ended
  app_update(app, shell);
  EXPECT_TRUE(app.shared().click_past_end);
  app.punch_in->phase = PunchInSession::OpenEnd;
  make_doc_unique(app.doc).channels.write(0).resize(20'000, 0.0f);
  app_update(app, shell);
  // The end comes into view (and the view stays inside the audio).
  EXPECT_EQ(app.view_start, 20'000.0 - 4000);
  finish_punch_in(app, false);
  app_update(app, shell);
  EXPECT_FALSE(app.shared().click_past_end);
}

}  // namespace
}  // namespace korvane
