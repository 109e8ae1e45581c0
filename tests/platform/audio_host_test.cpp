/*
 * Tests the audio error texts, sample format names and a scripted TestAudioHost. The fixture adds
 * one device with 2-channel 44.1 kHz i16 input and 2-channel 48 kHz f32 output. Tests build
 * streams on that device and drive them by hand or on a thread. They also script the default
 * devices and a failing device listing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/test_audio_host.h"

namespace korvane {
namespace {

TEST(AudioError, MessageWinsOverTheKindsSentence) {
  // An explicit message replaces the sentence the error kind would give.
  EXPECT_EQ(audio_error(AudioErrorKind::DeviceBusy, "held by another program").text(), "held by another program");
  // With no message, the kind's own sentence is used.
  EXPECT_EQ((AudioError{AudioErrorKind::BufferXrun, std::nullopt}).text(), "A buffer underrun or overrun occurred.");
  EXPECT_EQ((AudioError{AudioErrorKind::Other, std::nullopt}).text(), "An error occurred.");
}

TEST(SampleFormatName, KindLetterAndWidth) {
  EXPECT_STREQ(sample_format_name(SampleFormat::I24), "i24");
  EXPECT_STREQ(sample_format_name(SampleFormat::U8), "u8");
  EXPECT_STREQ(sample_format_name(SampleFormat::F64), "f64");
}

struct TestHostFixture : ::testing::Test {
  TestAudioHost host;
  AudioDevicePtr dev = host.add_device({.name = "Card",
                                        .input = test_config(2, 44100, SampleFormat::I16),
                                        .output = test_config(2, 48000, SampleFormat::F32)});
};

TEST_F(TestHostFixture, LayerRefusesEmptyConfigurations) {
  struct Case {
    StreamConfig config;
    const char* text;
  } cases[] = {
      {{0, 48000, std::nullopt}, "channel count must be at least 1"},
      {{2, 0, std::nullopt}, "sample rate must be at least 1 Hz"},
      {{2, 48000, 0u}, "buffer size must be greater than 0"},
  };
  for (const auto& c : cases) {
    auto r = dev->build_output_stream(c.config, SampleFormat::F32, [](void*, size_t, const OutputTiming&) {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.text);
  }
  // A refused build is still recorded, so all three attempts appear.
  EXPECT_EQ(host.builds().size(), 3u);
}

TEST_F(TestHostFixture, OnDemandCallbackSeesItsBufferAndTiming) {
  OutputTiming seen{};
  // The stream is built as i16 even though the device lists f32 output.
  auto r = dev->build_output_stream({2, 48000, 128u}, SampleFormat::I16,
                                    [&](void* data, size_t n, const OutputTiming& t) {
                                      auto* s = static_cast<int16_t*>(data);
                                      for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(i);
                                      seen = t;
                                    },
                                    {});
  ASSERT_TRUE(r);
  TestStream* s = host.stream(StreamDirection::Output);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->config().fixed_buffer, 128u);
  // Four samples are requested. The callback writes each sample's index, so the output reads 0 to
  // 3.
  auto out = s->run_output_as<int16_t>(4, {10, 20});
  EXPECT_EQ(out, (std::vector<int16_t>{0, 1, 2, 3}));
  // The second timing value passed to run_output_as reaches the callback as playback_ns.
  EXPECT_EQ(seen.playback_ns, 20u);
  // Dropping the stream handle removes the stream from the host.
  r.value().reset();
  EXPECT_EQ(host.stream(StreamDirection::Output), nullptr);
}

TEST_F(TestHostFixture, ThreadedStreamStopsCallingOnceDropped) {
  std::atomic<int> calls{0};
  auto r = dev->build_input_stream({2, 44100, std::nullopt}, SampleFormat::I16,
                                   [&](const void*, size_t n, const InputTiming& t) {
                                     EXPECT_EQ(n, 64u);
                                     EXPECT_LE(t.capture_ns, t.callback_ns);
                                     ++calls;
                                   },
                                   {});
  ASSERT_TRUE(r);
  // Each callback receives 64 samples: 32 per channel times the 2 input channels.
  host.stream(StreamDirection::Input)->run_on_thread(32, std::chrono::milliseconds(1), std::chrono::milliseconds(2));
  // The stream is started with play before the test waits for three callbacks.
  ASSERT_TRUE(r.value()->play());
  while (calls.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  r.value().reset();
  const int after = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Ten milliseconds after the handle is dropped, the call count has not moved.
  EXPECT_EQ(calls.load(), after);
}

TEST_F(TestHostFixture, ScriptedDefaultsAndListingFailure) {
  // The second device has input only, so the output listing below still finds one device.
  host.add_device({.name = "Mic", .input = test_config(1, 48000, SampleFormat::F32)});
  // The first device added stays the input default until set_default names another.
  EXPECT_EQ(host.default_device(StreamDirection::Input)->name(), "Card");
  host.set_default(StreamDirection::Input, "Mic");
  EXPECT_EQ(host.default_device(StreamDirection::Input)->name(), "Mic");
  // With no output default set, default_device returns null.
  host.set_no_default(StreamDirection::Output);
  EXPECT_EQ(host.default_device(StreamDirection::Output), nullptr);
  EXPECT_EQ(devices_for(host, StreamDirection::Output).value().size(), 1u);
  // After a scripted listing failure, devices() returns an error rather than a list.
  host.fail_listing(audio_error(AudioErrorKind::HostNotAvailable, "gone"));
  EXPECT_FALSE(host.devices());
}

}  // namespace
}  // namespace korvane
