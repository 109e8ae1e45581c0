#pragma once
// The questions and reports the window answers with one click: what the
// message box shows for a confirmation, the question before closing with
// unsaved audio and an error, and what each answer does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"

namespace korvane {

enum class MessageIcon : uint8_t { Warning = 0, Error = 1, Info = 2 };
enum class ButtonStyle : uint8_t { Primary = 0, Danger = 1, Secondary = 2, Ghost = 3 };

struct DialogButton {
  std::string label;
  ButtonStyle style = ButtonStyle::Primary;
  bool operator==(const DialogButton&) const = default;
};

// Everything one message box shows, and which buttons Enter and Escape pick.
struct MessageBoxSpec {
  MessageIcon icon = MessageIcon::Info;
  std::string title;
  std::string message;               // empty: no message line
  std::optional<std::string> detail;  // none: no detail box
  std::vector<DialogButton> buttons;
  size_t default_index = 0;
  size_t cancel_index = 0;
};

// A question split at its first "?" outside double quotes (a quoted name may
// hold one): the headline up to and with the "?", and the rest without white
// space at its ends. Without one the whole question is the headline.
struct SplitQuestion {
  std::string title;
  std::string detail;
};
SplitQuestion split_question(const std::string& question);

MessageBoxSpec confirm_box(const Dialog::Confirm& d);
MessageBoxSpec replace_export_box(const Dialog::ReplaceExport& d);
MessageBoxSpec replace_side_file_box(const Dialog::ReplaceSideFile& d);
// The name of the work: the project's stem, or the sample's title, quoted.
std::string unsaved_work_name(const AppState& app);
MessageBoxSpec save_before_quit_box(const AppState& app);
// "Save before opening?": the same words and answers as before quitting.
MessageBoxSpec save_before_open_box(const AppState& app);
MessageBoxSpec error_box(const std::string& message);
// "Waiting for another Korvane window", with the seconds waited and Cancel.
MessageBoxSpec waiting_for_folder_box(const AppState& app, const Dialog::WaitingForFolder& d);

// The box of a message dialog; none for the dialogs drawn as windows.
std::optional<MessageBoxSpec> message_box_of(const AppState& app, const Dialog& d);

// Carries out the answer `index` (none: no answer this frame) of a message
// dialog; false when the dialog closes.
bool answer_message_box(AppState& app, Shell& shell, const Dialog& d, std::optional<size_t> index);

}  // namespace korvane
