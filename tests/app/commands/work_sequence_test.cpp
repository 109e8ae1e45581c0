// Random sequences of what a user does with a project of two takes, a plain
// WAV and a second window that holds the project's folder at random
// moments, and a third window on the same project: opens, drops, edits,
// recordings, take switches, new and deleted takes, Undo, Redo, saves to the
// same and another place, into a folder holding another project's takes,
// Save sample as to names in and around the project folders, questions
// answered each way, opens and drops while a question is up, waits given up,
// closing. After every step every file on disk is unchanged, or was written
// by a save of the work the window showed when the user asked for it to the
// place asked, and every project on disk reads back, take by take and
// sample by sample on every channel, as the work last saved to it; the
// window's project is the one its work belongs to. A failing sequence
// prints its seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include "app/commands/dropped_files.h"
#include "app/commands/folder_wait.h"
#include "app/commands/open_file.h"
#include "app/dialogs/message_box_texts.h"
#include "app/record/recorder.h"
#include "command_fixture.h"
#include "engine/audio_system.h"
#include "io/atomic_file.h"
#include "platform/fake_shell.h"
#include "platform/test_audio_host.h"
#include "project/project_file.h"
#include "project/project_saves.h"
#include "project/side_file.h"

namespace korvane {

// Each take as the window holds it or a project stores it: every sample of
// every channel.
struct TakeWork {
  uint32_t number = 0;
  std::string title;
  std::vector<std::vector<float>> channels;
  auto operator<=>(const TakeWork&) const = default;
};

void PrintTo(const TakeWork& t, std::ostream* os) {
  *os << "take " << t.number << " \"" << t.title << "\":";
  for (const auto& ch : t.channels) {
    double sum = 0;
    for (float v : ch) sum += v;
    *os << " " << ch.size() << " samples summing to " << sum << ";";
  }
}

namespace {

namespace fs = std::filesystem;
using K = CommandKind;

using Work = std::vector<TakeWork>;

TakeWork take_work(uint32_t number, const SampleDoc& doc) {
  TakeWork t{number, doc.title, {}};
  for (size_t c = 0; c < doc.channels.size(); ++c)
    t.channels.emplace_back(doc.channels[c].begin(), doc.channels[c].end());
  return t;
}

Work work_of(const AppState& app) {
  Work w{take_work(app.current_take, *app.doc)};
  for (const Take& t : app.takes) w.push_back(take_work(t.number, *t.doc));
  std::sort(w.begin(), w.end());
  return w;
}

std::optional<Work> work_on_disk(const std::string& project) {
  auto bytes = read_file_bytes(project);
  if (!bytes) return std::nullopt;
  auto loaded = load_project(project, bytes.value());
  if (!loaded) return std::nullopt;
  LoadedProject& p = loaded.value();
  Work w{take_work(p.current, p.doc)};
  for (const LoadedTake& t : p.takes) w.push_back(take_work(t.no, t.doc));
  std::sort(w.begin(), w.end());
  return w;
}

using Files = std::map<std::string, std::vector<uint8_t>>;

Files files_below(const std::string& root) {
  Files out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename() != ".korvane.lock")
      out[fs::relative(e.path(), root).string()] = test::read_bytes(e.path().string());
  return out;
}

// The file dialogs of the window's questions are the command's.
class SharedDialogs : public FileDialogs {
 public:
  explicit SharedDialogs(FileDialogs& to) : to_(to) {}
  std::optional<fs::path> save_file(const SaveDialogRequest& r) override { return to_.save_file(r); }
  std::optional<fs::path> open_file(const OpenDialogRequest& r) override { return to_.open_file(r); }
  std::optional<fs::path> pick_folder(const FolderDialogRequest& r) override { return to_.pick_folder(r); }
  std::optional<std::string> take_failure() override { return to_.take_failure(); }

 private:
  FileDialogs& to_;
};

enum class Step {
  OpenBase, OpenAlt, OpenWav, DropWav, Edit, Record, Undo, Redo, CtrlS, SaveAsBase, SaveAsAlt, SaveAsShared,
  SaveSampleAs, SwitchTake, NewTake, DeleteTake, AnswerFirst, AnswerMiddle, AnswerLast, HoldFolder, LetFolderGo,
  CancelWait, Frame, OtherOpensBase, OtherSavesBase, Close, kCount
};

const char* step_name(Step s) {
  static const char* names[] = {
      "open base",     "open alt",      "open wav",        "drop wav",       "edit",        "record",
      "undo",          "redo",          "Ctrl+S",          "save as base",   "save as alt", "save as shared",
      "save sample",   "switch take",   "new take",        "delete take",    "answer first", "answer middle",
      "answer last",   "hold folder",   "let go",          "cancel wait",    "frame",       "other opens base",
      "other saves base", "close"};
  return names[static_cast<size_t>(s)];
}

bool opens_a_file(Step s) { return s == Step::OpenBase || s == Step::OpenAlt || s == Step::OpenWav || s == Step::DropWav; }
bool answers(Step s) { return s == Step::AnswerFirst || s == Step::AnswerMiddle || s == Step::AnswerLast; }

// Names a sample is saved as, in and around the project folders: takes,
// names the project save writes and clears, another project's audio
// folder, and places that are nobody's.
const char* const kSampleNames[] = {
    "saved/copy.wav",          "saved/Take 1.wav",           "base/mix.wav",
    "base/Audio Files/Take 1.wav", "base/Audio Files/Take 2.wav", "base/Audio Files/new.wav",
    "base/base.korvane.journal", "base/base.korvane.tmp",     "alt/Audio Files/Take 1.wav",
    "alt/alt.korvane.journal", "shared/Audio Files/Take 1.wav", "shared/mysong.korvane.tmp",
};

// A dialog told apart from another: its kind, its words and what it holds.
std::string dialog_identity(const AppState& app) {
  if (!app.dialog) return {};
  const Dialog& d = *app.dialog;
  std::string id = std::to_string(d.kind.index()) + "|";
  if (const auto* c = std::get_if<Dialog::Confirm>(&d.kind))
    id += c->question + "|" + c->command.path.string() + "|" + std::to_string(c->command.index) + "|" +
          std::to_string(c->command.option);
  if (const auto* q = std::get_if<Dialog::SaveBeforeQuit>(&d.kind)) id += std::to_string(q->work);
  if (const auto* o = std::get_if<Dialog::SaveBeforeOpen>(&d.kind)) id += o->path + "|" + std::to_string(o->work);
  if (const auto* e = std::get_if<Dialog::Error>(&d.kind)) id += e->message;
  if (const auto* w = std::get_if<Dialog::WaitingForFolder>(&d.kind)) id += w->doing;
  return id;
}

// A save asked for and not yet made: what the window showed, where to.
struct Asked {
  Work work;
  std::optional<std::string> owner;  // the project the window's work was
  bool confirmed = false;            // the user agreed to replace what is there
  uint64_t model_work = 0;
};

// The model of an undo or redo entry: the window's project before it, and
// for an open (an entry that brings other work back) the takes' own
// histories with it.
struct TakesModel;
struct Entry {
  std::optional<std::string> owner;
  bool open = false;
  std::shared_ptr<const TakesModel> takes;
};
struct Stacks {
  std::vector<Entry> undo, redo;
};
struct TakesModel {
  std::map<uint32_t, Stacks> by_number;  // the kept takes' histories
};

// A folder in memory where the system has one: every save flushes its
// files, and on a disk the sequences would mostly wait for that.
fs::path sequence_folder() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                              : fs::temp_directory_path();
}

// One window and its folder, driven step by step.
struct Session : AppFixture {
  test::TempDir dir{sequence_folder()};
  FakeCommandGui gui;
  FakeShell shell;
  std::string base = dir.file("base/base.korvane");
  std::string alt = dir.file("alt/alt.korvane");
  std::string shared = dir.file("shared/shared.korvane");
  std::string mysong = dir.file("shared/mysong.korvane");
  std::string wav;
  std::string sample_target;  // where the last Save sample as was pointed
  std::optional<ProjectFolderLock> other_window;
  // A third window, on the same project.
  AppState second{clock};
  FakeCommandGui second_gui;
  // The microphone a take is recorded from.
  std::shared_ptr<TestAudioHost> host = std::make_shared<TestAudioHost>("System");
  std::string trail;  // the steps so far, for the failure's message
  // Files in the linked audio folder of alt that are no leftover of its
  // saves (a running process's, and one without a process).
  std::vector<std::string> keepers;

  // The model: which project the window's work belongs to, the histories
  // of the timeline and of each kept take.
  std::optional<std::string> owner;
  Stacks current;
  TakesModel takes_model;
  uint64_t model_work = 0;
  std::optional<Asked> pending;
  bool closed = false;
  // What each project on disk holds; a project whose takes the user agreed
  // to have written over is no longer looked at.
  std::map<std::string, Work> disk;
  // Each project file as the window last read or wrote it.
  std::map<std::string, std::vector<uint8_t>> seen;
  // The dialog up and the work it was asked about.
  std::string dialog_shown;
  uint64_t question_work = 0;

  Session() {
    // Written once (a save flushes every file to disk), copied for each.
    static const test::TempDir made{sequence_folder()};
    static const bool written = [] {
      EXPECT_FALSE(
          write_project(made.file("base/base.korvane"), test::project_of({{1, 300}, {2, 200}}, "base")).failed);
      EXPECT_FALSE(
          write_project(made.file("shared/mysong.korvane"), test::project_of({{1, 120}, {2, 90}}, "mysong")).failed);
      std::vector<float> ramp(50);
      for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 64.0f;
      EXPECT_FALSE(write_wav(made.file("other.wav"), 44'100, ChannelBuffers{ramp}, 32, true));
      fs::create_directories(made.file("saved"));
      return true;
    }();
    EXPECT_TRUE(written);
    fs::copy(made.path(), dir.path(), fs::copy_options::recursive);
    wav = dir.file("other.wav");
    // alt keeps its audio on another disk, a folder that holds others' files.
    fs::create_directories(dir.file("elsewhere"));
    fs::create_directories(dir.file("alt"));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("alt/Audio Files"));
    const std::string own = marked_temp_prefix(kSaveTempPrefix, alt);
    keepers = {"elsewhere/" + own + "1-0", "elsewhere/" + own + "notes"};
    for (const std::string& k : keepers) test::write_text(dir.file(k), "keep me");
    disk[base] = work_on_disk(base).value();
    disk[mysong] = work_on_disk(mysong).value();
    app.file_dialogs = std::make_unique<SharedDialogs>(gui.dialogs);
    second.file_dialogs = std::make_unique<SharedDialogs>(second_gui.dialogs);
    install_audio_hosts([h = host] { return h; }, [] { return AudioHostPtr(); });
    host->add_device({.name = "Mic", .input = test_config(1, 44'100, SampleFormat::F32)});
  }
  ~Session() { install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); }); }

  // R, a short take of a steady level from the microphone, R.
  void record() {
    run(K::Record);
    if (!app.recording) return;
    TestStream* in = host->stream(StreamDirection::Input);
    ASSERT_NE(in, nullptr);
    in->run_input_from(std::vector<float>(441, 0.5f));
    poll_recorder(app);
    run(K::Record);
  }

  void run(const Command& c) { dispatch_command(app, c, gui); }

  void hold(bool on) {
    if (!on) {
      other_window.reset();
    } else if (!other_window) {
      other_window = ProjectFolderLock::try_take(project_folder_of(base));
    }
  }

  void answer(size_t which) {
    if (!app.dialog) return;
    const Dialog d = *app.dialog;
    app.dialog.reset();
    std::optional<MessageBoxSpec> box = message_box_of(app, d);
    if (!box) return;
    const size_t n = box->buttons.size();
    const size_t index = which == 0 ? 0 : which == 1 ? n / 2 : n - 1;
    if (answer_message_box(app, shell, d, index) && !app.dialog) app.dialog = d;
    if (std::holds_alternative<Dialog::WaitingForFolder>(d.kind) && !app.folder_wait) pending.reset();
    if (std::find(shell.log.begin(), shell.log.end(), "close") != shell.log.end()) closed = true;
  }

  // What the chooser answers for saving as `project`: the file itself
  // inside its folder, when it is there, or the name beside the folder,
  // which puts the project in a folder of its name.
  fs::path chosen(const std::string& project, std::mt19937& rng) {
    const fs::path p(project);
    if (fs::exists(p) && rng() % 2) return p;
    return p.parent_path().parent_path() / p.filename();
  }

  size_t some_take(std::mt19937& rng) { return app.takes.empty() ? 0 : rng() % app.takes.size(); }

  // The third window opens the project, or edits and saves it where it is
  // (opening it first, agreeing to replace it when asked), while no other
  // holds the folder.
  void other_window_step(bool save) {
    if (other_window || app.folder_wait) return;
    if (!save || !second.project_path) open_file(second, base);
    if (save && second.project_path) {
      dispatch_command(second, K::FadeIn, second_gui);
      dispatch_command(second, K::PackageProject, second_gui);
      if (const auto* c = second.dialog ? std::get_if<Dialog::Confirm>(&second.dialog->kind) : nullptr) {
        const Command agreed = c->command;
        second.dialog.reset();
        dispatch_command(second, agreed, second_gui);
      }
    }
    second.dialog.reset();
  }

  void act(Step s, std::mt19937& rng) {
    switch (s) {
      case Step::OpenBase: run(Command::open_file(base)); break;
      case Step::OpenAlt:
        if (fs::exists(alt)) run(Command::open_file(alt));
        break;
      case Step::OpenWav: run(Command::open_file(wav)); break;
      case Step::DropWav: handle_dropped_files(app, {wav}, {}); break;
      case Step::Edit: run(K::FadeIn); break;
      case Step::Record: record(); break;
      case Step::Undo: run(K::Undo); break;
      case Step::Redo: run(K::Redo); break;
      case Step::CtrlS:
        gui.dialogs.answers = {chosen(rng() % 2 ? base : alt, rng)};
        run(K::PackageProject);
        break;
      case Step::SaveAsBase:
        gui.dialogs.answers = {chosen(base, rng)};
        run(K::PackageProjectAs);
        break;
      case Step::SaveAsAlt:
        gui.dialogs.answers = {chosen(alt, rng)};
        run(K::PackageProjectAs);
        break;
      case Step::SaveAsShared:
        gui.dialogs.answers = {chosen(shared, rng)};
        run(K::PackageProjectAs);
        break;
      case Step::SaveSampleAs:
        sample_target = dir.file(kSampleNames[rng() % std::size(kSampleNames)]);
        gui.dialogs.answers = {fs::path(sample_target)};
        run(K::SaveSampleAs);
        break;
      case Step::SwitchTake: run(Command::with_index(K::LoadTake, some_take(rng))); break;
      case Step::NewTake: run(K::NewTake); break;
      case Step::DeleteTake: run(Command::with_index(K::AskDeleteTake, some_take(rng))); break;
      case Step::AnswerFirst: answer(0); break;
      case Step::AnswerMiddle: answer(1); break;
      case Step::AnswerLast: answer(2); break;
      case Step::HoldFolder: hold(true); break;
      case Step::LetFolderGo: hold(false); break;
      case Step::CancelWait:
        cancel_folder_wait(app);
        pending.reset();
        break;
      case Step::Frame:
        folder_wait_step(app);
        if (app.status_text.empty()) open_after_save_step(app);
        break;
      case Step::OtherOpensBase: other_window_step(false); break;
      case Step::OtherSavesBase: other_window_step(true); break;
      case Step::Close:
        run(K::CloseWindow);
        if (gui.closes > 0) closed = true;
        break;
      case Step::kCount: break;
    }
    // A question answered yes queued its command for the frame.
    std::vector<Command> queued;
    queued.swap(app.commands);
    for (const Command& c : queued) run(c);
  }

  // Undo or Redo: the entry moves to the other stack with the window's
  // project; an open's brings its project and its takes back.
  void model_swap(std::vector<Entry>& from, std::vector<Entry>& to) {
    if (from.empty()) return;
    Entry e = from.back();
    from.pop_back();
    to.push_back({owner, e.open, e.open ? std::make_shared<const TakesModel>(takes_model) : nullptr});
    if (!e.open) return;
    owner = e.owner;
    takes_model = e.takes ? *e.takes : TakesModel{};
    ++model_work;
  }

  // The histories follow a take switch, a new take and a deleted take.
  void model_takes(Step s, uint32_t take_before) {
    if (app.current_take == take_before) return;
    if (s == Step::SwitchTake) {
      Stacks loaded = std::move(takes_model.by_number[app.current_take]);
      takes_model.by_number.erase(app.current_take);
      takes_model.by_number[take_before] = std::exchange(current, std::move(loaded));
    } else if (s == Step::NewTake) {
      takes_model.by_number[take_before] = std::exchange(current, Stacks{});
    }
  }

  // One step and every check after it.
  void step(Step s, std::mt19937& rng) {
    trail += step_name(s);
    SCOPED_TRACE(trail);
    gui.dialogs.answers.clear();
    const Files before = files_below(dir.path());
    const Work shown = work_of(app);
    const bool had_wait = save_waits(app);
    const bool dialog_before = app.dialog.has_value();
    const uint64_t answered_work = question_work;
    const uint32_t take_before = app.current_take;
    const bool confirming = app.dialog && std::holds_alternative<Dialog::Confirm>(app.dialog->kind) &&
                            std::get<Dialog::Confirm>(app.dialog->kind).command.kind == K::SaveProjectTo &&
                            (s == Step::AnswerMiddle || s == Step::AnswerLast);  // "Replace" of two
    const size_t undo_before = app.undo_stack.size();
    const DocPtr top_before = app.undo_stack.empty() ? nullptr : app.undo_stack.back().doc;
    app.status_text.clear();
    second.status_text.clear();
    act(s, rng);
    const Files after = files_below(dir.path());
    const std::string& status = app.status_text;
    trail += (status.empty() ? "" : " (" + status + ")") + std::string(", ");
    const bool pushed = app.undo_stack.size() > undo_before ||
                        (!app.undo_stack.empty() && app.undo_stack.back().doc != top_before);

    // Nothing opens behind a dialog: it holds the work it asks about.
    EXPECT_FALSE(opens_a_file(s) && dialog_before && status.starts_with("Loaded")) << status;

    // A save asked for in this step (made at once, or waiting).
    const bool saved_project = status.starts_with("Saved project ");
    if ((saved_project || (save_waits(app) && !had_wait)) && !pending) {
      pending = Asked{shown, owner, confirming, model_work};
      // An answer saves only the work its question was asked about.
      EXPECT_TRUE(!answers(s) || answered_work == model_work) << "a question answered for work it did not ask about";
    }
    if (status.starts_with("Did not save project") || status.starts_with("Gave up waiting")) pending.reset();

    // The model follows what the step did to the window's work.
    if (status.starts_with("Loaded project ")) {
      owner = status == "Loaded project base.korvane" ? base : alt;
      current = {};
      takes_model = {};
      seen[*owner] = test::read_bytes(*owner);
      ++model_work;
    } else if (status.starts_with("Loaded ") && !status.starts_with("Loaded take ")) {
      if (pushed)
        current.undo.push_back({owner, true, std::make_shared<const TakesModel>(takes_model)});
      else
        current.undo.clear();
      current.redo.clear();
      takes_model = {};
      owner.reset();
      ++model_work;
    } else if (status.starts_with("Undid ")) {
      model_swap(current.undo, current.redo);
    } else if (status.starts_with("Redid ")) {
      model_swap(current.redo, current.undo);
    } else if (s == Step::Edit && pushed) {
      current.undo.push_back({owner, false, nullptr});
      current.redo.clear();
    } else if (s == Step::Record && pushed) {
      // A take recorded into a window of no project starts work of its own:
      // its entry brings the window's work before it back, as an open's does.
      const bool own_work = static_cast<bool>(app.undo_stack.back().work);
      current.undo.push_back({owner, own_work, own_work ? std::make_shared<const TakesModel>(takes_model) : nullptr});
      current.redo.clear();
      if (own_work) ++model_work;
    } else if (status.starts_with("Deleted take ")) {
      takes_model.by_number.erase(static_cast<uint32_t>(std::stoul(status.substr(13))));
    }
    model_takes(s, take_before);
    while (current.undo.size() > app.undo_stack.size()) current.undo.erase(current.undo.begin());

    // Files change only by a save made in this step.
    std::set<std::string> changed;
    for (const auto& [f, bytes] : after)
      if (!before.count(f) || before.at(f) != bytes) changed.insert(f);
    for (const auto& [f, bytes] : before)
      if (!after.count(f)) changed.insert(f);
    auto rel = [&](const std::string& path) { return fs::relative(path, dir.path()).string(); };
    if (saved_project) {
      ASSERT_TRUE(pending);
      const std::string path = status.starts_with("Saved project base.korvane") ? base
                               : status.starts_with("Saved project alt.korvane") ? alt
                                                                                  : shared;
      const std::string folder = fs::path(rel(path)).parent_path().string() + "/";
      // The takes of a linked audio folder are written through it.
      for (const std::string& f : changed)
        EXPECT_TRUE(f.starts_with(folder) || (path == alt && f.starts_with("elsewhere/"))) << f;
      // Written as the window showed it when asked, to a place that was the
      // work's own, new, or agreed to be replaced.
      EXPECT_EQ(work_on_disk(path), pending->work);
      const bool existed = before.count(rel(path)) > 0;
      EXPECT_TRUE(pending->owner == path || pending->confirmed || !existed) << path;
      // In place over a project another window saved since this one read or
      // wrote it: only once the user agreed.
      const bool saved_since = existed && seen.count(path) && seen.at(path) != before.at(rel(path));
      EXPECT_TRUE(pending->owner != path || !saved_since || pending->confirmed)
          << "replaced another window's save of " << path << " unasked";
      if (pending->model_work == model_work) owner = path;
      disk[path] = pending->work;
      seen[path] = after.at(rel(path));
      // Agreed to write over mysong's takes: mysong is the user's to lose.
      if (path == shared && pending->confirmed) disk.erase(mysong);
      pending.reset();
    } else if (second.status_text.starts_with("Saved project ")) {
      for (const std::string& f : changed) EXPECT_TRUE(f.starts_with("base/")) << f;
      EXPECT_EQ(work_on_disk(base), work_of(second));
      disk[base] = work_of(second);
    } else if (status.starts_with("Saved ")) {
      const std::set<std::string> allowed = {rel(sample_target), rel(side_file_path(sample_target).string())};
      for (const std::string& f : changed) EXPECT_TRUE(allowed.count(f)) << f;
    } else {
      EXPECT_TRUE(changed.empty()) << *changed.begin();
    }
    // A save that stopped waiting without being made (a question came
    // instead) is no longer asked for.
    if (pending && !save_waits(app)) pending.reset();
    // Every project holds, sample by sample, what was last saved to it.
    for (const auto& [project, work] : disk) EXPECT_EQ(work_on_disk(project), work) << project;
    // The linked folder keeps what is not the project's leftover.
    for (const std::string& k : keepers) EXPECT_TRUE(fs::exists(dir.file(k))) << k;
    // The window's project is the one its work belongs to.
    EXPECT_EQ(app.project_path ? std::optional(app.project_path->string()) : std::nullopt, owner);

    // A dialog that came up in this step asks about the work held now.
    if (std::string id = dialog_identity(app); id != dialog_shown) {
      dialog_shown = std::move(id);
      question_work = model_work;
    }
  }

  // The user starts with the project open, then does anything.
  void run_sequence(uint32_t seed, size_t steps) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < steps && !closed && !::testing::Test::HasFailure(); ++i)
      step(i == 0 ? Step::OpenBase : static_cast<Step>(rng() % static_cast<uint32_t>(Step::kCount)), rng);
  }

  void run_fixed(std::initializer_list<Step> steps) {
    std::mt19937 rng(1);
    for (Step s : steps) {
      step(s, rng);
      if (::testing::Test::HasFailure()) return;
    }
  }

  void until_the_wait_ends() {
    std::mt19937 rng(1);
    for (int i = 0; i < 2000 && app.folder_wait; ++i) {
      step(Step::Frame, rng);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

struct WorkSequence : ::testing::Test, Session {
  test::ConfigHome config;
};

// An open during a save's wait, then Ctrl+S: the project keeps its takes.
TEST_F(WorkSequence, OpeningWhileASaveWaits) {
  run_fixed({Step::OpenBase, Step::HoldFolder, Step::CtrlS, Step::OpenWav, Step::DropWav, Step::LetFolderGo});
  until_the_wait_ends();
  run_fixed({Step::CtrlS, Step::AnswerLast});
  EXPECT_EQ(work_on_disk(base).value().size(), 2u);
}

// Undo of an open over a project, then Save as to the same project.
TEST_F(WorkSequence, UndoOfAnOpenOverAProjectThenSaveAs) {
  const Files before = files_below(dir.file("base"));
  run_fixed({Step::OpenBase, Step::OpenWav, Step::Undo, Step::SaveAsBase});
  EXPECT_EQ(work_on_disk(base).value().size(), 2u);
  EXPECT_EQ(files_below(dir.file("base")).at("Audio Files/Take 1.wav"), before.at("Audio Files/Take 1.wav"));
}

// A project whose audio folder is a link to a folder elsewhere: opening
// and saving it leave that folder's files.
TEST_F(WorkSequence, ALinkedAudioFolderKeepsWhatIsNotTheProjects) {
  for (const char* name : {"notes.txt.korvane.old", "mix.wav.korvane.tmp-1", "mix.wav.korvane.tmp"})
    test::write_text(dir.file(std::string("elsewhere/") + name), "keep me");
  run_fixed({Step::OpenBase, Step::SaveAsAlt, Step::OpenAlt, Step::Edit, Step::CtrlS});
  for (const char* name : {"notes.txt.korvane.old", "mix.wav.korvane.tmp-1", "mix.wav.korvane.tmp"})
    EXPECT_EQ(test::read_text(dir.file(std::string("elsewhere/") + name)), "keep me") << name;
}

// Package project as into the folder of another project, Replace asked
// for: the other project's takes are written over only once agreed.
TEST_F(WorkSequence, SavingIntoAFolderOfAnotherProjectsTakesAsksFirst) {
  run_fixed({Step::OpenBase, Step::SaveAsShared});
  ASSERT_TRUE(app.dialog);
  run_fixed({Step::DropWav, Step::AnswerFirst, Step::SaveAsShared, Step::AnswerLast});
  EXPECT_EQ(work_on_disk(shared).value().size(), 2u);
}

// Two windows on one project: the later save in place of an older copy
// asks before it replaces the other window's save.
TEST_F(WorkSequence, TwoWindowsOnOneProject) {
  run_fixed({Step::OpenBase, Step::OtherOpensBase, Step::OtherSavesBase, Step::Edit, Step::CtrlS});
  ASSERT_TRUE(app.dialog);
  run_fixed({Step::AnswerLast});
  EXPECT_TRUE(app.status_text.starts_with("Saved project base.korvane"));
}

// Each run walks fresh sequences; KORVANE_WORK_SEED replays one, and
// KORVANE_WORK_SEQUENCES walks more.
TEST_F(WorkSequence, RandomSequencesKeepEveryFile) {
  const char* replay = std::getenv("KORVANE_WORK_SEED");
  const char* more = std::getenv("KORVANE_WORK_SEQUENCES");
  const uint32_t first = replay ? static_cast<uint32_t>(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
  const uint32_t count = replay ? 1 : more ? static_cast<uint32_t>(std::strtoul(more, nullptr, 10)) : 200;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t seed = first + k;
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session one;
    one.run_sequence(seed, 30);
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " (KORVANE_WORK_SEED=" << seed << " replays it), sequence " << k + 1
                    << " of " << count << ": " << one.trail;
      return;
    }
  }
  std::cerr << count << " sequences of seeds " << first << " to " << first + (count - 1) << " kept every file\n";
}

}  // namespace
}  // namespace korvane
