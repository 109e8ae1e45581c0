#pragma once
// The per-user preferences file, settings.json in Korvane's config folder:
// the record as read (every field optional), its text as written from the
// window's values, and where it lives. The file has no format name and no
// version; unknown keys are skipped so that older and newer files still read.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio_engine.h"
#include "io/result.h"
#include "project/settings_types.h"

namespace korvane {

// A run of device channels: `first` and, for a stereo pair, the next one.
struct ChannelRoute {
  uint64_t first = 0;
  uint64_t width = 1;  // 1 or 2
  bool operator==(const ChannelRoute&) const = default;
};

// Route code: first x 2 + (width - 1). Stored and used by the engine; never
// a position in a list of offered routes.
constexpr uint64_t route_code(ChannelRoute r) { return r.first * 2 + (r.width - 1); }
constexpr ChannelRoute route_from_code(uint64_t code) { return {code / 2, code % 2 ? 2u : 1u}; }

// The record as read: a field is none when its key is absent or null.
struct Prefs {
  std::optional<bool> tape_effect;
  std::optional<bool> check_updates;
  std::optional<uint64_t> last_update_check;
  std::optional<std::string> input_device;
  std::optional<std::string> output_device;
  std::optional<bool> output_none;
  std::optional<uint64_t> output_route;
  std::optional<uint64_t> input_route;
  std::optional<uint32_t> preroll_bars;  // older form of the pre-roll; read, never written
  std::optional<double> preroll_value;
  std::optional<RollUnit> preroll_unit;
  std::optional<bool> postroll_same;
  std::optional<double> postroll_value;
  std::optional<RollUnit> postroll_unit;
  std::optional<bool> record_mono;
  std::optional<std::map<std::string, float>> latency_ms;
  std::optional<std::string> audio_system;
  std::optional<Snap> snap;
};

// The window's own preference values, with their values at creation.
struct WindowPrefs {
  bool tape_effect = true;
  bool check_updates = true;
  uint64_t last_update_check = 0;           // Unix seconds
  std::optional<std::string> input_device;  // none: the system default
  double preroll_value = 1.0;
  RollUnit preroll_unit = RollUnit::Bars;
  bool postroll_same = true;
  double postroll_value = 1.0;
  RollUnit postroll_unit = RollUnit::Bars;
  bool record_mono = false;
  std::map<std::string, float> latency_by_device;  // latency key -> ms
  Snap snap;
};

// The file in the config folder; none when no config folder is known.
// Nothing on disk is created or looked at.
std::optional<std::filesystem::path> prefs_path();

// The text of the window's preferences: every key, one a line, in a fixed
// order, latency keys sorted, no final line break. The same preferences
// always give the same text.
std::string prefs_to_json(const WindowPrefs& window, const AudioEngine& engine);

// What the text takes from the engine, kept to see a change without making
// the text again.
struct EnginePrefs {
  bool output_off = false;
  std::optional<std::string> output_device;
  uint64_t output_route = 0, input_route = 0;
  bool asio = false;
  bool operator==(const EnginePrefs&) const = default;
};
EnginePrefs engine_prefs(const AudioEngine& engine);
// True when the engine's part of the text would come out as `kept`; allocates
// nothing.
bool engine_prefs_unchanged(const EnginePrefs& kept, const AudioEngine& engine);

// Reads the record in its object or array form; any broken rule refuses the
// whole record with the reader's text. No value is range-checked here.
Result<Prefs> parse_prefs(std::string_view text);

// The text under which a latency compensation is remembered: the audio
// host's name as the screen shows it ("PulseAudio", "ALSA", "JACK"), the
// chosen input ("default"), the output ("none", "default" or its name) and
// the requested buffer size, joined by "|".
std::string latency_key(const std::optional<std::string>& input_device, const AudioEngine& engine);

}  // namespace korvane
