/*
 * Turns each message-box dialog into a MessageBoxSpec and carries out the button the user picked.
 * message_box_of picks the builder by the dialog's kind. answer_message_box gets the chosen index,
 * or none while the box is up, and returns true to keep it shown. Answers that save, export or
 * open compare work_serial with the serial stored when the question was asked. Those that save or
 * open also deal with a running capture, since keys keep acting while the box is shown.
 */
#include "app/dialogs/message_box_texts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "app/commands/capture_rule.h"
#include "app/commands/folder_wait.h"
#include "app/commands/left_out_side_files.h"
#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "app/dialogs/save_dialogs.h"
#include "app/dialogs/save_fallback.h"
#include "io/safe_file_name.h"
#include "project/utf8_text.h"

namespace korvane {

namespace {

std::string lower_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // Searching resumes past the inserted text, so a replacement that contains the search string is
  // not replaced again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The message under a question's headline: its own words, else the note.
std::string question_message(const std::string& detail, std::string fallback) {
  if (detail.empty()) return fallback;
  std::string message = detail;
  // Only the question's own words get the typographic apostrophe; the fallback note is used as
  // written.
  replace_all(message, "cannot", "can\u2019t");
  return message;
}

MessageBoxSpec question_box(const std::string& question, const std::string& confirm_label, std::string fallback) {
  SplitQuestion q = split_question(question);
  MessageBoxSpec box;
  box.icon = MessageIcon::Warning;
  box.title = std::move(q.title);
  box.message = question_message(q.detail, std::move(fallback));
  // Cancel is index 0 and the confirming button index 1, which is also the default;
  // answer_message_box acts on index 1.
  box.buttons = {{"Cancel", ButtonStyle::Secondary}, {confirm_label, ButtonStyle::Danger}};
  box.default_index = 1;
  box.cancel_index = 0;
  return box;
}

}  // namespace

SplitQuestion split_question(const std::string& question) {
  bool quoted = false;
  for (size_t i = 0; i < question.size(); ++i) {
    // A '?' inside double quotes, such as in a quoted file name, does not end the headline.
    if (question[i] == '"') quoted = !quoted;
    if (question[i] != '?' || quoted) continue;
    // Example: `Replace "a?.wav"? It exists.` gives the title `Replace "a?.wav"?` and the detail
    // `It exists.`.
    return {question.substr(0, i) + "?", std::string(trim_unicode_white_space(std::string_view(question).substr(i + 1)))};
  }
  // With no unquoted '?' the whole text is the title and the detail is empty, so question_box uses
  // its note.
  return {question, {}};
}

MessageBoxSpec confirm_box(const Dialog::Confirm& d) {
  switch (d.command.kind) {
    case CommandKind::SaveProjectTo:
      return question_box(d.question, "Replace", "The project that is already there will be replaced.");
    // The empty note leaves this question with no message when it carries no detail.
    case CommandKind::DeleteTake: return question_box(d.question, "Delete take", "");
    default: return question_box(d.question, "Discard", "This can\u2019t be undone.");
  }
}

MessageBoxSpec replace_export_box(const Dialog::ReplaceExport& d) {
  return question_box(d.question, "Replace", "The file that is already there will be replaced.");
}

MessageBoxSpec replace_side_file_box(const Dialog::ReplaceSideFile& d) {
  return question_box(d.question, "Replace", "The file that is already there will be replaced.");
}

std::string unsaved_work_name(const AppState& app) {
  if (app.project_path) {
    const std::filesystem::path stem = app.project_path->filename().stem();
    // A path with no file-name part falls through to the document's title.
    if (!app.project_path->filename().empty()) {
      const std::string text = utf8_lossy(stem.string());
      return text.empty() ? "this project" : "\"" + text + "\"";
    }
  }
  return app.doc->title.empty() ? "this project" : "\"" + app.doc->title + "\"";
}

MessageBoxSpec save_before_quit_box(const AppState& app) {
  // Takes count as a project even without a project path, so their work is packaged rather than
  // saved as one sample.
  const bool project = app.project_path.has_value() || !app.takes.empty();
  MessageBoxSpec box;
  box.icon = MessageIcon::Warning;
  box.title = "Save before quitting?";
  box.message = unsaved_work_name(app) +
                " has changes that have not been saved. They will be lost if you don\u2019t save them.";
  // The button order fixes the indices answer_message_box reads: 0 is Don't Save, 1 is Cancel and
  // 2 is save.
  box.buttons = {{"Don\u2019t Save", ButtonStyle::Ghost},
                 {"Cancel", ButtonStyle::Secondary},
                 {project ? "Package project\u2026" : "Save sample\u2026", ButtonStyle::Primary}};
  box.default_index = 2;
  box.cancel_index = 1;
  return box;
}

MessageBoxSpec save_before_open_box(const AppState& app) {
  // It has the same buttons and indices as the quit box, so answer_save_before_open reads them the
  // same way.
  MessageBoxSpec box = save_before_quit_box(app);
  box.title = "Save before opening?";
  return box;
}

namespace {

// Save first, as the question's answer asks: the work goes where it belongs.
void save_unsaved_work(AppState& app, bool close_after) {
  if (app.project_path || !app.takes.empty())
    package_project(app, *app.file_dialogs, close_after);
  else
    save_sample_as(app, *app.file_dialogs, false, close_after);
}

// Keys act while a question is shown: one that put other work in the
// window (an Undo of an open, New) leaves the answer about the work asked
// for undone, rather than saving or letting go of what the question never
// named.
bool refuse_answer_for_other_work(AppState& app, uint64_t asked) {
  if (app.work_serial == asked) return false;
  set_status(app, "The window holds other work since the question was asked: that answer was not carried out");
  return true;
}

void answer_save_before_open(AppState& app, const Dialog::SaveBeforeOpen& d, size_t index) {
  // Cancel (1) does nothing and needs no check.
  if (index == 1 || refuse_answer_for_other_work(app, d.work)) return;
  // Keys act while the question is shown: a recording started meanwhile
  // is neither saved half made nor replaced.
  if (refuse_edit_while_capturing(app)) return;
  if (index == 0) {
    // Don't Save opens the chosen path and then each further one directly.
    open_file(app, d.path);
    for (const std::string& more : d.then) open_file(app, more);
    return;
  }
  // Save queues every path in open_after_save and saves without closing.
  app.open_after_save = {d.path};
  app.open_after_save.insert(app.open_after_save.end(), d.then.begin(), d.then.end());
  save_unsaved_work(app, false);
}

}  // namespace

MessageBoxSpec error_box(const std::string& message) {
  std::string title, detail;
  // A ": " splits the text into title and detail. A long text without one goes under the app's
  // name, and a short one becomes the title alone. Example: a 36-byte text with no colon is the
  // title, while a 37-byte one is the message.
  if (message.find(": ") != std::string::npos) {
    std::tie(title, detail) = split_error_message(message);
  } else if (message.size() >= 37) {
    title = "Korvane";
    detail = message;
  } else {
    title = message;
  }
  MessageBoxSpec box;
  const std::string lower = lower_ascii(title);
  // An error is checked first on the lower-cased title. A title with "but could not" that those
  // tests miss is a warning, and anything else is info.
  if (lower.starts_with("could not") || lower.starts_with("cannot") || contains(lower, "failed"))
    box.icon = MessageIcon::Error;
  else if (contains(lower, "but could not"))
    box.icon = MessageIcon::Warning;
  else
    box.icon = MessageIcon::Info;
  box.title = std::move(title);
  // Text that looks like a path or an OS error goes to detail instead of message.
  if (contains(detail, "/") || contains(detail, "\\") || contains(detail, "os error"))
    box.detail = std::move(detail);
  else
    box.message = std::move(detail);
  box.buttons = {{"OK", ButtonStyle::Primary}};
  return box;
}

MessageBoxSpec waiting_for_folder_box(const AppState& app, const Dialog::WaitingForFolder& d) {
  // duration_cast truncates, so 2.9 s shows as 2 s.
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(app.clock->now() - app.folder_wait_since);
  MessageBoxSpec box;
  box.icon = MessageIcon::Info;
  box.title = "Waiting for another Korvane window";
  box.message = "It is opening or saving this project. " +
                std::string(d.doing == "saving" ? "The project is saved" : "The project opens") +
                " as soon as it has finished (waiting " + std::to_string(waited.count()) + " s).";
  box.buttons = {{"Cancel", ButtonStyle::Secondary}};
  return box;
}

std::optional<MessageBoxSpec> message_box_of(const AppState& app, const Dialog& d) {
  if (const auto* w = std::get_if<Dialog::WaitingForFolder>(&d.kind)) return waiting_for_folder_box(app, *w);
  if (const auto* c = std::get_if<Dialog::Confirm>(&d.kind)) return confirm_box(*c);
  if (const auto* r = std::get_if<Dialog::ReplaceExport>(&d.kind)) return replace_export_box(*r);
  if (const auto* r = std::get_if<Dialog::ReplaceSideFile>(&d.kind)) return replace_side_file_box(*r);
  if (std::holds_alternative<Dialog::SaveBeforeQuit>(d.kind)) return save_before_quit_box(app);
  if (std::holds_alternative<Dialog::SaveBeforeOpen>(d.kind)) return save_before_open_box(app);
  if (const auto* s = std::get_if<Dialog::SaveWithoutChooser>(&d.kind)) return save_without_chooser_box(*s);
  if (const auto* e = std::get_if<Dialog::Error>(&d.kind)) return error_box(e->message);
  // Every other kind gets nullopt.
  return std::nullopt;
}

bool answer_message_box(AppState& app, Shell& shell, const Dialog& d, std::optional<size_t> index) {
  if (!index) return true;
  if (const auto* c = std::get_if<Dialog::Confirm>(&d.kind)) {
    // Confirming New queues DiscardAndNew in its place; any other confirmed command is queued
    // unchanged.
    if (*index == 1) app.commands.push_back(c->command.kind == CommandKind::New ? Command(CommandKind::DiscardAndNew)
                                                                                : c->command);
  } else if (const auto* r = std::get_if<Dialog::ReplaceExport>(&d.kind)) {
    if (*index == 1 && !refuse_answer_for_other_work(app, r->work)) write_region_wav(app, r->path, r->start, r->end);
  } else if (const auto* r = std::get_if<Dialog::ReplaceSideFile>(&d.kind)) {
    if (*index == 1) save_sample_replacing_side_file(app, *r);
  } else if (std::holds_alternative<Dialog::WaitingForFolder>(d.kind)) {
    // Any answer cancels the wait, since Cancel is its only button.
    cancel_folder_wait(app);
  } else if (const auto* q = std::get_if<Dialog::SaveBeforeQuit>(&d.kind)) {
    // Cancel skips the work check. A Save or Don't Save while other work is in the window returns
    // false without acting.
    if (*index != 1 && refuse_answer_for_other_work(app, q->work)) return false;
    // Keys act while the question is shown: a recording started meanwhile
    // ends, kept, before anything is saved or the window goes. Without the
    // memory to end it, Save keeps the question up (the capture ends as soon
    // as it can) and Don't Save closes all the same.
    if (*index != 1 && !end_capture_or_stop_later(app) && *index == 2) return true;
    if (*index == 2) {
      save_unsaved_work(app, true);
    } else if (*index == 0) {
      app.close_allowed = true;
      shell.close();
    }
  } else if (const auto* o = std::get_if<Dialog::SaveBeforeOpen>(&d.kind)) {
    answer_save_before_open(app, *o, *index);
  } else if (const auto* s = std::get_if<Dialog::SaveWithoutChooser>(&d.kind)) {
    // Index 0 skips the work check; the other answers need the window's work unchanged.
    if (*index == 0 || !refuse_answer_for_other_work(app, s->work)) answer_save_without_chooser(app, *s, *index);
  }
  // Every handled answer closes the box, whatever it did.
  return false;
}

}  // namespace korvane
