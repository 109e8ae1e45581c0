#pragma once
// The state of one editor window. Only the window's thread touches it; the
// audio threads see only the EngineShared block inside `engine`.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/buffer_pool.h"
#include "app/clock.h"
#include "app/dialog.h"
#include "app/punch_in.h"
#include "app/selection.h"
#include "app/settings_types.h"
#include "app/take.h"
#include "app/undo.h"
#include "doc/sample_doc.h"
#include "engine/audio_engine.h"

namespace korvane {

struct AppState {
  // A window with a fresh document ("Recording 01") that the engine already
  // holds, and the creation values of every field below.
  explicit AppState(std::shared_ptr<const MonotonicClock> clock = steady_clock_source());
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  std::shared_ptr<const MonotonicClock> clock;

  // Document and edit history.
  DocPtr doc;
  AudioEngine engine;
  std::vector<UndoEntry> undo_stack;  // newest last
  std::vector<UndoEntry> redo_stack;  // newest last
  bool undo_large = true;             // "Enable undo for large samples"
  std::optional<ChannelBuffers> clipboard;
  bool modified = false;
  std::optional<std::filesystem::path> project_path;
  std::optional<std::filesystem::path> sample_path;
  std::vector<std::string> recent_files;  // most recent first, at most 10
  BufferPool spare_buffers;               // audio memory for the next copy on write

  // Recorder and punch-in.
  bool triggered = false;  // the recorder is capturing; edits are refused
  bool recording = false;  // an input stream is open for a recording
  std::optional<PunchInSession> punch_in;
  RecStartMode rec_mode = RecStartMode::Now;
  float rec_threshold = 0.05f;
  RecDurationLimit rec_duration;
  bool rec_append = false;
  double preroll_value = 1.0;
  double postroll_value = 1.0;
  RollUnit preroll_unit = RollUnit::Bars;
  RollUnit postroll_unit = RollUnit::Bars;
  bool postroll_same = true;
  bool record_mono = false;

  // Selection and view.
  Selection selection;
  std::optional<uint64_t> selected_item;
  uint64_t current_loop = 0;
  double view_start = 0.0;
  double view_len = 220'500.0;  // 5 s at 44,100 Hz
  float canvas_width = 0.0f;

  // Status line and dialog.
  std::string status_text;
  Moment status_time;
  std::optional<Dialog> dialog;
  bool close_after_save = false;

  // Takes.
  std::vector<Take> takes;  // sorted by number; not the take on the timeline
  uint32_t current_take = 1;
  uint32_t take_counter = 1;
  std::vector<Marker> shared_markers;
  uint32_t shared_markers_rate = 44'100;
  std::vector<Marker> synced_markers;

  // Engine-facing settings.
  float bpm = 120.0f;
  uint32_t beats_per_bar = 4;
  float varispeed = 1.0f;
  bool metronome = false;
  bool tape_effect = true;
  bool monitoring = false;
  float input_gain_db = 0.0f;
  bool loop_on = false;

  // Audio devices and latency.
  std::optional<std::string> input_device;  // none: the system default
  std::vector<std::string> input_device_names;
  std::vector<std::string> output_device_names;
  std::map<std::string, float> latency_by_device;
  float latency_ms = 0.0f;
  std::string latency_key;

  // Settings of the sample and the view.
  bool smooth = true;  // "Click-free (smooth) editing"
  bool dark = false;
  TimeFormat time_fmt = TimeFormat::Bars;
  DisplayMode display = DisplayMode::Waveform;
  WaveLayout wf_mode = WaveLayout::Stacked;
  uint64_t bands = 1024;
  SpecGradient gradient = SpecGradient::VioletHeat;
  bool natural_scale = false;
  bool natural_weight = false;
  bool enhanced = false;
  bool draft = false;
  Snap snap;
  bool show_regions = false;
  bool show_loop = true;
  bool auto_scroll = true;
  bool scroller_above = false;
  bool bg_gradient = false;
  bool invert_grid = false;

  // Preferences.
  bool check_updates = true;
  uint64_t last_update_check = 0;  // Unix seconds
  std::string last_prefs_text;

  EngineShared& shared() { return *engine.shared; }
};

// Replaces the status line and stamps it with the current moment.
void set_status(AppState& app, const std::string& text);
void set_status_owned(AppState& app, std::string text);

// Opens the error dialog with `message`, replacing any open dialog.
void show_error(AppState& app, std::string message);

}  // namespace korvane
