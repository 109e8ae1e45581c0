/*
 * Checks that each CommandKind number maps to the name at the same place in a space-separated
 * list, and that Command values made by their named constructors copy every field and compare by
 * value.
 */
#include "app/command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace korvane {
namespace {

// The list as menus and shortcut tables number it.
constexpr const char* kListed =
    "New DiscardAndNew LoadSample OpenFile SaveSampleAs SaveSampleAs24Bit PackageProject PackageProjectAs "
    "NewTake SaveProjectTo LoadTake AskDeleteTake DeleteTake ExportRegions ExportDisplay ExportTakes "
    "EditProperties SetPrecision ConvertToMono ConvertToStereo Undo Redo UndoTo ToggleUndoLarge Cut Copy "
    "PasteInsert PasteReplace PasteMix Clear Delete Trim DeleteAfterLoop InsertSilence OpenInsertSilence "
    "ToggleSmoothEditing OpenAmp ReversePolarity Normalize LossyNormalize FadeIn FadeOut DeclickIn DeclickOut "
    "Center Reverse SwapChannels LeftToMono RightToMono MonoFormat NormalizeAllRegions DeclickInAllRegions "
    "DeclickOutAllRegions PerfectAllRegions AddRegion SplitRegion SnapRegionsToGrid AddMarker "
    "ConvertMarkersToRegions AddLoop SetFirstDownbeat DeleteAtCursor EditMarker QuickRename EditMarkerInfo "
    "SetPurpose CloneAsRegion TurnIntoMarker DeleteMarker RenameAll QuickRenameAll AutoRenameAll "
    "OpenTriggerNotes AssignTriggerNotes AutoSlice GridSlice DetectBeats DetectBpm BakeInVarispeed "
    "DetectPitchRegions ZeroCrossCheck ToggleFreeze Deselect SelectBefore SelectAfter SelectZoomed "
    "SelectPreviousRegion SelectNextRegion GoToPreviousRegion GoToNextRegion ZoomIn ZoomOut ZoomFull "
    "ZoomToSelection ZoomOnSelectionLeft ZoomOnSelectionRight Play PunchIn PlayLooped PlayHalfSpeed ToStart "
    "Stop Record CancelRecording RecordAppend ExportRegionWav ToggleLoop NextLoop PreviousLoop SelectLoop "
    "ToggleAutoScroll ToggleSnap SnapOff SetDisplay SetWaveLayout SetSpectrumBands ToggleSpectrumOption "
    "SetGradient ToggleRegions ToggleLoopDisplay SetTimeFormat ToggleScrollerAbove ToggleBackgroundGradient "
    "ToggleInvertGrid ToggleTheme ToggleAlwaysOnTop ToggleCompactView About CheckForUpdates CloseWindow "
    "Preferences";

// kListed is split on whitespace and must hold exactly kCommandCount words; word i is then
// compared with command_name of number i, so one inserted or removed word shifts every name after
// it.
TEST(CommandSet, EveryVariantHasItsListedNumber) {
  std::istringstream in(kListed);
  std::vector<std::string> listed;
  for (std::string w; in >> w;) listed.push_back(w);
  ASSERT_EQ(listed.size(), kCommandCount);
  for (size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(command_name(static_cast<CommandKind>(i)), listed[i]) << "number " << i;
  // 131 lies just past Preferences, which is 130, so command_name must give an empty name for a
  // number with no entry.
  EXPECT_EQ(command_name(static_cast<CommandKind>(131)), "");
  // Spot checks against the enumeration itself.
  EXPECT_EQ(static_cast<int>(CommandKind::OpenFile), 3);
  EXPECT_EQ(static_cast<int>(CommandKind::PasteInsert), 26);
  EXPECT_EQ(static_cast<int>(CommandKind::ToggleFreeze), 81);
  EXPECT_EQ(static_cast<int>(CommandKind::SnapOff), 112);
  EXPECT_EQ(static_cast<int>(CommandKind::Preferences), 130);
}

// The original is built on the heap in an inner scope and destroyed before any check, so the copy
// must hold its own path and fields rather than refer to the original's.
TEST(CommandSet, CopiesOwnTheirPathsAndNames) {
  Command copy;
  {
    // The checks below show the arguments of save_project_to landing in path, flag and index.
    auto original = std::make_unique<Command>(Command::save_project_to("/tmp/S/S.korvane", true, 7));
    copy = *original;
  }
  EXPECT_EQ(copy.kind, CommandKind::SaveProjectTo);
  EXPECT_EQ(copy.path, std::filesystem::path("/tmp/S/S.korvane"));
  EXPECT_TRUE(copy.flag);
  EXPECT_EQ(copy.index, 7u);

  // Overwriting the source's name after the copy must leave the copy's name and index as they
  // were.
  Command rename = Command::quick_rename("Kick", 4);
  Command again = rename;
  rename.name.assign(100, 'x');
  EXPECT_EQ(again.name, "Kick");
  EXPECT_EQ(again.index, 4u);
  // Two separately built open_file commands for the same path are equal, and two with_index
  // commands that differ only in index are not.
  EXPECT_EQ(Command::open_file("a.wav"), Command::open_file("a.wav"));
  EXPECT_NE(Command::with_index(CommandKind::LoadTake, 1), Command::with_index(CommandKind::LoadTake, 2));
}

}  // namespace
}  // namespace korvane
