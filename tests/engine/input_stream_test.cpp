#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "audio_fixture.h"
#include "engine/wall_clock.h"

namespace korvane {
namespace {

struct InputFixture : AudioFixture {
  AudioEngine engine;

  // Opens the input of a device with `channels` channels in format f,
  // capturing, with the user's selection first/count.
  void open(uint16_t channels, SampleFormat f, uint64_t first = 0, uint64_t count = 2) {
    sys->add_device(in_device("In", channels, f));
    engine.input_first_channel = first;
    engine.input_channel_count = count;
    auto err = open_input_stream(engine, std::nullopt, true);
    ASSERT_FALSE(err) << *err;
    ASSERT_NE(in_stream(), nullptr);
  }
  std::vector<RecordedBlock> blocks() {
    std::vector<RecordedBlock> out;
    while (auto b = engine.block_receiver.try_recv()) out.push_back(std::move(b->samples));
    return out;
  }
  EngineShared& sh() { return *engine.shared; }
};

TEST_F(InputFixture, EveryServedFormatReadsToFullScaleFloats) {
  struct Case {
    SampleFormat f;
    std::function<void(TestStream&)> feed;
    std::vector<float> expect;
  } cases[] = {
      {SampleFormat::U16, [](TestStream& s) { s.run_input_from(std::vector<uint16_t>{0x8000, 0x0000, 0xFFFF, 0xC000}); },
       {0.0f, -1.0f, 32767.0f / 32768.0f, 0.5f}},
      {SampleFormat::I16, [](TestStream& s) { s.run_input_from(std::vector<int16_t>{0, -32768, 32767, 16384}); },
       {0.0f, -1.0f, 32767.0f / 32768.0f, 0.5f}},
      {SampleFormat::I32, [](TestStream& s) { s.run_input_from(std::vector<int32_t>{0, INT32_MIN, 1 << 30, -(1 << 30)}); },
       {0.0f, -1.0f, 0.5f, -0.5f}},
      {SampleFormat::F32, [](TestStream& s) { s.run_input_from(std::vector<float>{0.0f, -1.0f, 0.25f, 2.0f}); },
       {0.0f, -1.0f, 0.25f, 2.0f}},
      {SampleFormat::F64, [](TestStream& s) { s.run_input_from(std::vector<double>{0.0, -1.0, 0.1, 0.75}); },
       {0.0f, -1.0f, 0.1f, 0.75f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sample_format_name(c.f));
    sys->add_device(in_device(sample_format_name(c.f), 2, c.f));
    ASSERT_FALSE(open_input_stream(engine, sample_format_name(c.f), true));
    c.feed(*in_stream());
    auto got = blocks();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.expect);
  }
}

TEST_F(InputFixture, UnservedFormatIsRefusedByName) {
  sys->add_device(in_device("In", 2, SampleFormat::U32));
  EXPECT_EQ(open_input_stream(engine, std::nullopt, true), "Unsupported input format u32");
  EXPECT_EQ(engine.input_stream, nullptr);
}

TEST_F(InputFixture, SelectionGainPeaksAndPartFrames) {
  open(4, SampleFormat::F32, 1, 3);  // channels 1, 2, 3
  sh().input_gain = 2.0f;
  // Two whole frames and a part frame that is ignored.
  in_stream()->run_input_from(std::vector<float>{9, 0.1f, -0.2f, 0.3f, 9, -0.05f, 0.4f, 0.0f, 9, 9});
  auto got = blocks();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::vector<float>{0.2f, -0.4f, 0.6f, -0.1f, 0.8f, 0.0f}));
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[0]), 0.2f);  // first selected channel
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[1]), 0.8f);  // every later one
}

TEST_F(InputFixture, MonoInputPeaksAndMonitorsTheMean) {
  open(2, SampleFormat::F32);
  sh().mono_input = true;
  sh().monitoring = true;
  in_stream()->run_input_from(std::vector<float>{1.0f, 0.0f, 0.2f, 0.4f});
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[0]), 0.5f);
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[1]), 0.5f);
  std::vector<StereoFrame> mon(4);
  size_t n = sh().monitor_frames.with([&](MonitorQueue& q) { return q.pop_front(mon.data(), mon.size()); });
  ASSERT_EQ(n, 2u);
  EXPECT_FLOAT_EQ(mon[0].left, 0.5f);
  EXPECT_FLOAT_EQ(mon[1].right, 0.3f);
}

TEST_F(InputFixture, OneSelectedChannelFeedsBothPeaksAndBothMonitorSides) {
  open(1, SampleFormat::I16);  // a mono device: selection fitted to channel 0
  EXPECT_EQ(engine.input_channels_used, 1u);
  EXPECT_EQ(engine.input_channel_count, 2u);
  sh().monitoring = true;
  in_stream()->run_input_from(std::vector<int16_t>{-16384});
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[1]), 0.5f);
  StereoFrame f{};
  sh().monitor_frames.with([&](MonitorQueue& q) { q.pop_front(&f, 1); });
  EXPECT_FLOAT_EQ(f.left, -0.5f);
  EXPECT_FLOAT_EQ(f.right, -0.5f);
}

TEST_F(InputFixture, NanPassesIntoTheBlockButNeverRaisesAPeak) {
  open(2, SampleFormat::F32);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  in_stream()->run_input_from(std::vector<float>{nan, 0.25f});
  auto got = blocks();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::isnan(got[0][0]));
  EXPECT_EQ(take_peak(sh().input_peaks[0]), 0.0f);
  EXPECT_EQ(take_peak(sh().input_peaks[1]), 0.25f);
}

TEST_F(InputFixture, EmptyBufferSendsAnEmptyBlockAndKeepsThePeaks) {
  open(2, SampleFormat::F32);
  raise_peak(sh().input_peaks[0], 0.7f);
  in_stream()->run_input_from(std::vector<float>{});
  auto got = blocks();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].empty());
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[0]), 0.7f);
}

TEST_F(InputFixture, OnlyTheFirstCallbackAfterOpeningStampsTheCapture) {
  open(2, SampleFormat::F32);
  // Instants of the audio clock: the stamp is the wall-clock time of the
  // buffer's own instant, 2 s before its callback.
  // The callback comes 5 ms after the stream opened for the take, so its
  // frame is one the take keeps (frames from before Record are left out).
  const double before = wall_clock_unix_seconds();
  const uint64_t t = audio_clock_now_ns() + 5'000'000;
  in_stream()->run_input_from(std::vector<float>{0, 0}, {t, t - 2'000'000'000});
  const double first = sh().capture_at.load();
  EXPECT_GT(first, before - 2.5);
  EXPECT_LT(first, before - 1.5);
  in_stream()->run_input_from(std::vector<float>{0, 0}, {t, 0});
  EXPECT_EQ(sh().capture_at.load(), first);
}

// The input kept open for the meter stamps nothing; the recording that
// turns its capture on is stamped from its own first buffer.
TEST_F(InputFixture, CaptureTurnedOnInAnOpenInputStampsItsFirstBuffer) {
  sys->add_device(in_device("In", 2, SampleFormat::F32));
  ASSERT_FALSE(open_input_stream(engine, std::nullopt, false));
  // Steady buffers of a second: the next one brings the frames around Record.
  const uint64_t t = audio_clock_now_ns();
  in_stream()->run_input_from(std::vector<float>(2 * 44100), {t, t - 1'500'000'000});
  EXPECT_EQ(sh().capture_at.load(), 0.0);
  ASSERT_FALSE(open_input_stream(engine, std::nullopt, true));
  const double before = wall_clock_unix_seconds();
  // Reaching us after Record: its frames from Record on are the take's.
  in_stream()->run_input_from(std::vector<float>(2 * 44100), {t + 1'000'000'000, t - 500'000'000});
  EXPECT_GT(sh().capture_at.load(), before - 1.0);
  EXPECT_LT(sh().capture_at.load(), before);
  EXPECT_EQ(blocks().size(), 1u);
}

// A stream being let go may still be called back: behind its shut gate it
// sends, meters and monitors nothing.
TEST_F(InputFixture, ShutGateLetsNothingThrough) {
  open(2, SampleFormat::F32);
  sh().monitoring = true;
  ASSERT_TRUE(engine.input_gate);
  EXPECT_TRUE(shut_gate(*engine.input_gate));
  in_stream()->run_input_from(std::vector<float>{0.5f, 0.5f});
  EXPECT_TRUE(blocks().empty());
  EXPECT_EQ(take_peak(sh().input_peaks[0]), 0.0f);
  EXPECT_EQ(sh().monitor_frames.with([](MonitorQueue& q) { return q.size(); }), 0u);
}

TEST_F(InputFixture, MonitorQueueStaysBoundedWithNoOutputOpen) {
  open(2, SampleFormat::F32);
  sh().monitoring = true;
  sh().capturing = false;
  std::vector<float> buf(2 * 4096, 0.1f);
  const size_t cap = sh().monitor_frames.with([](MonitorQueue& q) { return q.capacity(); });
  for (size_t i = 0; i < 2 * cap / 4096 + 2; ++i) in_stream()->run_input_from(buf);
  EXPECT_EQ(sh().monitor_frames.with([](MonitorQueue& q) { return q.size(); }), cap);
  EXPECT_TRUE(blocks().empty());
}

TEST_F(InputFixture, BusyMonitorLockDropsThatBuffersFramesOnly) {
  open(2, SampleFormat::F32);
  sh().monitoring = true;
  {
    std::lock_guard held(sh().monitor_frames.mutex());
    in_stream()->run_input_from(std::vector<float>{0.5f, 0.5f});
  }
  EXPECT_EQ(sh().monitor_frames.with([](MonitorQueue& q) { return q.size(); }), 0u);
  EXPECT_EQ(blocks().size(), 1u);
  EXPECT_FLOAT_EQ(take_peak(sh().input_peaks[0]), 0.5f);
}

TEST_F(InputFixture, ReopeningEmptiesTheBlockChannel) {
  open(2, SampleFormat::F32);
  in_stream()->run_input_from(std::vector<float>{0.5f, 0.5f});
  ASSERT_FALSE(open_input_stream(engine, std::nullopt, true));
  EXPECT_TRUE(blocks().empty());
}

TEST(RecordedBlockChannel, FullChannelDropsAndCountsInsteadOfGrowing) {
  RecordedBlockChannel ch(8, 4);
  auto send = [&](size_t n) {
    if (!ch.begin_block(n)) return false;
    for (size_t i = 0; i < n; ++i) ch.push(static_cast<float>(i));
    ch.end_block();
    return true;
  };
  EXPECT_TRUE(send(5));
  EXPECT_FALSE(send(4));  // 9 samples do not fit in 8
  EXPECT_TRUE(send(3));
  EXPECT_EQ(ch.dropped_blocks(), 1u);
  EXPECT_EQ(ch.try_recv()->samples, (RecordedBlock{0, 1, 2, 3, 4}));
  EXPECT_TRUE(send(4));  // wraps around the ring
  EXPECT_EQ(ch.try_recv()->samples, (RecordedBlock{0, 1, 2}));
  EXPECT_EQ(ch.try_recv()->samples, (RecordedBlock{0, 1, 2, 3}));
  EXPECT_FALSE(ch.try_recv());
}

// A loss is carried by the next block sent, so the window knows where the
// gap is; one that no block followed is the tail, taken once.
TEST(RecordedBlockChannel, ALossTravelsWithTheNextBlockOrStaysAsTheTail) {
  RecordedBlockChannel ch(8, 4);
  auto send = [&](size_t n) {
    if (!ch.begin_block(n)) return false;
    for (size_t i = 0; i < n; ++i) ch.push(1.0f);
    ch.end_block();
    return true;
  };
  EXPECT_TRUE(send(6));
  EXPECT_FALSE(send(4));  // dropped: full
  ch.note_lost(5);        // the host lost some
  EXPECT_FALSE(send(3));  // still full
  auto first = ch.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->lost_before, 0u);
  EXPECT_FALSE(ch.next_block_samples());
  EXPECT_TRUE(send(2));
  EXPECT_TRUE(send(0));  // an empty block carries nothing new
  // What the next block brings is known before it is taken, and stays.
  EXPECT_EQ(ch.next_block_samples(), 2u + 4u + 5u + 3u);
  EXPECT_EQ(ch.next_block_samples(), 2u + 4u + 5u + 3u);
  auto second = ch.try_recv();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->samples.size(), 2u);
  EXPECT_EQ(second->lost_before, 4u + 5u + 3u);
  EXPECT_EQ(ch.try_recv()->lost_before, 0u);
  EXPECT_EQ(ch.dropped_blocks(), 3u);
  EXPECT_EQ(ch.dropped_samples(), 12u);
  EXPECT_EQ(ch.take_lost_tail(), 0u);

  // The tail: nothing came after the loss.
  ch.note_lost(7);
  EXPECT_FALSE(ch.try_recv());
  EXPECT_EQ(ch.lost_tail(), 7u);
  EXPECT_EQ(ch.take_lost_tail(), 7u);
  EXPECT_EQ(ch.take_lost_tail(), 0u);
  // A drain forgets a loss waiting as well as the blocks.
  ch.note_lost(3);
  EXPECT_TRUE(send(1));
  ch.note_lost(2);
  ch.drain();
  EXPECT_FALSE(ch.try_recv());
  EXPECT_EQ(ch.take_lost_tail(), 0u);
  EXPECT_TRUE(send(1));
  EXPECT_EQ(ch.try_recv()->lost_before, 0u);
}

// Held blocks whose first samples turn out to be captured before the take
// go without them (a block left out whole goes empty) and without the loss
// told before those; the silence given goes before what is kept. The last
// word counts, and it is used once.
TEST(RecordedBlockChannel, HeldBlocksGoWithoutWhatIsLeftOutAndAfterTheSilenceGiven) {
  RecordedBlockChannel ch(16, 8);
  const auto hold = [&](std::initializer_list<float> xs) {
    ASSERT_TRUE(ch.begin_block(xs.size()));
    for (float x : xs) ch.push(x);
    ch.end_block_held();
  };
  const auto received = [&] {
    std::vector<std::pair<RecordedBlock, uint64_t>> out;
    while (auto b = ch.try_recv()) out.emplace_back(std::move(b->samples), b->lost_before);
    return out;
  };
  using Got = std::vector<std::pair<RecordedBlock, uint64_t>>;
  ch.note_lost(4);
  hold({1, 2});
  hold({3, 4, 5});
  ch.begin_held_at(4, 0);
  ch.begin_held_at(3, 0);
  ch.release_all_held();
  EXPECT_EQ(ch.next_block_samples(), 0u);
  EXPECT_EQ(received(), (Got{{{}, 0}, {{4, 5}, 0}}));
  hold({6, 7});
  ch.begin_held_at(0, 6);
  ch.release_all_held();
  hold({8});
  ch.release_all_held();
  EXPECT_EQ(received(), (Got{{{6, 7}, 6}, {{8}, 0}}));
}

// Frames the host says it lost count over the selected channels, only while
// capturing; a buffer of none still carries them.
TEST_F(InputFixture, FramesTheHostLostTravelWithTheNextBlock) {
  open(4, SampleFormat::F32, 1, 2);
  const std::vector<float> buffer(4 * 3, 0.5f);
  in_stream()->run_input(nullptr, 0, InputTiming{0, 0, 100});
  in_stream()->run_input_from(buffer, InputTiming{0, 0, 10});
  auto a = engine.block_receiver.try_recv();
  auto b = engine.block_receiver.try_recv();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->samples.empty());
  EXPECT_EQ(a->lost_before, 200u);
  EXPECT_EQ(b->samples.size(), 6u);
  EXPECT_EQ(b->lost_before, 20u);
  // Not capturing: no loss of a recording.
  end_input_capture(engine);
  in_stream()->run_input_from(buffer, InputTiming{0, 0, 10});
  EXPECT_FALSE(engine.block_receiver.try_recv());
  EXPECT_EQ(engine.block_receiver.channel->take_lost_tail(), 0u);
}

// A host that tells the loss before a buffer only some buffers later: each
// block waits until the loss before it is known and goes with it at its
// place; what the host told of buffers before capture began, and of the gap
// between the last of them and the capture's first block, is no loss of the
// take, which begins with that block. The end of capture sends the blocks
// still held with the loss known of them so far (a gap in the take's last
// buffers is kept too); a block told at last takes that loss instead.
TEST_F(InputFixture, BlocksWaitForTheLossAHostTellsLate) {
  open(2, SampleFormat::F32);
  auto buffer = [](float v) { return std::vector<float>(2 * 4, v); };
  // The loss told of the oldest held buffer, and known so far of the two
  // held, this one last.
  std::vector<std::array<uint64_t, 2>> so_far;
  so_far.reserve(16);
  auto late = [&](uint64_t lost_before_held, std::array<uint64_t, 2> known = {0, 0}) {
    so_far.push_back(known);
    return InputTiming{0, 0, 0, 2, lost_before_held, so_far.back().data()};
  };
  end_input_capture(engine);
  in_stream()->run_input_from(buffer(0.1f), late(0));
  in_stream()->run_input_from(buffer(0.2f), late(0, {30, 40}));
  ASSERT_FALSE(open_input_stream(engine, std::nullopt, true));
  in_stream()->run_input_from(buffer(1.0f), late(50, {40, 70}));  // of a buffer before the take
  in_stream()->run_input_from(buffer(2.0f), late(60, {70, 0}));   // the same; none before the take's first
  EXPECT_FALSE(engine.block_receiver.try_recv()) << "held until the loss before it is told";
  in_stream()->run_input_from(buffer(3.0f), late(7, {0, 100}));   // before 1.0, the take's first
  in_stream()->run_input_from(buffer(4.0f), late(0, {100, 5}));   // before 2.0
  in_stream()->run_input_from(buffer(5.0f), late(9, {11, 13}));   // before 3.0; 4.0 and 5.0 so far
  struct Got {
    float first;
    uint64_t lost_before;
  };
  std::vector<Got> got;
  while (auto b = engine.block_receiver.try_recv()) got.push_back({b->samples.at(0), b->lost_before});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, 1.0f);
  EXPECT_EQ(got[0].lost_before, 0u);
  EXPECT_EQ(got[1].first, 2.0f);
  EXPECT_EQ(got[1].lost_before, 0u);
  EXPECT_EQ(got[2].first, 3.0f);
  EXPECT_EQ(got[2].lost_before, 18u);
  end_input_capture(engine);
  got.clear();
  while (auto b = engine.block_receiver.try_recv()) got.push_back({b->samples.at(0), b->lost_before});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, 4.0f);
  EXPECT_EQ(got[0].lost_before, 22u);
  EXPECT_EQ(got[1].first, 5.0f);
  EXPECT_EQ(got[1].lost_before, 26u);
}

TEST(FramesBetween, RoundsToTheNearestFrameAndNeverGoesBack) {
  struct Case {
    uint64_t from, to;
    uint32_t rate;
    uint64_t frames;
  };
  const Case cases[] = {
      {0, 1000000000, 48000, 48000},            // one second
      {5, 5, 48000, 0},                         // no time
      {2000000000, 1000000000, 48000, 0},       // backwards: nothing
      {0, 10416, 48000, 0},                     // under half a frame (20.83 us a frame)
      {0, 10417, 48000, 1},                     // half a frame and more
      {0, 2500000000, 44100, 110250},           // seconds and a rest
      {1, 1 + 3600ull * 24 * 1000000000, 192000, 3600ull * 24 * 192000},  // a day at a high rate
  };
  for (const Case& c : cases)
    EXPECT_EQ(frames_between(c.from, c.to, c.rate), c.frames) << c.from << " .. " << c.to << " at " << c.rate;
}

// A stream that died while capturing is let go at once; the one that takes
// its place captures into the same channel, keeps the blocks waiting there
// and counts the time between the two as lost, once.
TEST_F(InputFixture, ALostInputIsReplacedWithItsTimeCountedAsLost) {
  open(2, SampleFormat::F32);
  const uint64_t second = 1000000000;
  // 441 frames at 44,100 Hz from 1 s: the block ends at 1.01 s.
  in_stream()->run_input_from(std::vector<float>(2 * 441, 0.5f), InputTiming{second, second, 0});
  const double stamped = sh().capture_at.load();
  ASSERT_GT(stamped, 0.0);
  EXPECT_FALSE(drop_failed_input(engine)) << "a stream that runs is kept";
  in_stream()->fail();
  EXPECT_TRUE(drop_failed_input(engine));
  EXPECT_EQ(engine.input_stream, nullptr);
  EXPECT_TRUE(engine.input_lost);
  EXPECT_FALSE(sh().capturing.load());

  ASSERT_FALSE(reopen_lost_input(engine));
  EXPECT_FALSE(engine.input_lost);
  EXPECT_TRUE(sh().capturing.load());
  ASSERT_NE(in_stream(), nullptr);
  // Reaching us half a second after the last one did: the time between,
  // less its own 10 frames, was lost.
  in_stream()->run_input_from(std::vector<float>(2 * 10, 0.25f), InputTiming{second + second / 2, 0, 0});
  in_stream()->run_input_from(std::vector<float>(2 * 10, 0.25f), InputTiming{second + second / 2 + 226757, 0, 0});
  auto before = engine.block_receiver.try_recv();
  auto after = engine.block_receiver.try_recv();
  auto next = engine.block_receiver.try_recv();
  ASSERT_TRUE(before && after && next);
  EXPECT_EQ(before->samples.size(), 2u * 441);
  EXPECT_EQ(after->lost_before, 2u * (22050 - 10));
  EXPECT_EQ(next->lost_before, 0u);
  EXPECT_EQ(sh().capture_at.load(), stamped) << "the take keeps its first stamp";
}

// A host without a cycle clock of its own, scripted: buffers of `frames`
// frames at 48 kHz reaching us at given instants (ms from 1,000 s of the
// audio clock), each returning the frames counted lost before its block.
struct ScriptedArrival : InputFixture {
  static constexpr uint64_t kMs = 1'000'000;
  static constexpr uint64_t kBase = 1'000'000 * kMs;
  void SetUp() override {
    TestDeviceSpec spec{.name = "In", .input = test_config(1, 48000, SampleFormat::F32)};
    sys->add_device(spec);
    ASSERT_FALSE(open_input_stream(engine, std::nullopt, false));
  }
  // The frames the take got and the frames lost, after the buffers given.
  struct Take {
    uint64_t kept = 0;
    uint64_t lost = 0;
    std::vector<uint64_t> lost_at;  // the samples kept before each loss
  };
  void buffer(double at_ms, size_t frames) {
    in_stream()->run_input_from(std::vector<float>(frames, 0.5f),
                                InputTiming{kBase + static_cast<uint64_t>(at_ms * kMs), 0, 0});
  }
  Take drain() {
    Take t;
    while (auto b = engine.block_receiver.try_recv()) {
      if (b->lost_before > 0) t.lost_at.push_back(t.kept);
      t.kept += b->samples.size();
      t.lost += b->lost_before;
    }
    return t;
  }
  // Capture on as Record does it, at `at_ms`.
  void record_at(double at_ms) {
    ASSERT_FALSE(open_input_stream(engine, std::nullopt, true));
    sh().capture_from_ns = kBase + static_cast<uint64_t>(at_ms * kMs);
  }
};

// A host that hands on two seconds at once every two seconds (and one
// that runs behind for a second, then catches up) loses nothing: the take
// holds the frames captured from Record on, and no silence.
TEST_F(ScriptedArrival, BurstsAreNoLossAndTheTakeBeginsAtRecord) {
  struct Case {
    const char* what;
    double burst_every_ms;  // a burst of this many ms of frames
    double spread_ms;       // its buffers this far apart
  } cases[] = {
      {"two seconds at once", 2000, 0},
      {"a second behind, then caught up", 1000, 1},
      {"steady buffers", 10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    close_input_stream(engine);
    ASSERT_FALSE(open_input_stream(engine, std::nullopt, false));
    const size_t per = 480;  // 10 ms buffers
    const size_t in_burst = static_cast<size_t>(c.burst_every_ms / 10);
    double t = 0;
    bool recorded = false;
    // 20 s of input; Record at 5.5 s, Stop at 15.5 s.
    for (int burst = 0; t < 20000; ++burst) {
      t = (burst + 1) * c.burst_every_ms;
      for (size_t i = 0; i < in_burst; ++i) {
        const double at = t + static_cast<double>(i) * c.spread_ms;
        if (!recorded && at >= 5500) {
          record_at(5500);
          recorded = true;
        }
        if (at >= 15500 && sh().capturing.load()) end_input_capture(engine);
        buffer(at, per);
      }
    }
    const Take take = drain();
    EXPECT_EQ(take.lost, 0u);
    // Within a burst's length of the 10 s between the keys.
    EXPECT_NEAR(static_cast<double>(take.kept) / 48000, 10.0, c.burst_every_ms / 1000 + 0.02);
  }
}

// Buffers captured before Record and handed on after it are not the take's:
// the take begins within the buffer, at the first frame after Record.
TEST_F(ScriptedArrival, FramesBufferedBeforeRecordAreLeftOut) {
  for (int i = 1; i <= 100; ++i) buffer(10.0 * i, 480);  // steady to 1 s
  record_at(1500);
  buffer(2000, 48000);  // 1 s at once: 1.0 .. 2.0 s
  const Take take = drain();
  EXPECT_EQ(take.kept, 24000u) << "the half after Record";
  EXPECT_EQ(take.lost, 0u);
}

// Frames that never come: a steady stream that falls 300 ms behind for
// good has lost them, counted once the lag has lasted past a burst's pause,
// and kept where they went missing (the blocks after them wait meanwhile);
// a stream that catches up again lost nothing.
TEST_F(ScriptedArrival, FramesThatNeverComeAreLostOnce) {
  record_at(0);
  double t = 10;
  auto run_until = [&](double end_ms) {
    for (; t <= end_ms; t += 10) buffer(t, 480);
  };
  run_until(2000);
  t += 300;  // 300 ms without buffers, their frames gone
  run_until(5000);
  Take take = drain();
  EXPECT_NEAR(static_cast<double>(take.lost), 0.3 * 48000, 480) << "counted once";
  EXPECT_EQ(take.lost_at, std::vector<uint64_t>{200 * 480}) << "before the first buffer after the pause";
  // Late by 300 ms, then made up in a burst: no loss.
  t += 300;
  for (int i = 0; i < 30; ++i) buffer(t, 480);
  run_until(8000);
  take = drain();
  EXPECT_EQ(take.lost, 0u);
}

// A stream that replaces a lost one and begins with a burst (two seconds
// at once, in parts): the take lasts as its frame count says once the whole
// burst is in, not as its first part said. The silence was told with the
// first part, so the burst's frames from before it are what is left out.
TEST_F(ScriptedArrival, AReplacingStreamThatBeginsWithABurstIsPlacedByIt) {
  for (int i = 1; i <= 100; ++i) buffer(10.0 * i, 480);  // to 1 s
  record_at(1000);
  for (int i = 101; i <= 200; ++i) buffer(10.0 * i, 480);  // to 2 s
  in_stream()->fail();
  ASSERT_TRUE(drop_failed_input(engine));
  ASSERT_FALSE(reopen_lost_input(engine));
  for (int i = 0; i < 200; ++i) buffer(5000, 480);  // 3 .. 5 s, at 5 s
  for (int i = 1; i <= 100; ++i) buffer(5000 + 10.0 * i, 480);  // to 6 s
  end_input_capture(engine);
  const Take take = drain();
  EXPECT_NEAR(static_cast<double>(take.kept + take.lost) / 48000, 5.0, 0.03);
  EXPECT_GE(static_cast<double>(take.lost) / 48000, 0.99) << "from 2 s to 3 s at least";
}

// The latency measured from a bursty stream is published for the window
// (its stall wait and Stop's tail wait past it).
TEST_F(ScriptedArrival, ABurstsLengthIsTheStreamsLatency) {
  buffer(100, 480);
  EXPECT_LT(sh().input_latency_ns.load(), 20 * kMs);
  for (int i = 0; i < 200; ++i) buffer(2100, 480);
  EXPECT_NEAR(static_cast<double>(sh().input_latency_ns.load()) / kMs, 2000, 15);
}

// A source as the system host really delivers it: the audio library's
// empty buffer as the stream starts, then bursts (each sample holds its own
// frame index), the meter listening before Record. Between bursts no stall
// is told; the take begins with the first frame captured after Record, and
// Stop waits for the burst that brings the frames up to its key, which ends
// the take. A burst late enough to lag past the stream's latency, coming
// as Record's key falls, is placed by its frame count, not by its arrival:
// the take holds none of its frames from before Record. Frames that never
// come from before Record on are the take's silence up to the first that
// does, and only that.
TEST_F(ScriptedArrival, ATakeOnBurstsAfterAnEmptyStartRunsFromKeyToKey) {
  struct Case {
    const char* what;
    double burst_s, first_s, late_ms;
    double record_s, stop_s;
    int late_burst = -1;  // this burst comes later still, by
    double late_by_ms = 0;
    double lost_from_s = 0, lost_s = 0;  // the frames captured from then on for this long never come
  } cases[] = {
      {"2 s bursts, the first past a burst's length", 2.0, 2.3, 0, 7.3, 17.9},
      {"2 s bursts, up to 71 ms late", 2.0, 1.2, 71, 6.1, 21.5},
      {"4 s bursts", 4.0, 2.5, 30, 9.0, 20.2},
      {"0.5 s bursts", 0.5, 0.3, 20, 3.33, 9.1},
      {"Record early in a burst 0.4 s late", 2.0, 2.3, 0, 6.4, 17.9, 3, 400},
      {"Record 1.64 s into a burst 0.4 s late", 2.0, 2.3, 0, 7.94, 17.9, 3, 400},
      {"Record after a late burst's frames, before it came", 2.0, 2.3, 0, 8.5, 17.9, 3, 400},
      {"Record early in a burst 1.5 s late", 2.0, 1.2, 30, 3.4, 15.0, 2, 1500},
      {"Record in 2.6 s of frames that never come", 2.0, 2.3, 0, 7.0, 17.9, -1, 0, 6.3, 2.6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    close_input_stream(engine);
    ASSERT_FALSE(open_input_stream(engine, std::nullopt, false));
    engine.input_opened_ns = kBase;
    in_stream()->run_input_from(std::vector<float>(), InputTiming{kBase, kBase, 0});
    const auto in_burst = static_cast<size_t>(c.burst_s * 48000);
    const size_t per = 1024;
    // The stream's frame 0 was captured a burst before the first burst came.
    const double frame0_s = c.first_s - c.burst_s;
    const auto never_comes = [&](uint64_t frame) {
      const double t = frame0_s + static_cast<double>(frame) / 48000;
      return t >= c.lost_from_s && t < c.lost_from_s + c.lost_s;
    };
    uint64_t frame = 0;
    bool recorded = false, stopping = false, stopped = false;
    for (int k = 0; !stopped; ++k) {
      const double at_ms =
          (c.first_s + k * c.burst_s) * 1000 + (k % 3) * c.late_ms / 2 + (k == c.late_burst ? c.late_by_ms : 0);
      const uint64_t at = kBase + static_cast<uint64_t>(at_ms * kMs);
      ASSERT_LT(k, 100);
      EXPECT_FALSE(drop_stalled_input(engine, at - kMs)) << "before burst " << k;
      if (!recorded && at_ms >= c.record_s * 1000) {
        record_at(c.record_s * 1000);
        recorded = true;
      }
      if (recorded && !stopping && at_ms >= c.stop_s * 1000) {
        ASSERT_TRUE(stop_input_at(engine, kBase + static_cast<uint64_t>(c.stop_s * 1000 * kMs)));
        stopping = true;
      }
      for (size_t done = 0; done < in_burst; done += per) {
        std::vector<float> samples;
        for (size_t i = done; i < std::min(done + per, in_burst); ++i, ++frame)
          if (!never_comes(frame)) samples.push_back(static_cast<float>(frame));
        if (!samples.empty()) in_stream()->run_input_from(samples, InputTiming{at, 0, 0});
      }
      if (stopping && input_stop_due(engine, at)) {
        end_input_capture(engine);
        count_input_away(engine, kBase + static_cast<uint64_t>(c.stop_s * 1000 * kMs), true);
        stopped = true;
      }
    }
    std::vector<float> take;
    uint64_t lost = 0, silence = 0;  // all of it, and before the first frame
    while (auto b = engine.block_receiver.try_recv()) {
      lost += b->lost_before;
      if (take.empty()) silence += b->lost_before;
      take.insert(take.end(), b->samples.begin(), b->samples.end());
    }
    lost += engine.block_receiver.channel->take_lost_tail();
    ASSERT_FALSE(take.empty());
    const double missing_after_record =
        std::clamp(c.lost_from_s + c.lost_s - c.record_s, 0.0, c.lost_s);
    EXPECT_EQ(lost, silence) << "no loss but at the start";
    EXPECT_NEAR(static_cast<double>(silence) / 48000, missing_after_record, 0.002) << "the silence first";
    EXPECT_NEAR((take.front() / 48000.0 + frame0_s), c.record_s + missing_after_record, 0.002)
        << "the take's first frame";
    EXPECT_NEAR((take.back() / 48000.0 + frame0_s), c.stop_s, 0.002) << "the take's last frame";
    EXPECT_EQ(take.size(), static_cast<size_t>(take.back() - take.front()) + 1) << "every frame between";
  }
}

// A take that ends while its start still waits for a late burst's verdict
// (Stop not waiting, the input let go) holds none of the burst's frames
// from before Record: the frame count places them.
TEST_F(ScriptedArrival, ATakeEndedWhileItsStartWaitsHoldsNothingFromBeforeRecord) {
  in_stream()->run_input_from(std::vector<float>(), InputTiming{kBase, kBase, 0});
  uint64_t frame = 0;  // frame f is captured f / 48,000 s after 1,000 s
  const auto burst = [&](double at_ms, int buffers) {
    for (int i = 0; i < buffers; ++i) {
      std::vector<float> samples(960);
      for (float& x : samples) x = static_cast<float>(frame++);
      in_stream()->run_input_from(samples, InputTiming{kBase + static_cast<uint64_t>(at_ms * kMs), 0, 0});
    }
  };
  for (int k = 1; k <= 3; ++k) burst(2000.0 * k, 100);  // 2 s at once, on time
  record_at(6100);
  burst(8600, 10);  // 0.6 s late: its first 0.2 s
  end_input_capture(engine);
  std::vector<float> take;
  while (auto b = engine.block_receiver.try_recv()) take.insert(take.end(), b->samples.begin(), b->samples.end());
  ASSERT_FALSE(take.empty());
  EXPECT_EQ(take.front(), 292800.0f) << "the first frame after Record, at 6.1 s";
  EXPECT_EQ(take.back(), 297599.0f) << "the last that came";
}

// An input that died while only the meter listened is let go; nothing is
// waiting to come back into a take.
TEST_F(InputFixture, ALostIdleInputIsLetGoWithNothingToCarryOn) {
  sys->add_device(in_device("In", 2, SampleFormat::F32));
  ASSERT_FALSE(open_input_stream(engine, std::nullopt, false));
  in_stream()->fail();
  EXPECT_TRUE(drop_failed_input(engine));
  EXPECT_FALSE(engine.input_lost);
  EXPECT_FALSE(sh().capture_resumes.load());
  EXPECT_FALSE(reopen_lost_input(engine));
  EXPECT_EQ(in_stream(), nullptr) << "only a lost capture is reopened";
}

}  // namespace
}  // namespace korvane
