#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "engine/output_stream.h"
#include "engine/wall_clock.h"

namespace korvane {
namespace {

TEST(OutputRoute, FitsTheDeviceOrFallsBack) {
  struct Case {
    uint64_t code, channels;
    ChannelRun run;
  } cases[] = {
      {1, 2, {0, 2}},  // the initial route: the first pair
      {0, 2, {0, 1}},  // channel 0 alone
      {5, 8, {2, 2}},  // channels 2 and 3
      {9, 4, {0, 2}},  // 4 and 5 do not exist: back to 0 and 1
      {1, 1, {0, 1}},  // a mono device
      {1, 0, {0, 1}},  // a device that reports no channel
      {6, 8, {3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " on " << c.channels);
    EXPECT_EQ(fit_output_route(c.code, c.channels), c.run);
  }
}

struct OutputFixture : AudioFixture {
  void open_on(uint16_t channels, SampleFormat f) {
    sys->add_device(out_device("Out", channels, f));
    open_output_stream(engine);
    ASSERT_FALSE(engine.output_error) << *engine.output_error;
    ASSERT_NE(out_stream(), nullptr);
  }
  AudioEngine engine;
};

TEST_F(OutputFixture, EveryServedFormatWritesItsSilenceOverTheWholeBuffer) {
  for (SampleFormat f : {SampleFormat::F64, SampleFormat::F32, SampleFormat::I32, SampleFormat::I16, SampleFormat::U16}) {
    SCOPED_TRACE(sample_format_name(f));
    sys->add_device(out_device(sample_format_name(f), 4, f));
    engine.output_device = sample_format_name(f);
    engine.output_stream.reset();
    open_output_stream(engine);
    ASSERT_NE(out_stream(), nullptr);
    EXPECT_EQ(out_stream()->device(), sample_format_name(f));
    engine.output_route->store(5);  // routed: channels 2 and 3 of 4
    auto bytes = out_stream()->run_output(4 * 16);
    std::vector<std::byte> silence(bytes.size());
    if (f == SampleFormat::U16)
      for (size_t i = 0; i < silence.size(); i += 2) silence[i + 1] = std::byte{0x80};
    EXPECT_EQ(bytes, silence);
  }
}

TEST_F(OutputFixture, UnservedFormatsAreRefusedByName) {
  sys->add_device(out_device("Out", 2, SampleFormat::I24));
  open_output_stream(engine);
  EXPECT_EQ(engine.output_error, "Unsupported output format i24");
  EXPECT_EQ(engine.output_stream, nullptr);
  EXPECT_TRUE(sys->builds().empty());
}

TEST_F(OutputFixture, LatencyComesFromALaterPlaybackInstantWhenTheLayerGoesBack) {
  open_on(2, SampleFormat::F32);
  EngineShared& sh = *engine.shared;
  out_stream()->run_output(256, {1'000'000'000, 1'005'000'000});
  EXPECT_DOUBLE_EQ(sh.output_latency.load(), 0.005);
  out_stream()->run_output(256, {1'001'000'000, 1'002'000'000});  // goes back
  EXPECT_DOUBLE_EQ(sh.output_latency.load(), 0.004);
  out_stream()->run_output(256, {3'000'000'000, 2'000'000'000});  // before the callback
  EXPECT_EQ(sh.output_latency.load(), 0.0);
}

TEST_F(OutputFixture, EachPlaybackStartIsStampedOnce) {
  open_on(2, SampleFormat::F32);
  EngineShared& sh = *engine.shared;
  sh.tape_ramp = false;
  out_stream()->run_output(64, {0, 0});
  EXPECT_EQ(sh.play_start_count.load(), 0u);
  sh.playing = true;
  // Instants of the audio clock, the stamp the wall-clock time of the
  // buffer's playback instant: a callback 8 s ago whose buffer played 2 s
  // after it. Unix seconds as doubles lie a quarter of a microsecond apart,
  // more than the time between reading the two clocks, so the stamp may
  // round to just before the wall-clock time read first.
  constexpr double kRounding = 1e-3;
  const double before = wall_clock_unix_seconds();
  const uint64_t now = audio_clock_now_ns();
  ASSERT_GT(now, 8'000'000'000u) << "the audio clock counts from boot";
  const uint64_t t = now - 8'000'000'000;
  out_stream()->run_output(64, {t, t + 2'000'000'000});
  out_stream()->run_output(64, {t, t + 2'000'000'000});
  EXPECT_EQ(sh.play_start_count.load(), 1u);
  EXPECT_GE(sh.play_heard_at.load(), before - 6.0 - kRounding);
  EXPECT_LT(sh.play_heard_at.load(), before - 5.0);
  sh.stopping = true;  // a stop ramp counts as not playing
  out_stream()->run_output(64, {t, 0});
  sh.stopping = false;
  // A callback running 4 s after its buffer's playback instant: the start
  // was heard 4 s ago, though the latency stays 0.
  const double late_before = wall_clock_unix_seconds();
  const uint64_t late = audio_clock_now_ns();
  out_stream()->run_output(64, {late, late - 4'000'000'000});
  EXPECT_EQ(sh.play_start_count.load(), 2u);
  EXPECT_EQ(sh.output_latency.load(), 0.0);
  EXPECT_GE(sh.play_heard_at.load(), late_before - 4.0 - kRounding);
  EXPECT_LT(sh.play_heard_at.load(), late_before - 3.0);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Playing a four-frame document straight through the renderer.
struct PlayingOutput : AudioFixture {
  AudioEngine engine;
  PlayingOutput() {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = 48000;
    doc->channels = {{1.0f, -1.0f, 0.5f, 0.0f}, {0.0f, 0.5f, -1.0f, 1.0f}};
    publish_document_to_engine(*engine.shared, doc);
    engine.shared->tape_ramp = false;
    engine.shared->playing = true;
  }
  TestStream* open(uint16_t channels, SampleFormat f, uint64_t route) {
    sys->add_device(out_device(sample_format_name(f), channels, f));
    engine.output_device = sample_format_name(f);
    engine.output_route->store(route);
    open_output_stream(engine);
    return out_stream();
  }
};

TEST_F(PlayingOutput, IntegerFormatsWriteFullScaleValues) {
  auto i16 = open(2, SampleFormat::I16, 1)->run_output_as<int16_t>(8);
  EXPECT_EQ(i16, (std::vector<int16_t>{32767, 0, -32768, 16384, 16384, -32768, 0, 32767}));
  engine.output_stream.reset();
  engine.shared->position = 0.0;
  engine.shared->playing = true;
  auto u16 = open(2, SampleFormat::U16, 1)->run_output_as<uint16_t>(8);
  EXPECT_EQ(u16, (std::vector<uint16_t>{65535, 32768, 0, 49152, 49152, 0, 32768, 65535}));
}

TEST_F(PlayingOutput, I32WritesTheEndsOfItsRange) {
  auto i32 = open(2, SampleFormat::I32, 1)->run_output_as<int32_t>(4);
  EXPECT_EQ(i32, (std::vector<int32_t>{2147483647, 0, INT32_MIN, 1073741824}));
}

TEST_F(PlayingOutput, RouteFiveOnEightChannelsWritesChannelsTwoAndThree) {
  auto out = open(8, SampleFormat::F32, 5)->run_output_as<float>(16);
  EXPECT_EQ(out, (std::vector<float>{0, 0, 1.0f, 0.0f, 0, 0, 0, 0, 0, 0, -1.0f, 0.5f, 0, 0, 0, 0}));
}

TEST_F(PlayingOutput, RouteNineOnFourChannelsFallsBackToTheFirstPair) {
  auto out = open(4, SampleFormat::F64, 9)->run_output_as<double>(8);
  EXPECT_EQ(out, (std::vector<double>{1.0, 0.0, 0, 0, -1.0, 0.5, 0, 0}));
}

// Cycles the host ran without us are played on in silence: the buffer
// after them starts where the document has got to meanwhile.
TEST_F(PlayingOutput, SkippedCyclesKeepTime) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = 48000;
  std::vector<float> ramp(4096);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 4096.0f;
  doc->channels = {ramp, ramp};
  publish_document_to_engine(*engine.shared, doc);
  TestStream* s = open(2, SampleFormat::F32, 1);
  s->run_output_as<float>(2 * 256);
  const auto after_skip = s->run_output_as<float>(2 * 4, OutputTiming{0, 0, 1024});
  EXPECT_FLOAT_EQ(after_skip[0], (256.0f + 1024.0f) / 4096.0f);
  EXPECT_DOUBLE_EQ(engine.shared->position.load(), 256.0 + 1024.0 + 4.0);
  // Stopped, nothing moves.
  engine.shared->playing = false;
  s->run_output_as<float>(2 * 4, OutputTiming{0, 0, 1024});
  EXPECT_DOUBLE_EQ(engine.shared->position.load(), 256.0 + 1024.0 + 4.0);
}

TEST_F(PlayingOutput, SingleChannelRouteWritesTheMeanAndSilenceBeside) {
  auto out = open(2, SampleFormat::F32, 0)->run_output_as<float>(4);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.0f, -0.25f, 0.0f}));
}

}  // namespace
}  // namespace korvane
