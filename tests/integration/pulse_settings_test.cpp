// The system host against a real PulseAudio server of the test's own,
// PulseAudio's and PipeWire's: on a private socket with a null sink, reached
// through PULSE_SERVER. A new buffer size reopens the output (a new sink input that
// is called back with the new size); the same size again reopens nothing.
// A server that goes away during playback is noticed, and the output comes
// back with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/app_update.h"
#include "app/record/recorder.h"
#include "app/transport.h"
#include "app/dialogs/audio_settings.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/fake_shell.h"
#include "platform/rtaudio_host.h"
#include "pulse_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using pulse_test::PulseKind;
using pulse_test::PulseServer;
using pulse_test::window_frames_until;

using PulseSettings = ::testing::TestWithParam<PulseKind>;

TEST_P(PulseSettings, ANewBufferSizeReopensTheOutputAndTheSameOneNothing) {
  PulseServer server({}, GetParam());
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER(std::string(pulse_test::pulse_kind_name(GetParam())) +
                                " could not start here; the system host's buffer is not tested");
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  {
    AppState app;
    open_output_stream(app.engine);
    ASSERT_NE(app.engine.output_stream, nullptr) << app.engine.output_error.value_or("");
    EXPECT_EQ(query_audio_host_facts().system_host_name, "PulseAudio");
    const std::vector<std::string> first = server.sink_inputs();
    ASSERT_EQ(first.size(), 1u);

    choose_buffer_size(app, 64);
    ASSERT_NE(app.engine.output_stream, nullptr) << app.engine.output_error.value_or("");
    EXPECT_EQ(app.engine.output_buffer, 64u);
    const std::vector<std::string> second = server.sink_inputs();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first) << "the output was not reopened";

    choose_buffer_size(app, 64);
    EXPECT_EQ(server.sink_inputs(), second) << "the same size reopened the output";
    EXPECT_EQ(app.engine.output_buffer, 64u);
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  unsetenv("PULSE_SERVER");
}

// The server goes away during playback: the window says the output was
// lost and stops the transport; once the server answers again the output
// comes back on its own and plays.
TEST_P(PulseSettings, ALostServerStopsPlaybackAndTheOutputComesBackWithIt) {
  PulseServer server({}, GetParam());
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER(std::string(pulse_test::pulse_kind_name(GetParam())) +
                                " could not start here; a lost server is not tested");
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  {
    AppState app;
    FakeShell shell;
    auto frames_until = [&](auto done) { return window_frames_until(app, shell, done); };
    open_output_stream(app.engine);
    ASSERT_NE(app.engine.output_stream, nullptr) << app.engine.output_error.value_or("");
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = 48000;
    doc->channels.assign(2, std::vector<float>(30 * 48000, 0.25f));
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    play_pause(app, 1.0f);
    ASSERT_TRUE(app.shared().playing.load()) << app.status_text;
    app_update(app, shell);

    server.stop();
    EXPECT_TRUE(frames_until([&] { return !app.shared().playing.load(); })) << "playback looks as if it runs";
    EXPECT_NE(app.status_text.find("The audio output was lost"), std::string::npos) << app.status_text;
    EXPECT_EQ(app.engine.output_stream, nullptr);

    server.start();
    ASSERT_TRUE(server.wait_ready());
    EXPECT_TRUE(frames_until([&] { return app.engine.output_stream != nullptr; })) << app.status_text;
    EXPECT_EQ(app.status_text, "The audio output is back");
    play_pause(app, 1.0f);
    EXPECT_TRUE(app.shared().playing.load()) << app.status_text;
    EXPECT_TRUE(frames_until([&] { return server.sink_inputs().size() == 1; })) << "nothing plays on the server";
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  unsetenv("PULSE_SERVER");
}

// The server goes away during a recording and comes back: a server that
// has just started sends no capture for a while, and the system host tells
// nothing of the time between. The take still lasts as long as Record ran,
// and Stop says how much input was lost.
TEST_P(PulseSettings, AServerRestartedDuringARecordingKeepsItsTime) {
  PulseServer server({}, GetParam());
  if (!server.wait_ready()) KORVANE_SKIP_WITHOUT_SERVER(std::string(pulse_test::pulse_kind_name(GetParam())) +
                                " could not start here; a recording through it is not tested");
  setenv("PULSE_SERVER", server.address().c_str(), 1);
  install_audio_hosts(make_system_audio_host, [] { return AudioHostPtr(); });
  {
    AppState app;
    FakeShell shell;
    auto frames_for = [&](std::chrono::milliseconds d) { window_frames_until(app, shell, [] { return false; }, d); };
    auto frames_until = [&](auto done) { return window_frames_until(app, shell, done); };
    app.rec_mode = RecStartMode::Now;
    app.metronome = false;
    const auto started = std::chrono::steady_clock::now();
    toggle_recording(app);
    ASSERT_TRUE(app.recording) << app.status_text;
    frames_for(1500ms);
    server.stop();
    EXPECT_TRUE(frames_until([&] { return app.engine.input_lost; })) << app.status_text;
    frames_for(500ms);
    server.start();
    ASSERT_TRUE(server.wait_ready());
    EXPECT_TRUE(frames_until([&] { return !app.engine.input_lost; })) << app.status_text;
    frames_for(2000ms);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    toggle_recording(app);
    // Stop may wait for the frames up to its key.
    ASSERT_TRUE(frames_until([&] { return !app.recording; })) << app.status_text;
    const double length = static_cast<double>(app.doc->length()) / app.doc->rate;
    std::printf("take %.3f s over %.3f s: %s\n", length, elapsed, app.status_text.c_str());
    // The stream opened for the take counts its opening from Record, and
    // each server's slow start as silence: the take is as long as the time
    // that passed within the stream's latency (what it buffers, and two
    // buffers) and the quarter second a busy machine may hold a restart's
    // first buffer, as the restart takes judge it.
    const double latency = static_cast<double>(app.engine.shared->input_latency_ns.load()) / 1e9 +
                           2.0 * app.engine.input_buffer / std::max<uint32_t>(app.engine.input_rate, 1);
    EXPECT_NEAR(length, elapsed, latency + 0.25) << app.status_text;
    EXPECT_NE(app.status_text.find(" s of input was lost and kept as silence"), std::string::npos) << app.status_text;
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  unsetenv("PULSE_SERVER");
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseSettings, ::testing::Values(PulseKind::PulseAudio, PulseKind::PipeWire),
                         [](const ::testing::TestParamInfo<PulseKind>& info) {
                           return std::string(info.param == PulseKind::PulseAudio ? "PulseAudio" : "PipeWire");
                         });

}  // namespace
}  // namespace korvane
