#pragma once
// The dialog a window shows, at most one at a time. Variants join as the
// dialogs are built.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/command.h"

namespace korvane {

struct Dialog {
  // Shows the message split into a headline and details at the first ": ".
  struct Error {
    std::string message;
  };

  // A question holds the work it asks about: `work` in the questions
  // below is the window's AppState::work_serial when it was asked, and an
  // answer that saves or lets go of the work is carried out only while the
  // window holds that work.

  // "Save before quitting?" when the window closes with unsaved audio.
  struct SaveBeforeQuit {
    uint64_t work = 0;
  };
  // The same question before a file opens over unsaved audio.
  struct SaveBeforeOpen {
    std::string path;
    std::vector<std::string> then{};  // files dropped with it, opened after it in turn
    uint64_t work = 0;
  };

  // The file chooser could not be shown for a save: the work can still be
  // saved into the home folder under a name made for it, or (a sample
  // opened from a file) under its own name.
  struct SaveWithoutChooser {
    std::string reason;
    std::filesystem::path home_target;
    std::optional<std::filesystem::path> own_target;
    bool project = false;
    bool as_24_bit = false;
    bool close_after = false;
    uint64_t work = 0;
  };

  // A question before a command that discards or replaces something; the
  // command is pushed when the user confirms.
  struct Confirm {
    std::string question;
    Command command;
  };

  // Before a region export replaces a file the save dialog never named (its
  // extension was rewritten to ".wav").
  struct ReplaceExport {
    std::string question;
    std::filesystem::path path;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t work = 0;
  };

  // Before a sample save replaces a side file the window found but did not
  // apply; Replace saves `sample` as asked, if the window still holds the
  // work (`work`, AppState::work_serial) it asked about.
  struct ReplaceSideFile {
    std::string question;
    std::filesystem::path sample;
    bool as_24_bit = false;
    bool close_after = false;
    uint64_t work = 0;
  };

  // Working copies of the sample's properties.
  struct SampleProperties {
    std::string title;
    std::string comments;
    std::string filename;
    uint32_t rate = 44100;
    float beats = 0.0f;
    float bpm = 120.0f;
    bool resample = false;
    bool synced = false;
  };

  struct Amp {
    float left = 1.0f;
    float both = 1.0f;
    float right = 1.0f;
  };

  struct InsertSilence {
    double length = 4.0;
    uint8_t unit = 0;  // 0 bars, 1 beats, 2 seconds
  };

  struct EditMarker {
    uint64_t index = 0;
  };

  struct RenameAll {
    std::vector<uint64_t> indices;  // marker indices in slice order
    std::string find;
    std::string replacement;
    std::string added_text;
    uint64_t position = 0;
    bool quick = false;
    bool before_name = true;
    uint8_t mode = 0;  // 0 rename, 1 replace text, 2 add text
  };

  struct TriggerNotes {
    std::vector<uint64_t> indices;
    uint64_t position = 0;
  };

  // While another window holds the project's folder: what it is doing
  // ("saving", "opening"); Cancel gives the wait up.
  struct WaitingForFolder {
    std::string doing;
  };

  struct Preferences {};
  struct About {};
  struct SoftwareUpdate {};

  std::variant<Error, SaveBeforeQuit, SaveBeforeOpen, SaveWithoutChooser, Confirm, ReplaceExport, SampleProperties,
               Amp, InsertSilence, EditMarker, RenameAll, TriggerNotes, Preferences, About, SoftwareUpdate,
               WaitingForFolder, ReplaceSideFile>
      kind;
};

// The headline and the details of an error message (details may be empty).
inline std::pair<std::string, std::string> split_error_message(const std::string& message) {
  auto at = message.find(": ");
  if (at == std::string::npos) return {message, {}};
  return {message.substr(0, at), message.substr(at + 2)};
}

}  // namespace korvane
