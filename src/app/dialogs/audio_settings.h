#pragma once
// The audio settings of the Preferences window and the Record options panel
// without the toolkit: the texts they show and what their choices do to the
// window and its engine. Every choice that reopens a stream refuses while a
// recording or a punch-in runs, because reopening the input would drain the
// blocks the recorder has not taken yet.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "prefs/prefs_file.h"

namespace korvane {

// The buffer sizes offered, in frames.
inline constexpr uint32_t kBufferSizeChoices[] = {32, 64, 128, 256, 512};

// A recording or a punch-in runs: the controls that reopen a stream are off.
bool streams_locked(const AppState& app);

// The host facts the settings show, asked on first use.
const AudioHostFacts& host_facts(AppState& app);
// Asks the hosts again (opening a settings window, Refresh).
void refresh_host_facts(AppState& app);

// "Audio system" offers both hosts while a JACK server answers or JACK is
// chosen.
bool audio_system_row_shown(const AppState& app);
// The system host's name on screen ("PulseAudio", "ALSA"), or "System audio"
// when it gave none.
std::string system_audio_label(const AppState& app);
// The current system's label: "JACK" or the system host's.
std::string audio_system_label(const AppState& app);

// "128 samples (2.7 ms)": frames and their length at `rate` (1 when 0).
std::string buffer_size_label(uint32_t frames, uint32_t rate);
// The buffer size can be chosen: the output, and the input when open, were
// opened at the requested size.
bool buffer_adjustable(const AudioEngine& engine);
// What the Buffer drop-down shows.
std::string buffer_row_text(const AudioEngine& engine);

// "Inputs 3 & 4", "Input 5"; `noun` is "Input" or "Output".
std::string route_label(const char* noun, ChannelRoute route);
// The route shown for a device of `channels`: channels 1 and 2 when the
// route does not fit it.
ChannelRoute shown_route(ChannelRoute route, uint64_t channels);
ChannelRoute input_route(const AudioEngine& engine);
ChannelRoute output_route(const AudioEngine& engine);
// The input channel choice shows while an input is open on a device of more
// than one channel; the output route while the output is on and has more.
bool input_route_row_shown(const AudioEngine& engine);
bool output_route_row_shown(const AudioEngine& engine);

// Milliseconds from the input to the output while monitoring.
double monitoring_delay_ms(const AudioEngine& engine);
// "Monitoring · about 14.0 ms delay" (", also during playback" when kept).
std::string monitoring_label(bool keep_monitoring, double delay_ms);

// The output's shown name in a drop-down `width` points wide.
std::string output_shown_name(const AudioEngine& engine, float width,
                              const std::optional<std::string>& default_output_name);

// The choices. Each does nothing while streams_locked, except the output
// route, which only tells the running output where to send.
void choose_audio_system(AppState& app, bool jack);
void choose_input_device(AppState& app, const std::optional<std::string>& name);
void choose_input_route(AppState& app, ChannelRoute route);
void choose_buffer_size(AppState& app, uint32_t frames);
void choose_output(AppState& app, const OutputDeviceChoice& choice);
void choose_output_route(AppState& app, ChannelRoute route);
// Refresh: under JACK with no recording, the drivers are listed again and
// both streams reopened; the output names and the host facts always.
void refresh_audio_devices(AppState& app);

}  // namespace korvane
