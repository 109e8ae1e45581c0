/*
 * Tests the audio settings helpers against two scripted hosts: first the pure label and route
 * functions, then a fixture window whose engine opens an output on the system host. Each fixture
 * test drives choose_* and refresh calls through the AppState and checks the engine fields and
 * each host's build log, which records the device name and config of every stream the host was
 * asked to open. Clearing the log before an action makes an empty log mean nothing was reopened.
 * The JACK host has no device until start_jack adds one, and host facts are only reread by
 * refresh_host_facts or refresh_audio_devices.
 */
#include "app/dialogs/audio_settings.h"

#include <gtest/gtest.h>

#include "app/dialogs/settings_windows.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/test_audio_host.h"
#include "prefs/prefs_apply.h"

namespace korvane {
namespace {

// A window on scripted hosts: "PulseAudio" with stereo speakers and an
// 8-in, 8-out interface; "JACK" with no server until a test starts one.
struct AudioSettingsTest : ::testing::Test {
  std::shared_ptr<TestAudioHost> sys = std::make_shared<TestAudioHost>("PulseAudio");
  std::shared_ptr<TestAudioHost> pro = std::make_shared<TestAudioHost>("JACK", true);
  std::unique_ptr<AppState> window;

  AudioSettingsTest() {
    // The hosts are installed before the AppState is made so the window's engine finds them; each
    // lambda returns the same shared host, so devices added later are seen too.
    install_audio_hosts([h = sys] { return h; }, [h = pro] { return h; });
    sys->add_device({.name = "Speakers", .output = test_config(2, 48000, SampleFormat::F32)});
    sys->add_device({.name = "Interface",
                     .input = test_config(8, 48000, SampleFormat::F32),
                     .output = test_config(8, 48000, SampleFormat::F32)});
    // With Speakers as the default, the window's output opens on it, which is why a reopen lists
    // Speakers first.
    sys->set_default(StreamDirection::Output, "Speakers");
    window = std::make_unique<AppState>();
    open_output_stream(app().engine);
  }
  ~AudioSettingsTest() override {
    // The window goes first so it is destroyed while its hosts are still installed; empty hosts
    // are then installed so later tests start without these.
    window.reset();
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }
  AppState& app() { return *window; }
  // A JACK server with 8 ports each way; the server fixes the buffer.
  void start_jack() {
    // Both directions sit on one device named "default", which choosing JACK later takes as the
    // input and output.
    pro->add_device({.name = "default",
                     .input = test_config(8, 48000, SampleFormat::F32, std::nullopt),
                     .output = test_config(8, 48000, SampleFormat::F32, std::nullopt)});
  }
  void open_interface_input(bool capture) {
    // An empty result means the open succeeded; the ASSERT ends the test otherwise.
    ASSERT_FALSE(open_input_stream(app().engine, std::string("Interface"), capture).has_value());
  }
  // Counts only live streams on the system host; the bool adds as 0 or 1, so a reopen that
  // replaced a stream still counts one.
  size_t builds(StreamDirection dir) const {
    size_t n = 0;
    for (auto& s : sys->live_streams()) n += s->direction() == dir;
    return n;
  }
};

TEST(AudioSettingsLabels, TextsOfTheRows) {
  // 128 / 48000 s is 2.67 ms, shown as 2.7; a rate of 0 is taken as 1 Hz, so 64 samples read as
  // 64000.0 ms.
  EXPECT_EQ(buffer_size_label(128, 48000), "128 samples (2.7 ms)");
  EXPECT_EQ(buffer_size_label(512, 44100), "512 samples (11.6 ms)");
  EXPECT_EQ(buffer_size_label(64, 0), "64 samples (64000.0 ms)");
  EXPECT_EQ(monitoring_label(false, 14.0), "Monitoring \u00b7 about 14.0 ms delay");
  // The delay is shown to one decimal, so 5.04 prints as 5.0.
  EXPECT_EQ(monitoring_label(true, 5.04), "Monitoring, also during playback \u00b7 about 5.0 ms delay");
  // Routes are {first channel from zero, count}: {2, 2} is channels 3 and 4, and a count of 1
  // gives the singular row name.
  EXPECT_EQ(route_label("Output", {2, 2}), "Outputs 3 & 4");
  EXPECT_EQ(route_label("Input", {4, 1}), "Input 5");
}

TEST(AudioSettingsLabels, EightChannelsOfferPairsThenSingles) {
  std::vector<std::string> shown;
  // Eight channels give twelve choices: four pairs, then eight singles.
  for (ChannelRoute r : channel_route_choices(8)) shown.push_back(route_label("Input", r));
  const std::vector<std::string> want{"Inputs 1 & 2", "Inputs 3 & 4", "Inputs 5 & 6", "Inputs 7 & 8",
                                      "Input 1",      "Input 2",      "Input 3",      "Input 4",
                                      "Input 5",      "Input 6",      "Input 7",      "Input 8"};
  EXPECT_EQ(shown, want);
}

TEST(AudioSettingsLabels, RouteThatDoesNotFitShowsAsTheFirstPair) {
  // {6, 2} fits in 8 channels and stays; with only 2 it does not, so the first pair is shown; {2,
  // 1} starts past the end likewise; {1, 1} fits.
  EXPECT_EQ(shown_route({6, 2}, 8), (ChannelRoute{6, 2}));
  EXPECT_EQ(shown_route({6, 2}, 2), (ChannelRoute{0, 2}));
  EXPECT_EQ(shown_route({2, 1}, 2), (ChannelRoute{0, 2}));
  EXPECT_EQ(shown_route({1, 1}, 2), (ChannelRoute{1, 1}));
}

TEST_F(AudioSettingsTest, OutputNameByWidth) {
  AudioEngine& e = app().engine;
  const std::optional<std::string> def("Speakers");
  // At width 196 the default device name does not fit in brackets; at 260 it does, and with no
  // known default there is no name to add.
  EXPECT_EQ(output_shown_name(e, 196, def), "System default");
  EXPECT_EQ(output_shown_name(e, 260, def), "System default (Speakers)");
  EXPECT_EQ(output_shown_name(e, 260, std::nullopt), "System default");
  choose_output(app(), OutputDeviceChoice::device("Interface"));
  EXPECT_EQ(output_shown_name(e, 196, def), "Interface");
  choose_output(app(), OutputDeviceChoice::no_output());
  EXPECT_EQ(output_shown_name(e, 196, def), "None (no output)");
  EXPECT_EQ(output_shown_name(e, 260, def), "None (not connected to an output)");
  // With no output there is no channel to route, so the route row is hidden.
  EXPECT_FALSE(output_route_row_shown(e));
  EXPECT_EQ(about_output_line(e), "Output device: None");
}

TEST_F(AudioSettingsTest, MonitoringDelayFromBothBuffersAndThePrefill) {
  AudioEngine& e = app().engine;
  e.input_rate = e.output_rate = 48000;
  e.input_buffer = e.output_buffer = 256;
  e.shared->monitor_prefill.store(160);
  // (256 + 160 + 256) / 48000 s = 14.0 ms: input buffer, prefill, then output buffer.
  EXPECT_EQ(monitoring_label(false, monitoring_delay_ms(e)), "Monitoring \u00b7 about 14.0 ms delay");
  e.input_rate = e.output_rate = 0;  // taken as 1 Hz, never a division by zero
  EXPECT_DOUBLE_EQ(monitoring_delay_ms(e), (256.0 + 160.0 + 256.0) * 1000.0);
}

TEST_F(AudioSettingsTest, InputRouteRowOnlyForAnOpenMultiChannelInput) {
  EXPECT_FALSE(input_route_row_shown(app().engine));
  // The Interface input has 8 channels, so the route row appears; the 1-channel Mic below hides it
  // again.
  open_interface_input(false);
  EXPECT_TRUE(input_route_row_shown(app().engine));
  choose_input_route(app(), {2, 2});
  EXPECT_EQ(route_label("Input", input_route(app().engine)), "Inputs 3 & 4");
  // The input stream still opens all 8 channels; the route only narrows the channels used to 2.
  ASSERT_NE(sys->stream(StreamDirection::Input), nullptr);
  EXPECT_EQ(sys->stream(StreamDirection::Input)->config().channels, 8);
  EXPECT_EQ(app().engine.input_channels_used, 2u);

  sys->add_device({.name = "Mic", .input = test_config(1, 48000, SampleFormat::F32)});
  ASSERT_FALSE(open_input_stream(app().engine, std::string("Mic"), false).has_value());
  EXPECT_FALSE(input_route_row_shown(app().engine));
}

TEST_F(AudioSettingsTest, OutputRouteStoresItsCode) {
  choose_output(app(), OutputDeviceChoice::device("Interface"));
  EXPECT_TRUE(output_route_row_shown(app().engine));
  sys->clear_builds();
  choose_output_route(app(), {2, 2});
  // The route is kept as one atomic code that the running output reads, not as a pair.
  EXPECT_EQ(app().engine.output_route->load(), 5u);
  EXPECT_EQ(route_label("Output", output_route(app().engine)), "Outputs 3 & 4");
  EXPECT_TRUE(sys->builds().empty());  // the running output takes it from its next buffer
}

TEST_F(AudioSettingsTest, BufferSizeReopensOnlyForANewSize) {
  open_interface_input(true);
  AudioEngine& e = app().engine;
  ASSERT_TRUE(buffer_adjustable(e));
  // 128 samples is the size in use before any choice.
  EXPECT_EQ(buffer_row_text(e), "128 samples (2.7 ms)");
  sys->clear_builds();
  // Choosing the size already in use must open nothing.
  choose_buffer_size(app(), 128);
  EXPECT_TRUE(sys->builds().empty());

  choose_buffer_size(app(), 64);
  // A new size reopens the output first, then the input, both asking the host for a fixed
  // 64-sample buffer.
  const auto b = sys->builds();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].first, "Speakers");
  EXPECT_EQ(b[0].second.fixed_buffer, 64u);
  EXPECT_EQ(b[1].first, "Interface");
  EXPECT_EQ(b[1].second.fixed_buffer, 64u);
  EXPECT_TRUE(e.capture);  // the input keeps capturing
  EXPECT_EQ(e.requested_buffer, 64u);
  // Each direction still has one live stream, so the reopen replaced the old ones.
  EXPECT_EQ(builds(StreamDirection::Output), 1u);
  EXPECT_EQ(builds(StreamDirection::Input), 1u);
}

// Reopening the input drains the recorded blocks, so nothing that reopens a
// stream acts while a recording or a punch-in (which leaves `recording` off)
// runs.
TEST_F(AudioSettingsTest, NothingReopensWhileRecordingOrPunchingIn) {
  // With a server up and its facts read, choosing JACK would succeed, so only the lock can stop
  // it.
  start_jack();
  refresh_host_facts(app());
  open_interface_input(true);
  for (int punch = 0; punch < 2; ++punch) {
    // The first pass records; the second clears recording and holds a punch-in instead, and both
    // must lock the streams.
    app().recording = punch == 0;
    if (punch) app().punch_in.emplace();
    ASSERT_TRUE(streams_locked(app()));
    sys->clear_builds();
    pro->clear_builds();
    choose_buffer_size(app(), 256);
    choose_input_route(app(), {2, 2});
    choose_output(app(), OutputDeviceChoice::device("Interface"));
    choose_audio_system(app(), true);
    // Refresh lists nothing again either: under JACK that opens a client.
    app().output_device_names = {"as listed before"};
    app().host_facts.reset();
    refresh_audio_devices(app());
    EXPECT_EQ(app().output_device_names, std::vector<std::string>{"as listed before"});
    EXPECT_FALSE(app().host_facts);
    EXPECT_TRUE(sys->builds().empty());
    EXPECT_TRUE(pro->builds().empty());
    EXPECT_FALSE(is_asio_selected());
    // The buffer request stays at its starting 128.
    EXPECT_EQ(app().engine.requested_buffer, 128u);
    // The punch-in is cleared so the pass ends as it started.
    app().punch_in.reset();
  }
}

TEST_F(AudioSettingsTest, RefreshUnderSystemAudioOnlyListsAgain) {
  open_interface_input(false);
  sys->clear_builds();
  sys->add_device({.name = "USB", .output = test_config(2, 44100, SampleFormat::F32)});
  // Under the system host a refresh reads the device list again, adding USB, without opening any
  // stream.
  refresh_audio_devices(app());
  EXPECT_TRUE(sys->builds().empty());
  EXPECT_EQ(app().output_device_names, (std::vector<std::string>{"Speakers", "Interface", "USB"}));
  ASSERT_TRUE(app().host_facts);
  EXPECT_EQ(app().host_facts->default_output_name, "Speakers");
}

TEST_F(AudioSettingsTest, AudioSystemRowWhileAServerAnswersOrJackIsChosen) {
  // Before any query there are no facts, and the row stays hidden.
  EXPECT_FALSE(audio_system_row_shown(app()));  // nothing asked yet
  // Asking for the facts reads them once; with no JACK server the row still stays hidden.
  EXPECT_EQ(host_facts(app()).system_host_name, "PulseAudio");
  EXPECT_FALSE(audio_system_row_shown(app()));
  EXPECT_EQ(audio_system_label(app()), "PulseAudio");
  start_jack();
  EXPECT_FALSE(audio_system_row_shown(app()));  // the facts are not asked once a frame
  refresh_host_facts(app());
  // Once the reread facts show a server answering, the row appears.
  EXPECT_TRUE(audio_system_row_shown(app()));
}

TEST_F(AudioSettingsTest, ChoosingJackTakesTheServerForBothDirections) {
  start_jack();
  app().input_device = "Interface";
  // Switching to JACK replaces the input choice with the server's device and lists only the server
  // in both directions.
  choose_audio_system(app(), true);
  ASSERT_TRUE(is_asio_selected());
  EXPECT_EQ(app().input_device, "default");
  EXPECT_EQ(app().output_device_names, (std::vector<std::string>{"default"}));
  EXPECT_EQ(app().input_device_names, (std::vector<std::string>{"default"}));
  EXPECT_EQ(audio_system_label(app()), "JACK");
  // Under JACK the server fixes the buffer, so the size cannot be chosen.
  EXPECT_FALSE(buffer_adjustable(app().engine));
  EXPECT_EQ(buffer_row_text(app().engine), "Managed by your audio interface");

  // Refresh under JACK lists the servers again and reopens both streams.
  ASSERT_FALSE(open_input_stream(app().engine, std::string("default"), false).has_value());
  pro->clear_builds();
  refresh_audio_devices(app());
  const auto b = pro->builds();
  // Both the input and the output stream are built again on the JACK host.
  ASSERT_EQ(b.size(), 2u);
  EXPECT_NE(pro->stream(StreamDirection::Input), nullptr);
  EXPECT_NE(pro->stream(StreamDirection::Output), nullptr);

  // Back on system audio the input returns to the system default and the system devices are listed
  // again.
  choose_audio_system(app(), false);
  EXPECT_FALSE(is_asio_selected());
  EXPECT_EQ(app().input_device, std::nullopt);
  EXPECT_EQ(app().output_device_names, (std::vector<std::string>{"Speakers", "Interface"}));
}

TEST_F(AudioSettingsTest, InputDeviceUnderSystemAudioWaitsForTheNextOpening) {
  sys->clear_builds();
  // Under system audio choosing an input only records the name; no stream is opened here.
  choose_input_device(app(), std::string("Interface"));
  EXPECT_EQ(app().input_device, "Interface");
  choose_input_device(app(), std::nullopt);
  EXPECT_EQ(app().input_device, std::nullopt);
  EXPECT_TRUE(sys->builds().empty());
}

}  // namespace
}  // namespace korvane
