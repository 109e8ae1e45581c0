// The Tools, Regions, View and Snap menus.
#include <string>

#include "menu/menu_builders.h"
#include "menu/menu_conditions.h"
#include "menu/menu_list.h"

namespace korvane {

namespace {

using K = CommandKind;
using E = MenuEntry;
// Marks drawn as check boxes; each one turns its own setting on or off.
constexpr CheckKind kCheckbox = CheckKind::Checkbox;
// Marks drawn as choices; within a group, the one matching the current state is checked.
constexpr CheckKind kChoice = CheckKind::Choice;

// One command kind covers several choices by carrying a small option byte; the handler tells the
// choices apart by that byte.
Command opt(K kind, uint8_t option) { return Command::with_option(kind, option); }

// Four headed groups of marks: 4 headings + 6 layouts + 9 band counts + 4 options + 8 gradients =
// 31 entries, the size reserved below.
MenuList display_settings(const AppState& app) {
  MenuList list;
  list.reserve(31);
  list.push_back(E::heading("Waveform channels"));
  // The option byte is the enum value itself, so reordering WaveLayout changes what each entry
  // sends. The label "Multichannel" maps to Superimposed.
  const std::pair<const char*, WaveLayout> layouts[] = {
      {"Stacked", WaveLayout::Stacked}, {"Mono", WaveLayout::Mono},  {"Multichannel", WaveLayout::Superimposed},
      {"Overlay", WaveLayout::Overlay}, {"Left", WaveLayout::Left}, {"Right", WaveLayout::Right}};
  for (const auto& [label, layout] : layouts)
    list.push_back(E::mark(kChoice, label, "", opt(K::SetWaveLayout, static_cast<uint8_t>(layout)), app.wf_mode == layout));
  list.push_back(E::heading("Spectrum precision"));
  // Doubling from 32 through 8192 gives nine entries (32, 64, …, 4096, 8192). The count travels as
  // an index rather than an option byte, because it does not fit in eight bits.
  for (uint64_t bands = 32; bands <= 8192; bands *= 2)
    list.push_back(E::mark(kChoice, std::to_string(bands) + " bands", "", Command::with_index(K::SetSpectrumBands, bands),
                           app.bands == bands));
  list.push_back(E::heading("Spectrum"));
  // An entry's position is its option byte: 0 natural scale, 1 natural weighting, 2 enhanced, 3
  // draft. Keep this order in step with the handler.
  const std::pair<const char*, bool> options[] = {{"Natural scale", app.natural_scale},
                                                  {"Natural weighting", app.natural_weight},
                                                  {"Enhanced frequency/time", app.enhanced},
                                                  {"Draft", app.draft}};
  // The bound 4 is the array's length.
  for (uint8_t i = 0; i < 4; ++i)
    list.push_back(E::mark(kCheckbox, options[i].first, "", opt(K::ToggleSpectrumOption, i), options[i].second));
  list.push_back(E::heading("Spectrum gradient"));
  // Index j is cast to SpecGradient both for the command and for the check, so these labels must
  // follow the enum's order.
  const char* gradients[] = {"Violet heat", "12 dB steps", "Charcoal", "Furnace",
                             "Deeper furnace", "Glacier", "Temperature", "The Matrix"};
  for (uint8_t j = 0; j < 8; ++j)
    list.push_back(
        E::mark(kChoice, gradients[j], "", opt(K::SetGradient, j), app.gradient == static_cast<SpecGradient>(j)));
  return list;
}

// Both families use options 0 to 2, running from dull or small to sharp or large.
MenuList auto_slice_menu() {
  MenuList list = menu_list(
      E::item("Dull auto-slicing", "", opt(K::AutoSlice, 0)),
      E::item("Medium auto-slicing", "Alt+S", opt(K::AutoSlice, 1)),
      E::item("Sharp auto-slicing", "", opt(K::AutoSlice, 2)),
      E::item("Small grid-slicing", "", opt(K::GridSlice, 0)),
      E::item("Medium grid-slicing", "", opt(K::GridSlice, 1)),
      E::item("Large grid-slicing", "", opt(K::GridSlice, 2)));
  // Index 1 is "Medium auto-slicing", the entry carrying Alt+S; moving entries means moving this
  // index.
  list[1].bold = true;  // the one the shortcut runs
  return list;
}

// Notes for the slices all at once in one of four ways, or one by one in
// the Trigger notes dialog.
MenuList trigger_notes_menu() {
  // Options 0 to 3 are the four all-at-once assignments, with option 3 clearing them; the last
  // item opens the dialog instead.
  return menu_list(E::item("Chromatic", "", opt(K::AssignTriggerNotes, 0)),
                   E::item("White keys only", "", opt(K::AssignTriggerNotes, 1)),
                   E::item("Black keys only", "", opt(K::AssignTriggerNotes, 2)),
                   E::item("Clear trigger notes", "", opt(K::AssignTriggerNotes, 3)), E::separator(),
                   E::item("One by one...", "", K::OpenTriggerNotes));
}

}  // namespace

// Derives the conditions from the document, then builds the same menu as the overload below.
MenuList build_tools_menu(const SampleDoc& doc, float varispeed, int flag) {
  return build_tools_menu(doc_conditions(doc), varispeed, flag);
}

// Six headed groups in two columns. `flag` only decides where Channels goes: with 0 it ends the
// first column, with any other value it starts the second. "Bake in varispeed" is enabled only
// when audio exists and the rate differs from exactly 1.0f.
MenuList build_tools_menu(const MenuConditions& c, float varispeed, int flag) {
  MenuList amp = menu_list(
      E::heading("Amp"),
      E::item("Amp...", "Alt+A", K::OpenAmp),
      E::item("Reverse polarity", "", K::ReversePolarity),
      E::item("Normalize", "Ctrl+N", K::Normalize),
      E::item("Lossy normalize", "", K::LossyNormalize),
      E::item("Fade in", "Ctrl+F", K::FadeIn),
      E::item("Fade out", "Alt+F", K::FadeOut),
      E::item("Declick in", "", K::DeclickIn),
      E::item("Declick out", "", K::DeclickOut));
  MenuList waveform = menu_list(E::heading("Waveform"), E::item("Center", "", K::Center));
  MenuList time = menu_list(
      E::heading("Time"),
      E::item("Reverse", "Alt+Left", K::Reverse),
      E::item("Insert silence...", "Alt+I", K::OpenInsertSilence),
      E::item("Detect BPM", "", K::DetectBpm, c.has_audio),
      E::item("Bake in varispeed", "", K::BakeInVarispeed, c.has_audio && varispeed != 1.0f));
  MenuList channels = menu_list(
      E::heading("Channels"),
      E::item("Swap channels", "", K::SwapChannels),
      E::item("Convert left channel to mono", "", K::LeftToMono),
      E::item("Convert right channel to mono", "", K::RightToMono),
      E::item("Convert mono signal to mono format", "", K::MonoFormat));
  MenuList takes = menu_list(E::heading("Takes"), E::item("New take", "Ctrl+T", K::NewTake, c.has_audio));
  MenuList regions = menu_list(
      E::heading("Regions"),
      E::item("Normalize all regions", "", K::NormalizeAllRegions, c.has_slices),
      E::item("Declick in all regions", "", K::DeclickInAllRegions, c.has_slices),
      E::item("Declick out all regions", "", K::DeclickOutAllRegions, c.has_slices),
      E::item("Perfect all regions", "", K::PerfectAllRegions, c.has_slices));
  MenuList first, second;
  if (flag == 0) {
    first = flatten_menu_groups(std::move(amp), std::move(waveform), std::move(time), std::move(channels));
    second = flatten_menu_groups(std::move(takes), std::move(regions));
  } else {
    first = flatten_menu_groups(std::move(amp), std::move(waveform), std::move(time));
    second = flatten_menu_groups(std::move(channels), std::move(takes), std::move(regions));
  }
  std::vector<MenuList> columns;
  columns.push_back(std::move(first));
  columns.push_back(std::move(second));
  // The whole menu is a single split entry that holds both columns.
  return menu_list(E::split(std::move(columns)));
}

// The number given to each lazy_submenu equals that entry's position in this list, counting the
// separator and the heading: Trigger notes is 16 and Auto slice is 18. Inserting or removing an
// entry above either one shifts it.
MenuList build_regions_menu(const AppState& app, OpenPath open) {
  const MenuConditions c = menu_conditions(app);
  return menu_list(
      E::item("Add region...", "Alt+M", K::AddRegion),
      E::item("Add marker...", "M", K::AddMarker),
      E::item("Convert markers to regions", "", K::ConvertMarkersToRegions, c.has_plain_marker),
      E::item("Split region", "Alt+Shift+M", K::SplitRegion, c.has_slices),
      E::item("Snap regions to grid", "", K::SnapRegionsToGrid, c.has_markers),
      E::item("Add loop", "Alt+L", K::AddLoop, c.has_selection),
      E::item("Loop on/off", "Ctrl+L", K::ToggleLoop),
      E::item("Next loop", "Shift+Right", K::NextLoop, c.has_loops),
      E::item("Previous loop", "Shift+Left", K::PreviousLoop, c.has_loops),
      E::item("Set first downbeat", "", K::SetFirstDownbeat),
      E::item("Export region as WAV...", "", K::ExportRegionWav, c.has_selection),
      E::separator(),
      E::item("Delete", "Shift+Ctrl+Del", K::DeleteAtCursor, c.has_slices),
      E::item("Rename all...", "Ctrl+F2", K::RenameAll, c.has_slices),
      E::item("Quick rename all...", "Alt+F2", K::QuickRenameAll, c.has_slices),
      E::item("Auto rename all", "", K::AutoRenameAll, c.has_slices),
      lazy_submenu("Trigger notes", open, 16, [](OpenPath) { return trigger_notes_menu(); }, c.has_slices),
      E::heading("Detection"),
      lazy_submenu("Auto slice", open, 18, [](OpenPath) { return auto_slice_menu(); }),
      E::item("Detect beats", "", K::DetectBeats),
      E::item("Detect pitch regions", "", K::DetectPitchRegions),
      E::item("Zero-cross check all regions", "", K::ZeroCrossCheck, c.has_slices),
      E::mark(kCheckbox, "Freeze all", "", K::ToggleFreeze, app.doc->frozen));
}

// Spectrum and Dual view send SetDisplay options 1 and 2. The time formats are listed as Bars,
// Seconds, Samples but send options 2, 0 and 1. Display settings is the entry at position 3, the
// number passed to its lazy_submenu.
MenuList build_view_menu(const AppState& app, OpenPath open) {
  return menu_list(
      E::heading("Audio"),
      E::mark(kCheckbox, "Spectrum", "S", opt(K::SetDisplay, 1), app.display == DisplayMode::Spectrum),
      E::mark(kCheckbox, "Dual view", "", opt(K::SetDisplay, 2), app.display == DisplayMode::Dual),
      lazy_submenu("Display settings", open, 3, [&](OpenPath) { return display_settings(app); }),
      E::heading("Regions"),
      E::mark(kCheckbox, "Markers and regions", "", K::ToggleRegions, app.show_regions),
      E::mark(kCheckbox, "Loop", "", K::ToggleLoopDisplay, app.show_loop),
      E::heading("Time"),
      E::mark(kChoice, "Beats and bars", "", opt(K::SetTimeFormat, 2), app.time_fmt == TimeFormat::Bars),
      E::mark(kChoice, "Seconds", "", opt(K::SetTimeFormat, 0), app.time_fmt == TimeFormat::Seconds),
      E::mark(kChoice, "Samples", "", opt(K::SetTimeFormat, 1), app.time_fmt == TimeFormat::Samples),
      E::heading("Misc"),
      E::mark(kCheckbox, "Scroller above", "", K::ToggleScrollerAbove, app.scroller_above),
      E::mark(kCheckbox, "Background gradient", "", K::ToggleBackgroundGradient, app.bg_gradient),
      E::mark(kCheckbox, "Invert grid", "", K::ToggleInvertGrid, app.invert_grid),
      E::heading("Window"),
      E::mark(kCheckbox, "Compact view", "Shift+Ctrl+M", K::ToggleCompactView, app.compact),
      E::mark(kCheckbox, "Always on top", "Shift+Ctrl+T", K::ToggleAlwaysOnTop, app.always_on_top),
      E::separator(),
      E::item(app.dark ? "Switch to light theme" : "Switch to dark theme", "", K::ToggleTheme));
}

// "Snap off" is checked only when every flag equals a default Snap. Each other entry checks its
// own flag, so several can show as checked at once. ToggleSnap options 0 to 4 follow the order
// grid, regions, samples, zero-crossing, pitch.
MenuList build_snap_menu(const AppState& app) {
  const Snap& s = app.snap;
  return menu_list(
      E::mark(kChoice, "Snap off", "0", K::SnapOff, s == Snap{}),
      E::mark(kChoice, "Snap to grid", "1", opt(K::ToggleSnap, 0), s.grid),
      E::mark(kChoice, "Snap to regions", "2", opt(K::ToggleSnap, 1), s.regions),
      E::mark(kChoice, "Snap to samples", "3", opt(K::ToggleSnap, 2), s.samples),
      E::mark(kChoice, "Snap to zero-crossing", "4", opt(K::ToggleSnap, 3), s.zero),
      E::mark(kChoice, "Snap to pitch period", "5", opt(K::ToggleSnap, 4), s.pitch));
}

}  // namespace korvane
