/*
 * Turns a read preferences record into window and engine state and moves the text to and from
 * disk. apply_prefs copies each present field into a WindowPrefs; it clamps lengths and latencies
 * and keeps device names only when the current lists contain them. read_prefs_file parses the file
 * and sets a damaged one aside, and store_prefs_text writes the saved text.
 */
#include "prefs/prefs_apply.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "io/atomic_file.h"
#include "io/path_names.h"
#include "project/project_file.h"

namespace korvane {

// For n=3 the result is {0,2}, then {0,1}, {1,1}, {2,1}; an odd last channel gets no pair, and the
// reserve counts n/2 pairs plus n singles.
std::vector<ChannelRoute> channel_route_choices(uint64_t n) {
  std::vector<ChannelRoute> out;
  out.reserve(n / 2 + n);
  for (uint64_t k = 0; k < n / 2; ++k) out.push_back({2 * k, 2});
  for (uint64_t i = 0; i < n; ++i) out.push_back({i, 1});
  return out;
}

double clamp_roll_length(double value, RollUnit unit) {
  // The limit is picked by the unit's position; a unit value past the table uses the first entry.
  static constexpr double kLargest[] = {16.0, 64.0, 60.0, 10'000'000.0};
  if (!std::isfinite(value)) return 1.0;
  const auto u = static_cast<size_t>(unit);
  return std::clamp(value, 0.0, kLargest[u < 4 ? u : 0]);
}

std::map<std::string, float> clamp_latency_map(const std::map<std::string, float>& read) {
  std::map<std::string, float> out;
  for (const auto& [key, ms] : read)
    if (std::isfinite(ms)) out.emplace(key, std::clamp(ms, -200.0f, 200.0f));
  return out;
}

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A roll length is taken only when both its value and its unit are present.
void apply_roll(const std::optional<double>& value, const std::optional<RollUnit>& unit, double& into_value,
                RollUnit& into_unit) {
  if (!value || !unit) return;
  into_unit = *unit;
  into_value = clamp_roll_length(*value, *unit);
}

}  // namespace

void apply_prefs(const Prefs& p, WindowPrefs& w, AudioEngine& engine, std::vector<std::string>& input_device_names,
                 std::vector<std::string>& output_device_names) {
  if (p.tape_effect) w.tape_effect = *p.tape_effect;
  if (p.check_updates) w.check_updates = *p.check_updates;
  if (p.last_update_check) w.last_update_check = *p.last_update_check;
  // The older preroll_bars is capped at 8 bars; it is applied first, so a present preroll_value
  // and preroll_unit override it.
  if (p.preroll_bars) {
    w.preroll_value = static_cast<double>(std::min<uint32_t>(*p.preroll_bars, 8));
    w.preroll_unit = RollUnit::Bars;
  }
  apply_roll(p.preroll_value, p.preroll_unit, w.preroll_value, w.preroll_unit);
  if (p.postroll_same) w.postroll_same = *p.postroll_same;
  apply_roll(p.postroll_value, p.postroll_unit, w.postroll_value, w.postroll_unit);
  if (p.record_mono) w.record_mono = *p.record_mono;
  if (p.latency_ms) w.latency_by_device = clamp_latency_map(*p.latency_ms);
  if (p.snap) w.snap = *p.snap;
  // The switch comes before the device checks below, so those checks use the refreshed name lists.
  if (p.audio_system == "asio") {
    set_audio_system(engine, true);
    // Input and output then use the same driver.
    w.input_device = engine.output_off ? std::nullopt : engine.output_device;
    input_device_names = list_input_device_names();
    output_device_names = list_output_device_names();
  }
  if (p.input_device && contains(input_device_names, *p.input_device)) w.input_device = *p.input_device;
  // The route code is stored as read; it is brought back onto the device only when the text is
  // saved.
  if (p.output_route) engine.output_route->store(*p.output_route);
  if (p.input_route) {
    ChannelRoute r = route_from_code(*p.input_route);
    set_input_channels(engine, r.first, r.width);
  }
  // output_none set to true wins over any output_device; false or absent falls through to the name
  // check.
  if (p.output_none == true) {
    set_output_device_choice(engine, OutputDeviceChoice::no_output());
  } else if (p.output_device && contains(list_output_device_names(), *p.output_device)) {
    set_output_device_choice(engine, OutputDeviceChoice::device(*p.output_device));
  }
}

std::optional<Prefs> read_prefs_file(const std::filesystem::path& path) {
  Result<std::vector<uint8_t>> bytes = read_file_bytes(path.string());
  // A missing or unreadable file stays where it is; only a file that reads but fails to parse is
  // renamed.
  if (!bytes.ok()) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (is_valid_utf8(text)) {
    Result<Prefs> prefs = parse_prefs(text);
    if (prefs.ok()) return std::move(prefs.value());
  }
  std::error_code ec;
  std::filesystem::rename(path, std::filesystem::path(path) += ".bak", ec);  // best effort
  return std::nullopt;
}

std::optional<std::string> store_prefs_text(const std::string& text,
                                            const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  std::error_code ec;
  // A failed folder creation is ignored here because the write then fails and reports why.
  std::filesystem::create_directories(path->parent_path(), ec);  // a failure shows in the write
  return write_file_atomically(path->string(), text);
}

}  // namespace korvane
