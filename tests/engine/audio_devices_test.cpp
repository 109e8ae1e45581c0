/*
 * Tests audio device handling on the scripted hosts of AudioFixture: first the pure rules (buffer
 * sizes clamped into a device's range, the monitor prefill, fitting an input channel selection),
 * then how AudioEngine opens, reopens and closes output and input streams. Results are read from
 * engine fields, from the host's record of builds and from the streams the host holds, so a test
 * can tell whether a call built a new stream or kept the open one. Later tests cover capture on an
 * open input, silence counted while a stream opens, wiring kept across reopens, and the pro host's
 * driver list.
 */
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "engine/wall_clock.h"

namespace korvane {
namespace {

TEST(BufferRule, ClampsIntoARealRangeElseTakesTheDefault) {
  struct Case {
    std::optional<BufferRange> range;
    uint32_t requested;
    std::optional<uint32_t> fixed;
    // recorded is the size the engine keeps as its buffer; fixed is the size asked of the device,
    // if any.
    uint32_t recorded;
  } cases[] = {
      {BufferRange{64, 2048}, 128, 128u, 128},
      {BufferRange{64, 2048}, 32, 64u, 64},
      {BufferRange{64, 2048}, 4096, 2048u, 2048},
      {BufferRange{512, 512}, 128, std::nullopt, 512},
      {std::nullopt, 128, std::nullopt, 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    auto r = plan_buffer(c.range, c.requested);
    EXPECT_EQ(r.fixed, c.fixed);
    EXPECT_EQ(r.recorded, c.recorded);
  }
}

TEST(MonitorPrefill, InputBufferPlusOutputBufferAtTheInputRate) {
  // 471 is the 512-frame output buffer at 48 kHz counted in 44.1 kHz frames, 470.4 rounded up; the
  // sum is above the 2 ms floor.
  EXPECT_EQ(monitor_prefill(480, 44100, 512, 48000), 983u);  // 480 + 471 + 32
  EXPECT_EQ(monitor_prefill(0, 192000, 0, 48000), 384u);     // 2 ms wins over 32
  // With no output rate the output buffer adds nothing, and 32 frames fall below the floor of 2
  // ms, 88 frames at 44.1 kHz.
  EXPECT_EQ(monitor_prefill(0, 44100, 0, 0), 88u);           // no output rate yet
}

TEST(InputSelection, FitsTheDevice) {
  // A two-channel selection starting at channel 2 keeps its start when the last argument is 4,
  // moves to 0 when it is 2, and shrinks to one channel when it is 1.
  EXPECT_EQ(fit_input_selection(2, 2, 4).first, 2u);
  EXPECT_EQ(fit_input_selection(2, 2, 2).count, 2u);
  EXPECT_EQ(fit_input_selection(2, 2, 2).first, 0u);
  EXPECT_EQ(fit_input_selection(2, 2, 1).count, 1u);
}

struct DevicesFixture : AudioFixture {
  AudioEngine engine;
};

TEST_F(DevicesFixture, OpensWithTheClampedFixedBufferAndRecordsIt) {
  sys->add_device(out_device("Out", 2, SampleFormat::F32));
  engine.requested_buffer = 32;
  open_output_stream(engine);
  ASSERT_NE(out_stream(), nullptr);
  // The 32 frames requested lie below the range's 64, so the stream is built with 64 and that size
  // is recorded as fixed.
  EXPECT_EQ(out_stream()->config(), (StreamConfig{2, 48000, 64u}));
  EXPECT_EQ(engine.output_buffer, 64u);
  EXPECT_TRUE(engine.output_buffer_fixed);
}

TEST_F(DevicesFixture, FixedBufferRefusedThenDefaultBufferSucceeds) {
  auto spec = out_device("Out", 2, SampleFormat::F32);
  spec.fail_fixed_buffer_build = audio_error(AudioErrorKind::ConfigNotSupported, "no such size");
  sys->add_device(spec);
  open_output_stream(engine);
  ASSERT_NE(engine.output_stream, nullptr);
  EXPECT_FALSE(engine.output_error);
  EXPECT_EQ(out_stream()->config().fixed_buffer, std::nullopt);
  EXPECT_FALSE(engine.output_buffer_fixed);
  EXPECT_EQ(engine.output_buffer, 64u);
  // The build with a fixed size is refused and the one without it succeeds, so the buffer is not
  // marked fixed.
  EXPECT_EQ(sys->builds().size(), 2u);
}

TEST_F(DevicesFixture, BothBuildsFailingReportTheSecondText) {
  auto spec = out_device("Out", 2, SampleFormat::F32);
  spec.fail_every_build = audio_error(AudioErrorKind::DeviceBusy, "busy");
  sys->add_device(spec);
  open_output_stream(engine);
  EXPECT_EQ(engine.output_error, "busy");
  EXPECT_EQ(sys->builds().size(), 2u);
}

TEST_F(DevicesFixture, OutputFailureTexts) {
  sys->add_device({.name = "Mic", .input = test_config(2, 48000, SampleFormat::F32)});
  open_output_stream(engine);
  // The only device so far has an input but no output.
  EXPECT_EQ(engine.output_error, "No audio output device found");
  sys->add_device({.name = "Broken",
                   .output = AudioResult<DeviceConfig>(audio_error(AudioErrorKind::BackendError, "probe failed"))});
  open_output_stream(engine);
  // A failing output config probe is reported with the "Output config: " prefix and leaves no
  // stream.
  EXPECT_EQ(engine.output_error, "Output config: probe failed");
  EXPECT_EQ(engine.output_stream, nullptr);
}

TEST_F(DevicesFixture, UnknownOutputNameOpensTheDefaultUnknownInputNameFails) {
  sys->add_device(out_device("Speakers", 2, SampleFormat::F32));
  sys->add_device(in_device("Mic", 2, SampleFormat::F32));
  engine.output_device = "Gone";
  open_output_stream(engine);
  // An output name no device has falls back to the default device, while an unknown input name is
  // an error.
  EXPECT_EQ(engine.output_device_name, "Speakers");
  EXPECT_EQ(open_input_stream(engine, "Gone", true), "No audio input device found");
  sys->fail_listing(audio_error(AudioErrorKind::HostNotAvailable, "no daemon"));
  // When listing devices fails, the host's own error text is returned.
  EXPECT_EQ(open_input_stream(engine, "Mic", true), "no daemon");
}

TEST_F(DevicesFixture, StartFailureIsReportedAndNotShownAsOpenAndAReopenClearsIt) {
  auto spec = out_device("Flaky", 2, SampleFormat::F32);
  spec.fail_play = audio_error(AudioErrorKind::DeviceBusy, "could not start");
  sys->add_device(spec);
  sys->add_device(out_device("Good", 2, SampleFormat::F32));
  set_output_device_choice(engine, OutputDeviceChoice::device("Flaky"));
  EXPECT_EQ(engine.output_error, "could not start");
  EXPECT_EQ(engine.output_stream, nullptr);
  // Neither the engine nor the host keeps a stream that failed to start.
  EXPECT_EQ(sys->stream(StreamDirection::Output), nullptr);
  // A plain reopen that now succeeds clears the stale text.
  engine.output_device = "Good";
  open_output_stream(engine);
  EXPECT_NE(engine.output_stream, nullptr);
  EXPECT_FALSE(engine.output_error);
}

TEST_F(DevicesFixture, InputStartFailureIsReturnedAndNothingStaysOpen) {
  auto spec = in_device("Mic", 2, SampleFormat::F32);
  spec.fail_play = audio_error(AudioErrorKind::PermissionDenied, "denied");
  sys->add_device(spec);
  EXPECT_EQ(open_input_stream(engine, std::nullopt, true), "denied");
  EXPECT_EQ(engine.input_stream, nullptr);
}

TEST_F(DevicesFixture, SameChoiceDoesNothingAndNoOutputNamesItNone) {
  sys->add_device(out_device("Out", 2, SampleFormat::F32));
  open_output_stream(engine);
  sys->clear_builds();
  set_output_device_choice(engine, OutputDeviceChoice::system_default());
  // Choosing the system default while it is already open builds no stream.
  EXPECT_TRUE(sys->builds().empty());
  set_output_device_choice(engine, OutputDeviceChoice::no_output());
  EXPECT_EQ(engine.output_device_name, "None");
  EXPECT_EQ(engine.output_stream, nullptr);
  EXPECT_FALSE(engine.output_error);
}

TEST_F(DevicesFixture, OutputChangeReopensTheInputWithANewPrefill) {
  sys->add_device(out_device("Out", 2, SampleFormat::F32));
  sys->add_device({.name = "Both", .input = test_config(2, 44100, SampleFormat::F32, BufferRange{480, 480}),
                   .output = test_config(2, 48000, SampleFormat::F32, BufferRange{512, 512})});
  ASSERT_FALSE(open_input_stream(engine, "Both", false));
  set_output_device_choice(engine, OutputDeviceChoice::device("Both"));
  EXPECT_NE(engine.input_stream, nullptr);
  // Choosing "Both" for output reopens its input, and the prefill is 480 + 471 + 32, as in the
  // first monitor_prefill case.
  EXPECT_EQ(engine.shared->monitor_prefill.load(), 983u);
}

// A recording uses the input that is already open on its device: capture
// turns on and off without a new stream, ending it lets no further block
// through, and only other channels build a new one.
TEST_F(DevicesFixture, InputStaysOpenAcrossCaptureUntilItsChannelsChange) {
  sys->add_device(in_device("Mic", 2, SampleFormat::F32));
  ASSERT_FALSE(open_input_stream(engine, "Mic", false));
  TestStream* open = in_stream();
  const std::vector<float> buffer(2 * 64, 0.25f);
  open->run_input_from(buffer);
  // Without capture the open input passes no blocks on.
  EXPECT_FALSE(engine.block_receiver.try_recv());
  sys->clear_builds();

  ASSERT_FALSE(open_input_stream(engine, "Mic", true));
  // Turning capture on for the device already open builds nothing and keeps the same stream.
  EXPECT_TRUE(sys->builds().empty());
  EXPECT_EQ(in_stream(), open);
  EXPECT_TRUE(engine.capture);
  open->run_input_from(buffer);
  end_input_capture(engine);
  EXPECT_FALSE(engine.capture);
  open->run_input_from(buffer);
  auto block = engine.block_receiver.try_recv();
  ASSERT_TRUE(block);
  EXPECT_EQ(block->samples.size(), buffer.size());
  // Only the buffer run while capturing arrived; the one after end_input_capture did not.
  EXPECT_FALSE(engine.block_receiver.try_recv());

  set_input_channels(engine, 1, 1);
  // A new channel selection is the one step here that builds a new stream.
  EXPECT_EQ(sys->builds().size(), 1u);
  EXPECT_NE(engine.input_stream, nullptr);
  EXPECT_EQ(engine.input_channels_used, 1u);
}

// A stream built for the take delivers nothing while it opens: the time
// from the call to its first buffer, less that buffer, is silence before
// the take's first block, and the capture's stamp names the take's first
// frame, that silence's start. An input already open counts nothing.
TEST_F(DevicesFixture, AStreamOpenedForATakeCountsItsOpeningAsSilence) {
  constexpr uint64_t kLate = 100'000'000, kFrames = 64;
  const std::vector<float> buffer(2 * kFrames, 0.25f);
  sys->add_device(in_device("Mic", 2, SampleFormat::F32));
  for (const bool open_before : {false, true}) {
    SCOPED_TRACE(open_before ? "open before" : "opened for the take");
    close_input_stream(engine);
    if (open_before) {
      ASSERT_FALSE(open_input_stream(engine, "Mic", false));
    }
    const uint64_t asked = audio_clock_now_ns();
    ASSERT_FALSE(open_input_stream(engine, "Mic", true));
    // called lies 100 ms ahead of the real clock, as if the first buffer came that late; its
    // capture time is 64 frames at 44.1 kHz earlier.
    const uint64_t called = audio_clock_now_ns() + kLate;
    in_stream()->run_input_from(buffer, InputTiming{called, called - kFrames * 1'000'000'000 / 44100});
    end_input_capture(engine);
    auto block = engine.block_receiver.try_recv();
    ASSERT_TRUE(block);
    // lost_before counts samples over both channels; halving it gives frames.
    const uint64_t lost = block->lost_before / 2;
    const double stamp_to_call = wall_clock_at(called) - engine.shared->capture_at.load();
    if (open_before) {
      EXPECT_EQ(lost, 0u);
      // An input already open counts no silence, and its stamp lies only the buffer's 64 frames
      // before the callback.
      EXPECT_NEAR(stamp_to_call, static_cast<double>(kFrames) / 44100, 1e-3);
      continue;
    }
    // At least the 100 ms added to the callback time, less the buffer itself, counts as silence,
    // and at most the whole time from the request to the callback, less the buffer.
    EXPECT_GE(lost, frames_between(0, kLate, 44100) - kFrames);
    EXPECT_LE(lost, frames_between(asked, called, 44100) - kFrames);
    // The stamp lies lost + 64 frames before the callback, which places it at the start of the
    // silence.
    EXPECT_NEAR(stamp_to_call, static_cast<double>(lost + kFrames) / 44100, 1e-3);
  }
}

// Streams whose ports the user wires (JACK) take their connections with
// them when they are built again on the same device; other channels or
// another input are connected afresh, and so is anything on another device.
TEST_F(DevicesFixture, ReopenedStreamsTakeBackTheConnectionsTheirPortsHad) {
  sys->add_device({.name = "Server", .input = test_config(2, 48000, SampleFormat::F32),
                   .output = test_config(2, 48000, SampleFormat::F32)});
  sys->add_device(in_device("Other", 2, SampleFormat::F32));
  const StreamWiring tone{"Server", {{"tone:out"}, {"tone:out"}}};
  // Wiring is per channel: the first channel goes to one port, the second to none.
  const StreamWiring speakers{"Server", {{"system:playback_1"}, {}}};
  set_output_device_choice(engine, OutputDeviceChoice::device("Server"));
  ASSERT_NE(out_stream(), nullptr);
  EXPECT_FALSE(out_stream()->kept_wiring) << "opened the first time: the system's ports";
  ASSERT_FALSE(open_input_stream(engine, "Server", false));
  EXPECT_FALSE(in_stream()->kept_wiring);
  in_stream()->wiring_now = tone;
  out_stream()->wiring_now = speakers;

  // Another output choice reopens the output; the input stays as it is.
  TestStream* input = in_stream();
  // Server is the only output device, so the system default reopens the output there and the
  // stream keeps its wiring.
  set_output_device_choice(engine, OutputDeviceChoice::system_default());
  EXPECT_EQ(out_stream()->kept_wiring, speakers);
  EXPECT_EQ(in_stream(), input);

  // Both reopened, as Refresh does.
  close_input_stream(engine);
  drop_output_stream(engine);
  ASSERT_FALSE(open_input_stream(engine, "Server", true));
  open_output_stream(engine);
  EXPECT_EQ(in_stream()->kept_wiring, tone);
  EXPECT_EQ(out_stream()->kept_wiring, speakers);

  // A lost input comes back wired as it was.
  in_stream()->fail();
  // drop_failed_input reports the failed stream removed, and reopen_lost_input returns no error
  // text.
  ASSERT_TRUE(drop_failed_input(engine));
  ASSERT_FALSE(reopen_lost_input(engine));
  EXPECT_EQ(in_stream()->kept_wiring, tone);

  // Other channels: afresh.
  set_input_channels(engine, 1, 1);
  EXPECT_FALSE(in_stream()->kept_wiring);
  in_stream()->wiring_now = tone;
  // Another input chosen: afresh, and so when coming back to this one.
  ASSERT_FALSE(open_input_stream(engine, "Other", false));
  EXPECT_FALSE(in_stream()->kept_wiring);
  ASSERT_FALSE(open_input_stream(engine, "Server", false));
  EXPECT_FALSE(in_stream()->kept_wiring);
}

TEST_F(DevicesFixture, RunningStreamErrorsReachTheWindow) {
  sys->add_device(out_device("Out", 2, SampleFormat::F32));
  open_output_stream(engine);
  ::testing::internal::CaptureStderr();
  out_stream()->raise_error(audio_error(AudioErrorKind::DeviceNotAvailable, "unplugged"));
  // An error on a running stream is printed to stderr and also stored in the shared state, where
  // take() hands the text on.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: unplugged\n");
  EXPECT_EQ(engine.shared->stream_error.take(), "unplugged");
}

TEST_F(DevicesFixture, ProHostPicksTheFirstRealDriverAndListsNamesOnce) {
  // A JACK server reports its period as its only buffer size.
  const BufferRange period{1024, 1024};
  pro->add_device(out_device("ASIO4ALL v2", 2, SampleFormat::F32, period));
  pro->add_device(out_device("studio", 2, SampleFormat::F32, period));
  // Two drivers share the name "studio", and it is listed once.
  pro->add_device(out_device("studio", 8, SampleFormat::F32, period));
  sys->add_device(out_device("Speakers", 2, SampleFormat::F32));
  set_audio_system(engine, true);
  EXPECT_TRUE(is_asio_selected());
  EXPECT_EQ(asio_driver_names(), (std::vector<std::string>{"ASIO4ALL v2", "studio"}));
  // The first listed driver is passed over and "studio" is chosen.
  EXPECT_EQ(engine.asio_driver, "studio");
  EXPECT_EQ(engine.output_device_name, "studio");
  EXPECT_EQ(engine.output_buffer, 1024u);  // the server's period
  // The server's single-valued period is recorded but, by the buffer rule, not requested as fixed.
  EXPECT_FALSE(engine.output_buffer_fixed);
  EXPECT_EQ(list_input_device_names(), asio_driver_names());
  // The chosen host and driver again: the open stream is kept, nothing is built.
  const size_t pro_builds = pro->builds().size();
  ASSERT_GT(pro_builds, 0u);
  set_audio_system(engine, true);
  select_asio_output_device(engine, "studio");
  // Reselecting the current host and driver builds nothing.
  EXPECT_EQ(pro->builds().size(), pro_builds);
  set_audio_system(engine, false);
  EXPECT_EQ(engine.asio_driver, std::nullopt);
  EXPECT_EQ(engine.output_device_name, "Speakers");
  // Back on the system host the driver is forgotten, the system default opens, and only that
  // host's outputs are listed.
  EXPECT_EQ(list_output_device_names(), (std::vector<std::string>{"Speakers"}));
}

TEST_F(DevicesFixture, DriverFailureTextNamesTheProHost) {
  EXPECT_EQ(driver_failure_text("JACK", "default"), "The JACK driver \"default\" could not be opened");
}

TEST_F(DevicesFixture, ProHostWithoutDriversLeavesTheOutputClosed) {
  set_audio_system(engine, true);
  EXPECT_EQ(engine.asio_driver, std::nullopt);
  // With no drivers on the pro host none is chosen and the output stays closed with the usual
  // text.
  EXPECT_EQ(engine.output_error, "No audio output device found");
}

}  // namespace
}  // namespace korvane
