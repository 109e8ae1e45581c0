#pragma once
// The process-wide audio system: "system audio" (PulseAudio or ALSA; stored
// as Wasapi) or the pro host (JACK; stored as Asio), whose devices are its
// drivers, one per JACK server. Window thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio_engine.h"

namespace korvane {

enum class AudioSystem : uint8_t { Wasapi, Asio };

// Which hosts the process uses; a factory may return null (no such host).
// Defaults: the RtAudio system host and the JACK host. Resets the choice to
// system audio and empties the driver list.
void install_audio_hosts(std::function<AudioHostPtr()> system_host, std::function<AudioHostPtr()> pro_host);

bool is_asio_selected();
// The pro host while it is the audio system, else null.
AudioHostPtr get_asio_host();
// The host in use: the pro host under Asio, else the system host.
AudioHostPtr current_audio_host();
std::vector<std::string> asio_driver_names();

// "The JACK driver "{}" could not be opened": the pro host's name in the
// place of the driver kind.
std::string driver_failure_text(const std::string& host_name, const std::string& driver);

// What the audio settings show of the hosts. Asking lists devices, so the
// settings ask when they open and on Refresh, never once a frame.
struct AudioHostFacts {
  std::string system_host_name;  // "PulseAudio" or "ALSA"; empty without a system host
  bool pro_host_answers = false;  // a JACK server runs
  std::optional<std::string> default_output_name;  // of the host in use
};
AudioHostFacts query_audio_host_facts();

void set_audio_system(AudioEngine& engine, bool asio);
void rescan_asio_drivers(AudioEngine& engine);
// The device cache and driver names listed again, the streams left as they
// are; the host's error when it could not list them.
std::optional<AudioError> list_asio_drivers(AudioEngine& engine);
// The host in use answers (a JACK server that stopped does not).
bool audio_host_answering();
void select_asio_output_device(AudioEngine& engine, const std::string& driver);

}  // namespace korvane
