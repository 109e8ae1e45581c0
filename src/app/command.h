#pragma once
// Every action a user asks of a window is one Command, pushed onto the
// frame's queue and carried out at the end of the frame. Menus, shortcut
// tables and the confirmation dialog refer to commands by these numbers, so
// the order of the list below is fixed.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// X(name, number). The numbers are spelled out so that a reordering shows.
#define KORVANE_COMMANDS(X)                                                                                   \
  /* File, project, take and export. */                                                                      \
  X(New, 0) X(DiscardAndNew, 1) X(LoadSample, 2) X(OpenFile, 3) X(SaveSampleAs, 4) X(SaveSampleAs24Bit, 5)   \
  X(PackageProject, 6) X(PackageProjectAs, 7) X(NewTake, 8) X(SaveProjectTo, 9) X(LoadTake, 10)              \
  X(AskDeleteTake, 11) X(DeleteTake, 12) X(ExportRegions, 13) X(ExportDisplay, 14) X(ExportTakes, 15)        \
  X(EditProperties, 16)                                                                                      \
  /* Audio edits and the clipboard. */                                                                       \
  X(SetPrecision, 17) X(ConvertToMono, 18) X(ConvertToStereo, 19) X(Undo, 20) X(Redo, 21) X(UndoTo, 22)      \
  X(ToggleUndoLarge, 23) X(Cut, 24) X(Copy, 25) X(PasteInsert, 26) X(PasteReplace, 27) X(PasteMix, 28)       \
  X(Clear, 29) X(Delete, 30) X(Trim, 31) X(DeleteAfterLoop, 32) X(InsertSilence, 33)                         \
  X(OpenInsertSilence, 34) X(ToggleSmoothEditing, 35) X(OpenAmp, 36) X(ReversePolarity, 37)                  \
  X(Normalize, 38) X(LossyNormalize, 39) X(FadeIn, 40) X(FadeOut, 41) X(DeclickIn, 42) X(DeclickOut, 43)     \
  X(Center, 44) X(Reverse, 45) X(SwapChannels, 46) X(LeftToMono, 47) X(RightToMono, 48) X(MonoFormat, 49)    \
  X(NormalizeAllRegions, 50) X(DeclickInAllRegions, 51) X(DeclickOutAllRegions, 52)                          \
  X(PerfectAllRegions, 53)                                                                                   \
  /* Markers, regions, slicing and detection. */                                                             \
  X(AddRegion, 54) X(SplitRegion, 55) X(SnapRegionsToGrid, 56) X(AddMarker, 57)                              \
  X(ConvertMarkersToRegions, 58) X(AddLoop, 59) X(SetFirstDownbeat, 60) X(DeleteAtCursor, 61)                \
  X(EditMarker, 62) X(QuickRename, 63) X(EditMarkerInfo, 64) X(SetPurpose, 65) X(CloneAsRegion, 66)          \
  X(TurnIntoMarker, 67) X(DeleteMarker, 68) X(RenameAll, 69) X(QuickRenameAll, 70) X(AutoRenameAll, 71)      \
  X(OpenTriggerNotes, 72) X(AssignTriggerNotes, 73) X(AutoSlice, 74) X(GridSlice, 75) X(DetectBeats, 76)     \
  X(DetectBpm, 77) X(BakeInVarispeed, 78) X(DetectPitchRegions, 79) X(ZeroCrossCheck, 80)                    \
  X(ToggleFreeze, 81)                                                                                        \
  /* Selection, zoom, transport, recording and loops. */                                                     \
  X(Deselect, 82) X(SelectBefore, 83) X(SelectAfter, 84) X(SelectZoomed, 85) X(SelectPreviousRegion, 86)     \
  X(SelectNextRegion, 87) X(GoToPreviousRegion, 88) X(GoToNextRegion, 89) X(ZoomIn, 90) X(ZoomOut, 91)       \
  X(ZoomFull, 92) X(ZoomToSelection, 93) X(ZoomOnSelectionLeft, 94) X(ZoomOnSelectionRight, 95) X(Play, 96)  \
  X(PunchIn, 97) X(PlayLooped, 98) X(PlayHalfSpeed, 99) X(ToStart, 100) X(Stop, 101) X(Record, 102)          \
  X(CancelRecording, 103) X(RecordAppend, 104) X(ExportRegionWav, 105) X(ToggleLoop, 106) X(NextLoop, 107)   \
  X(PreviousLoop, 108) X(SelectLoop, 109) X(ToggleAutoScroll, 110) X(ToggleSnap, 111) X(SnapOff, 112)        \
  /* View, settings and the window. */                                                                       \
  X(SetDisplay, 113) X(SetWaveLayout, 114) X(SetSpectrumBands, 115) X(ToggleSpectrumOption, 116)             \
  X(SetGradient, 117) X(ToggleRegions, 118) X(ToggleLoopDisplay, 119) X(SetTimeFormat, 120)                  \
  X(ToggleScrollerAbove, 121) X(ToggleBackgroundGradient, 122) X(ToggleInvertGrid, 123) X(ToggleTheme, 124)  \
  X(ToggleAlwaysOnTop, 125) X(ToggleCompactView, 126) X(About, 127) X(CheckForUpdates, 128)                  \
  X(CloseWindow, 129) X(Preferences, 130)

#define KORVANE_COMMAND_ENUM(name, number) name = number,
enum class CommandKind : uint8_t { KORVANE_COMMANDS(KORVANE_COMMAND_ENUM) };
#undef KORVANE_COMMAND_ENUM

inline constexpr size_t kCommandCount = 131;

// The variant's name as written in the list ("PasteInsert"); empty for a
// number outside it.
std::string_view command_name(CommandKind kind);

// A plain value: the variant and its payload. Only the fields a variant
// names carry meaning; the others stay at their defaults.
struct Command {
  CommandKind kind = CommandKind::New;
  std::filesystem::path path;  // OpenFile, SaveProjectTo
  uint64_t index = 0;          // take, marker or loop index; DeleteTake's take number; UndoTo's count;
                               // SetSpectrumBands' bands; SaveProjectTo's work (AppState::work_serial)
  uint8_t option = 0;          // byte payloads: depth, kind, purpose, mode, size, target, display...;
                               // SaveProjectTo's kSave... flags
  bool flag = false;           // SaveProjectTo's close_after
  std::string name;            // QuickRename's preset name

  Command() = default;
  Command(CommandKind k) : kind(k) {}  // NOLINT: a bare variant reads naturally where it is pushed

  static Command open_file(std::filesystem::path p);
  // A save a question asked about: it is made only while the window holds
  // the work it was asked for (`work`, AppState::work_serial then);
  // `agreed` holds the kSave... flags of what the user agreed to.
  static Command save_project_to(std::filesystem::path p, bool close_after, uint64_t work, uint8_t agreed = 0);
  static Command with_index(CommandKind k, uint64_t i);
  static Command with_option(CommandKind k, uint8_t o);
  static Command quick_rename(std::string preset, uint64_t marker);
  static Command set_purpose(uint64_t marker, uint8_t purpose);

  bool operator==(const Command&) const = default;
};

// What the user agreed to before a project save (SaveProjectTo's option):
// to replace the project another window or program saved since this
// window read or wrote it, and to write over files that other projects in
// its folder name as their takes' audio.
inline constexpr uint8_t kSaveReplacesChanged = 1;
inline constexpr uint8_t kSaveWritesOverTakes = 2;

// The commands pushed during one frame, carried out in push order.
using CommandQueue = std::vector<Command>;

}  // namespace korvane
