#pragma once
// The records of the project file and their JSON forms: markers, sample
// metadata, the window settings, takes and shared markers. The side file, the
// older project header and the preferences reuse them. Writers put keys in
// the order of each record's fields below; readers accept the object form in
// any key order or the array form in field order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/sample_doc.h"
#include "project/json_fields.h"
#include "project/json_writer.h"
#include "project/settings_types.h"

namespace korvane {

// Stored names of the enumerations, in the order of their values.
inline constexpr std::array<std::string_view, 2> kSampleDepthNames = {"Int16", "Float32"};
inline constexpr std::array<std::string_view, 6> kMarkerPurposeNames = {"Basic",   "Beat",    "Downbeat",
                                                                        "CdTrack", "CdIndex", "SingleCycle"};
inline constexpr std::array<std::string_view, 3> kTimeFormatNames = {"Seconds", "Samples", "Bars"};
inline constexpr std::array<std::string_view, 3> kDisplayModeNames = {"Waveform", "Spectrum", "Dual"};
inline constexpr std::array<std::string_view, 6> kWaveLayoutNames = {"Stacked", "Mono",  "Superimposed",
                                                                     "Left",    "Right", "Overlay"};
inline constexpr std::array<std::string_view, 3> kRecStartModeNames = {"Now", "OnInput", "Input"};
inline constexpr std::array<std::string_view, 3> kRecDurationNames = {"Indefinite", "Minutes", "Megabytes"};
inline constexpr std::array<std::string_view, 8> kSpecGradientNames = {
    "VioletHeat", "Steps12dB", "Charcoal", "Furnace", "DeeperFurnace", "Glacier", "Temperature", "Matrix"};
inline constexpr std::array<std::string_view, 4> kRollUnitNames = {"Bars", "Beats", "Seconds", "Samples"};

// The stored name of an enumeration value.
template <class E, size_t N>
OrderedJson json_enum(E value, const std::array<std::string_view, N>& names) {
  size_t i = static_cast<size_t>(value);
  return std::string(names[i < N ? i : 0]);
}

// A pair of sample positions as stored: [start, end].
struct PositionPair {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const PositionPair&) const = default;
};

struct SpecSettings {
  uint64_t bands = 1024;
  bool natural_scale = false;
  bool natural_weight = false;
  bool enhanced = false;
  bool draft = false;
  SpecGradient gradient = SpecGradient::VioletHeat;
  bool operator==(const SpecSettings&) const = default;
};

// The view and recording settings of a window, as a project keeps them.
// Defaults are a fresh window's; a stored null float reads as its default.
struct Settings {
  float bpm = 120.0f;
  uint32_t beats_per_bar = 4;
  bool metronome = false;
  TimeFormat time_fmt = TimeFormat::Bars;
  DisplayMode display = DisplayMode::Waveform;
  WaveLayout wf_mode = WaveLayout::Stacked;
  SpecSettings spec;
  Snap snap;
  bool show_regions = false;
  bool show_loop = true;
  bool smooth = true;
  bool auto_scroll = true;
  bool scroller_above = false;
  bool bg_gradient = false;
  bool invert_grid = false;
  bool undo_large = true;
  bool loop_on = false;
  bool rec_append = false;
  RecStartMode rec_mode = RecStartMode::Now;
  RecDurationLimit rec_duration;
  float rec_threshold = 0.05f;
  double view_start = 0.0;
  double view_len = 220'500.0;
  std::optional<PositionPair> selection;
  double playhead = 0.0;
  bool operator==(const Settings&) const = default;
};

struct TakeEntry {
  uint32_t no = 0;
  std::optional<std::string> file;  // relative to the project folder, "/" separated
  DocMeta meta;
};

// The plain markers shared by all takes, with the rate their positions use.
struct SharedMarkers {
  uint32_t rate = 44100;
  std::vector<Marker> markers;
};

struct ProjectV2 {
  std::string format;
  uint32_t version = 0;
  uint32_t current = 0;
  uint32_t take_count = 0;
  std::vector<TakeEntry> takes;
  std::optional<SharedMarkers> shared_markers;
  Settings settings;
};

// Writers. Each builds the JSON value of its record; the write_*_json forms
// set the member under its fixed key of the object being written.
OrderedJson marker_json(const Marker& m);
void write_markers_json(OrderedJson& object, const std::vector<Marker>& markers);
OrderedJson doc_meta_json(const DocMeta& meta);
void write_doc_meta_json(OrderedJson& object, const DocMeta& meta);
OrderedJson snap_json(const Snap& snap);
OrderedJson spec_settings_json(const SpecSettings& spec);
OrderedJson rec_duration_json(const RecDurationLimit& limit);
OrderedJson settings_json(const Settings& settings);
OrderedJson take_entry_json(const TakeEntry& take);
OrderedJson shared_markers_json(const SharedMarkers& shared);
OrderedJson project_json(const ProjectV2& project);

// Readers: each reads one JSON value at the reader's place and throws
// JsonError on a refusal.
Marker read_marker_record(JsonReader& r);
std::vector<Marker> read_marker_json(JsonReader& r);  // the array of markers
std::vector<LoopSpan> read_loops_json(JsonReader& r);
DocMeta read_doc_meta_json(JsonReader& r);
Snap read_snap_json(JsonReader& r);
SpecSettings read_spec_settings_json(JsonReader& r);
RecDurationLimit read_rec_duration_json(JsonReader& r);
Settings read_settings_json(JsonReader& r);
std::vector<TakeEntry> read_take_entry_json(JsonReader& r);  // the "takes" array
std::optional<SharedMarkers> read_shared_markers_json(JsonReader& r);
ProjectV2 read_project_v2_json(JsonReader& r);

}  // namespace korvane
