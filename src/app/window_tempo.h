#pragma once
// The window's own tempo and metre, the tempo map built from them and the
// document's tempo markers, the tempo at the play position and where a
// pre-roll before a position starts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "link/link_registry.h"
#include "tempo/tempo_map.h"

namespace korvane {

// A tempo stored into the window from outside: 20 to 999.999 BPM in steps of
// 1/1000, halves rounded away from zero; a NaN becomes the default 120.
float tempo_rule(float bpm);

TempoMap current_tempo_map(const AppState& app);
// The tempo the map gives at a position, along a ramp where one runs.
float tempo_at(const TempoMap& map, double pos);
// The tempo at the engine's play position times the varispeed.
float tempo_at_play_position(AppState& app);
// The engine's varispeed: 1 while recording or punching in (takes, click
// and count-in run at normal speed then), else the window's, within 0.5 .. 2.
float engine_varispeed(const AppState& app);
// A tempo typed or dragged in the toolbar: written into the governing tempo
// marker (undoable as "Edit tempo"), else into the window's tempo. Nothing
// inside a ramp.
void set_tempo_at_play_position(AppState& app, float value);
// The tempo marker that governs `pos` for its tempo or its metre: the
// latest marker (not a region) at or before it carrying that value, the
// later in the list on equal positions.
enum class GoverningField : uint8_t { Bpm, BeatsPerBar };
std::optional<size_t> governing_marker(const SampleDoc& doc, double pos, GoverningField field);
// Marker `index` ready to be changed behind the undo guard under `label`:
// the document copied when shared, a new revision, the window modified.
Marker& edit_marker_undoably(AppState& app, size_t index, std::string label);
// Where playback starts for the pre-roll before sample a.
uint64_t preroll_start_position(const AppState& app, uint64_t a);
// Takes over the tempo the linked window reports, when linked playback is on
// and it differs by more than 5e-4 BPM.
void adopt_linked_window_tempo(AppState& app);
// The same from a list of the other windows already in hand.
void adopt_linked_tempo(AppState& app, const std::vector<LinkPeer>& peers);


}  // namespace korvane
