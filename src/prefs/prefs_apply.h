#pragma once
// Bringing a window and its engine into line with a read preferences record
// (once, at window creation), and saving the window's preferences text when
// it changes (once a frame). The templates take the window's state; they
// read and write its fields by their names, so this layer needs no window
// code.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "prefs/prefs_file.h"

namespace korvane {

// The routes the audio settings offer for a device of n channels: the stereo
// pairs from channel 0, then every channel alone.
std::vector<ChannelRoute> channel_route_choices(uint64_t n);

// A roll length brought into 0 ... the unit's largest value; 1.0 when it is
// not finite.
double clamp_roll_length(double value, RollUnit unit);

// Finite entries clamped into -200 ... 200 ms; the others left out.
std::map<std::string, float> clamp_latency_map(const std::map<std::string, float>& read);

// Applies the keys that are present, correcting what they hold: roll lengths
// and latencies clamped, device names taken only when such a device exists
// now. May switch the audio system and reopen streams through the engine.
// The device name lists are refreshed when the audio system changes.
void apply_prefs(const Prefs& prefs, WindowPrefs& window, AudioEngine& engine,
                 std::vector<std::string>& input_device_names, std::vector<std::string>& output_device_names);

// The record of the file at `path`; none when it is missing, unreadable or
// damaged. A damaged file (not UTF-8, or not a preferences record) is moved
// aside to "<path>.bak" so that the window's next save does not destroy what
// the user may want back.
std::optional<Prefs> read_prefs_file(const std::filesystem::path& path);

// Writes the text to `path` (its folder created first) through a temporary
// file and a rename. None when the text is on disk, or when there is no path
// and so nothing to write; else why the write failed (a FIFO or a folder at
// the path is refused, never opened).
std::optional<std::string> store_prefs_text(const std::string& text, const std::optional<std::filesystem::path>& path);

// The window's preference fields as one value, and back.
template <class App>
WindowPrefs window_prefs(const App& app) {
  return {app.tape_effect,    app.check_updates, app.last_update_check, app.input_device,
          app.preroll_value,  app.preroll_unit,  app.postroll_same,     app.postroll_value,
          app.postroll_unit,  app.record_mono,   app.latency_by_device, app.snap};
}

template <class App>
void set_window_prefs(App& app, WindowPrefs w) {
  app.tape_effect = w.tape_effect;
  app.check_updates = w.check_updates;
  app.last_update_check = w.last_update_check;
  app.input_device = std::move(w.input_device);
  app.preroll_value = w.preroll_value;
  app.preroll_unit = w.preroll_unit;
  app.postroll_same = w.postroll_same;
  app.postroll_value = w.postroll_value;
  app.postroll_unit = w.postroll_unit;
  app.record_mono = w.record_mono;
  app.latency_by_device = std::move(w.latency_by_device);
  app.snap = w.snap;
}

template <class App>
std::string prefs_to_json(const App& app) {
  return prefs_to_json(window_prefs(app), app.engine);
}

// What the window's preferences text was last made from.
struct PrefsInputs {
  WindowPrefs window;
  EnginePrefs engine;
};

template <class App>
PrefsInputs prefs_inputs(const App& app) {
  return {window_prefs(app), engine_prefs(app.engine)};
}

// True when the text would come out as it was made from `kept`; compares
// field by field and allocates nothing.
template <class App>
bool prefs_inputs_unchanged(const App& app, const PrefsInputs& kept) {
  const WindowPrefs& w = kept.window;
  return app.tape_effect == w.tape_effect && app.check_updates == w.check_updates &&
         app.last_update_check == w.last_update_check && app.input_device == w.input_device &&
         app.preroll_value == w.preroll_value && app.preroll_unit == w.preroll_unit &&
         app.postroll_same == w.postroll_same && app.postroll_value == w.postroll_value &&
         app.postroll_unit == w.postroll_unit && app.record_mono == w.record_mono &&
         app.latency_by_device == w.latency_by_device && app.snap == w.snap &&
         engine_prefs_unchanged(kept.engine, app.engine);
}

// Reads the file once at window creation and applies it; a file that cannot
// be read or parsed applies nothing. Afterwards the window's resulting text
// counts as saved, so the file is rewritten only when a preference changes.
template <class App>
void load_prefs(App& app, const std::optional<std::filesystem::path>& path) {
  if (path) {
    if (std::optional<Prefs> prefs = read_prefs_file(*path)) {
      WindowPrefs w = window_prefs(app);
      apply_prefs(*prefs, w, app.engine, app.input_device_names, app.output_device_names);
      set_window_prefs(app, std::move(w));
    }
  }
  app.last_prefs_text = prefs_to_json(app);
}

template <class App>
void load_prefs(App& app) {
  load_prefs(app, prefs_path());
}

// The frame's saving step: once a preference changed, the text is made, and
// written when it differs from the text last saved. Only a successful write
// makes it the saved text, so a failed write (its reason) is tried again later.
// The text is made only after a change: making it every frame would cost
// allocations each frame, and the text's builder cannot fail gracefully.
template <class App>
std::optional<std::string> save_prefs_if_changed(App& app, const std::optional<std::filesystem::path>& path) {
  const bool saved = !app.last_prefs_text.empty() && app.last_prefs_inputs;
  if (saved && prefs_inputs_unchanged(app, *app.last_prefs_inputs)) return std::nullopt;
  PrefsInputs inputs = prefs_inputs(app);
  std::string text = prefs_to_json(inputs.window, app.engine);
  if (text != app.last_prefs_text) {
    if (std::optional<std::string> failed = store_prefs_text(text, path)) return failed;
    app.last_prefs_text = std::move(text);
  }
  app.last_prefs_inputs = std::move(inputs);
  return std::nullopt;
}

template <class App>
std::optional<std::string> save_prefs_if_changed(App& app) {
  return save_prefs_if_changed(app, prefs_path());
}

}  // namespace korvane
