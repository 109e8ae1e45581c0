/*
 * Keeps the process-wide choice between the system host and the pro host, with each host made
 * lazily from a swappable factory under one mutex, and the pro host's driver names in a separate
 * locked list. Switching systems or drivers stops playback, lets both streams go, forgets the port
 * wiring and the output choice, and then opens the output again on the newly selected host. The
 * input is not reopened here. Host getters and the name list may be read from any thread; the
 * engine functions act on a window's AudioEngine.
 */
#include "engine/audio_system.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "engine/audio_devices.h"
#include "platform/jack_host.h"
#include "platform/rtaudio_host.h"

namespace korvane {

namespace {

// pro_made records that the pro factory was already called, even when it returned null, so it is
// not called again until install_audio_hosts resets it.
struct Hosts {
  std::mutex lock;
  std::function<AudioHostPtr()> make_system = make_system_audio_host;
  std::function<AudioHostPtr()> make_pro = make_jack_audio_host;
  AudioHostPtr system;
  AudioHostPtr pro;  // created on first use, kept for the life of the process
  bool pro_made = false;
};

Hosts& hosts() {
  static Hosts h;
  return h;
}

std::mutex g_system_lock;
AudioSystem g_system = AudioSystem::Wasapi;
std::mutex g_names_lock;
std::vector<std::string> g_driver_names;

AudioHostPtr system_host() {
  Hosts& h = hosts();
  std::lock_guard g(h.lock);
  // The system host has no such flag: a factory that returned null is asked again on every call.
  if (!h.system && h.make_system) h.system = h.make_system();
  return h.system;
}

AudioHostPtr pro_host() {
  Hosts& h = hosts();
  std::lock_guard g(h.lock);
  if (!h.pro_made && h.make_pro) {
    h.pro = h.make_pro();
    h.pro_made = true;
  }
  return h.pro;
}

void set_system(AudioSystem s) {
  std::lock_guard g(g_system_lock);
  g_system = s;
}

void set_driver_names(std::vector<std::string> names) {
  std::lock_guard g(g_names_lock);
  g_driver_names = std::move(names);
}

// The cast to unsigned char keeps std::tolower away from negative char values, which it does not
// accept.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The first driver that is not the generic wrapper, else the first.
std::optional<std::string> pick_driver() {
  std::lock_guard g(g_names_lock);
  for (const auto& n : g_driver_names)
    if (lower(n).find("asio4all") == std::string::npos) return n;
  if (!g_driver_names.empty()) return g_driver_names.front();
  return std::nullopt;
}

}  // namespace

std::string driver_failure_text(const std::string& host_name, const std::string& driver) {
  return fmt::format("The {} driver \"{}\" could not be opened", host_name, driver);
}

void install_audio_hosts(std::function<AudioHostPtr()> system_host, std::function<AudioHostPtr()> pro_host) {
  {
    Hosts& h = hosts();
    std::lock_guard g(h.lock);
    h.make_system = std::move(system_host);
    h.make_pro = std::move(pro_host);
    h.system.reset();
    h.pro.reset();
    h.pro_made = false;
  }
  // New factories start over on system audio with no driver names, so no name from the old hosts
  // survives.
  set_system(AudioSystem::Wasapi);
  set_driver_names({});
}

bool is_asio_selected() {
  std::lock_guard g(g_system_lock);
  return g_system == AudioSystem::Asio;
}

AudioHostPtr get_asio_host() { return is_asio_selected() ? pro_host() : nullptr; }

AudioHostPtr current_audio_host() { return is_asio_selected() ? pro_host() : system_host(); }

// Having no host counts as answering, so callers do not wait on a host that cannot exist.
bool audio_host_answering() {
  AudioHostPtr host = current_audio_host();
  return !host || host->answering();
}

std::vector<std::string> asio_driver_names() {
  std::lock_guard g(g_names_lock);
  return g_driver_names;
}

AudioHostFacts query_audio_host_facts() {
  AudioHostFacts facts;
  if (AudioHostPtr sys = system_host()) facts.system_host_name = sys->name();
  if (AudioHostPtr pro = pro_host()) {
    auto list = pro->devices();
    // A pro host that lists devices but finds none is reported as not answering.
    facts.pro_host_answers = list && !list.value().empty();
  }
  if (AudioHostPtr host = current_audio_host())
    if (AudioDevicePtr out = host->default_device(StreamDirection::Output)) facts.default_output_name = out->name();
  return facts;
}

void set_audio_system(AudioEngine& engine, bool asio) {
  // Asking for the pro system when there is no pro host changes nothing, and the streams stay
  // open.
  if (is_asio_selected() == asio) return;
  if (asio && !pro_host()) return;
  engine.shared->playing.store(false);
  close_input_stream(engine);
  drop_output_stream(engine);
  // Wiring and output device belong to the host being left, so they are cleared before the system
  // changes.
  engine.input_wiring.reset();
  engine.output_wiring.reset();
  engine.output_device.reset();
  engine.output_error.reset();
  if (asio) {
    set_system(AudioSystem::Asio);
    rescan_asio_drivers(engine);
    // With no drivers listed, asio_driver and output_device are both left empty, and the output
    // opens on the host's default device.
    const auto driver = pick_driver();
    engine.asio_driver = driver;
    engine.output_device = driver;
  } else {
    set_system(AudioSystem::Wasapi);
    engine.asio_devices.clear();
    engine.asio_driver.reset();
    set_driver_names({});
  }
  open_output_stream(engine);
}

void rescan_asio_drivers(AudioEngine& engine) {
  drop_output_stream(engine);
  close_input_stream(engine);
  list_asio_drivers(engine);
}

std::optional<AudioError> list_asio_drivers(AudioEngine& engine) {
  engine.asio_devices.clear();
  AudioHostPtr host = get_asio_host();
  // A missing host is treated as a listing failure: the names are emptied and a default AudioError
  // is returned.
  auto list = host ? host->devices() : AudioResult<std::vector<AudioDevicePtr>>(AudioError{});
  if (!list) {
    set_driver_names({});
    return list.error();
  }
  for (auto& dev : list.value()) {
    auto name = dev->name();
    if (!name) continue;
    // Devices without a name are skipped, and for duplicate names the first is kept: devices named
    // A, B, A give the entries A and B.
    const bool known = std::any_of(engine.asio_devices.begin(), engine.asio_devices.end(),
                                   [&](const auto& e) { return e.first == *name; });
    if (!known) engine.asio_devices.emplace_back(*name, dev);
  }
  std::vector<std::string> names;
  for (const auto& e : engine.asio_devices) names.push_back(e.first);
  set_driver_names(std::move(names));
  return std::nullopt;
}

void select_asio_output_device(AudioEngine& engine, const std::string& driver) {
  if (!is_asio_selected()) return;
  // Choosing the same driver rebuilds nothing only while its output is open; after a failure it
  // tries the driver again.
  if (engine.asio_driver == driver && engine.output_stream) return;
  engine.shared->playing.store(false);
  drop_output_stream(engine);
  close_input_stream(engine);
  engine.asio_driver = driver;
  engine.output_device = driver;
  engine.output_off = false;
  engine.output_error.reset();
  open_output_stream(engine);
  // When the open left neither a stream nor an error text, a generic failure text is set, naming
  // "JACK" if the pro host has gone.
  if (!engine.output_stream && !engine.output_error) {
    AudioHostPtr host = get_asio_host();
    engine.output_error = driver_failure_text(host ? host->name() : "JACK", driver);
  }
}

}  // namespace korvane
