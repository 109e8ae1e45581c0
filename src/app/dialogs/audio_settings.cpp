/*
 * Turns the engine's and the host's state into the texts the audio settings show, and carries the
 * user's choices out on the engine. Host facts are kept on the window: asked on first use, and
 * asked again after a change of audio system or a Refresh. Every choice except the output route
 * first checks streams_locked. The buffer size and the JACK refresh open the output again, then
 * rebuild the input only if it was open before, so a closed input stays closed.
 */
#include "app/dialogs/audio_settings.h"

#include <fmt/format.h>

#include "engine/audio_devices.h"

namespace korvane {

namespace {

// A zero rate counts as 1, so the millisecond texts never divide by zero; 128 frames at rate 0
// would read 128000.0 ms.
double rate_or_one(uint32_t rate) { return rate == 0 ? 1.0 : static_cast<double>(rate); }

// Builds the input again as it was (device and capture flag) when it was
// open; a failure leaves it closed, as at any other reopening.
void reopen_input_if(AudioEngine& engine, bool was_open) {
  if (!was_open) return;
  // The capture flag is read before the close, so the rebuilt input gets the flag it had.
  const bool capture = engine.capture;
  close_input_stream(engine);
  open_input_stream(engine, engine.input_device, capture);
}

}  // namespace

// A punch-in counts as soon as one is set, not only while it records.
bool streams_locked(const AppState& app) { return app.recording || app.punch_in.has_value(); }

const AudioHostFacts& host_facts(AppState& app) {
  // Asked only while nothing is held yet; later calls return the kept facts until
  // refresh_host_facts replaces them.
  if (!app.host_facts) app.host_facts = query_audio_host_facts();
  return *app.host_facts;
}

void refresh_host_facts(AppState& app) { app.host_facts = query_audio_host_facts(); }

bool audio_system_row_shown(const AppState& app) {
  return is_asio_selected() || (app.host_facts && app.host_facts->pro_host_answers);
}

std::string system_audio_label(const AppState& app) {
  if (app.host_facts && !app.host_facts->system_host_name.empty()) return app.host_facts->system_host_name;
  return "System audio";
}

std::string audio_system_label(const AppState& app) { return is_asio_selected() ? "JACK" : system_audio_label(app); }

std::string buffer_size_label(uint32_t frames, uint32_t rate) {
  // 128 frames at 48000 Hz: 128 / 48000 * 1000 = 2.67, shown as "2.7 ms".
  return fmt::format("{} samples ({:.1f} ms)", frames, frames / rate_or_one(rate) * 1000.0);
}

bool buffer_adjustable(const AudioEngine& engine) {
  // A closed input does not block the choice; an open one must also have been opened at the
  // requested size.
  return engine.output_buffer_fixed && (!engine.input_stream || engine.input_buffer_fixed);
}

std::string buffer_row_text(const AudioEngine& engine) {
  if (!buffer_adjustable(engine)) return "Managed by your audio interface";
  return buffer_size_label(engine.requested_buffer, engine.output_rate);
}

std::string route_label(const char* noun, ChannelRoute route) {
  // `first` counts from 0: a stereo route at 2 reads "Inputs 3 & 4", a single one at 4 reads
  // "Input 5".
  if (route.width == 2) return fmt::format("{}s {} & {}", noun, route.first + 1, route.first + 2);
  return fmt::format("{} {}", noun, route.first + 1);
}

ChannelRoute shown_route(ChannelRoute route, uint64_t channels) {
  // First 3, width 2 on a 4-channel device ends at 5, past 4, so it shows as {0, 2}; any width
  // other than 1 or 2 falls back the same way.
  const bool fits = (route.width == 1 || route.width == 2) && route.first + route.width <= channels;
  return fits ? route : ChannelRoute{0, 2};
}

ChannelRoute input_route(const AudioEngine& engine) {
  return shown_route({engine.input_first_channel, engine.input_channel_count}, engine.input_device_channels);
}

ChannelRoute output_route(const AudioEngine& engine) {
  return shown_route(route_from_code(engine.output_route->load()), engine.output_channels);
}

bool input_route_row_shown(const AudioEngine& engine) {
  return engine.input_stream && engine.input_device_channels > 1;
}

bool output_route_row_shown(const AudioEngine& engine) { return !engine.output_off && engine.output_channels > 1; }

double monitoring_delay_ms(const AudioEngine& engine) {
  // 128 input frames plus 64 prefill at 48000 Hz give 4.0 ms, and 128 output frames at 48000 Hz
  // add 2.67 ms: about 6.7 ms.
  const double prefill = engine.shared->monitor_prefill.load();
  return (engine.input_buffer + prefill) / rate_or_one(engine.input_rate) * 1000.0 +
         engine.output_buffer / rate_or_one(engine.output_rate) * 1000.0;
}

std::string monitoring_label(bool keep_monitoring, double delay_ms) {
  return fmt::format("{} \u00b7 about {:.1f} ms delay",
                     keep_monitoring ? "Monitoring, also during playback" : "Monitoring", delay_ms);
}

std::string output_shown_name(const AudioEngine& engine, float width,
                              const std::optional<std::string>& default_output_name) {
  // Below 240 points the shorter texts are used, and the default device's name is left out.
  const bool narrow = width < 240.0f;
  if (engine.output_off) return narrow ? "None (no output)" : "None (not connected to an output)";
  if (!engine.output_device) {
    if (narrow || !default_output_name) return "System default";
    return fmt::format("System default ({})", *default_output_name);
  }
  return *engine.output_device;
}

void choose_audio_system(AppState& app, bool jack) {
  if (streams_locked(app)) return;
  AudioEngine& engine = app.engine;
  set_audio_system(engine, jack);
  // One JACK server serves both directions.
  if (is_asio_selected() && !engine.output_off && engine.output_device) app.input_device = engine.output_device;
  else app.input_device.reset();
  // Both device lists and the host facts are asked again, because they belong to the chosen
  // system.
  app.input_device_names = list_input_device_names();
  app.output_device_names = list_output_device_names();
  refresh_host_facts(app);
}

void choose_input_device(AppState& app, const std::optional<std::string>& name) {
  if (is_asio_selected()) {
    // Under JACK the input's server is the output's: choosing it reopens.
    if (streams_locked(app)) return;
    // Only a named input selects the JACK device; choosing none leaves the output as it is but
    // still clears the stored input.
    if (name) select_asio_output_device(app.engine, *name);
  }
  app.input_device = name;
}

void choose_input_route(AppState& app, ChannelRoute route) {
  if (streams_locked(app)) return;
  set_input_channels(app.engine, route.first, route.width);
}

void choose_buffer_size(AppState& app, uint32_t frames) {
  AudioEngine& engine = app.engine;
  // A size equal to the requested one returns early, so no stream is reopened for nothing.
  if (streams_locked(app) || frames == engine.requested_buffer) return;
  engine.requested_buffer = frames;
  const bool input_open = engine.input_stream != nullptr;
  drop_output_stream(engine);
  open_output_stream(engine);
  reopen_input_if(engine, input_open);
}

void choose_output(AppState& app, const OutputDeviceChoice& choice) {
  if (streams_locked(app)) return;
  set_output_device_choice(app.engine, choice);
}

void choose_output_route(AppState& app, ChannelRoute route) { app.engine.output_route->store(route_code(route)); }

void refresh_audio_devices(AppState& app) {
  AudioEngine& engine = app.engine;
  // Listing asks the server with a client of its own (JACK's probe): none
  // is opened while the input is captured, so that the take loses no cycle
  // to it. The lists stay as they were.
  if (streams_locked(app)) return;
  // Under JACK the drivers are scanned again, the input rebuilt if it was open, then the output
  // opened; under the system host only the output names and host facts are asked again.
  if (is_asio_selected()) {
    const bool input_open = engine.input_stream != nullptr;
    rescan_asio_drivers(engine);
    reopen_input_if(engine, input_open);
    open_output_stream(engine);
  }
  app.output_device_names = list_output_device_names();
  refresh_host_facts(app);
}

}  // namespace korvane
