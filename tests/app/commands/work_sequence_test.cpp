// Random sequences of what a user does with a project of two takes, a plain
// WAV and a second window that holds the project's folder at random
// moments: opens, drops, edits, recordings, Undo, Redo, saves to the same and another
// place, Save sample as, questions answered each way, waits given up,
// closing. After every step every file on disk is unchanged, or was written
// by a save of the work the window showed when the user asked for it to the
// place asked, and reads back as that work; and the window's project is the
// one its work belongs to. A failing sequence prints its seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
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
#include "platform/fake_shell.h"
#include "platform/test_audio_host.h"
#include "project/project_file.h"
#include "project/project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using K = CommandKind;

// Each take's number, title, length and the sum of its first channel.
using Work = std::vector<std::tuple<uint32_t, std::string, uint64_t, double>>;

double sum_of(const SampleDoc& doc) {
  double s = 0;
  if (!doc.channels.empty())
    for (float v : doc.channels[0]) s += v;
  return s;
}

Work work_of(const AppState& app) {
  Work w{{app.current_take, app.doc->title, app.doc->length(), sum_of(*app.doc)}};
  for (const Take& t : app.takes) w.emplace_back(t.number, t.doc->title, t.doc->length(), sum_of(*t.doc));
  std::sort(w.begin(), w.end());
  return w;
}

std::optional<Work> work_on_disk(const std::string& project) {
  auto bytes = read_file_bytes(project);
  if (!bytes) return std::nullopt;
  auto loaded = load_project(project, bytes.value());
  if (!loaded) return std::nullopt;
  LoadedProject& p = loaded.value();
  Work w{{p.current, p.doc.title, p.doc.length(), sum_of(p.doc)}};
  for (const LoadedTake& t : p.takes) w.emplace_back(t.no, t.doc.title, t.doc.length(), sum_of(t.doc));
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
  OpenBase, OpenAlt, OpenWav, DropWav, Edit, Record, Undo, Redo, CtrlS, SaveAsBase, SaveAsAlt, SaveSampleAs,
  AnswerFirst, AnswerMiddle, AnswerLast, HoldFolder, LetFolderGo, CancelWait, Frame, Close, kCount
};

const char* step_name(Step s) {
  static const char* names[] = {"open base",   "open alt",     "open wav",     "drop wav",     "edit",         "record",
                                "undo",        "redo",         "Ctrl+S",       "save as base", "save as alt",
                                "save sample", "answer first", "answer middle", "answer last", "hold folder",
                                "let go",      "cancel wait",  "frame",        "close"};
  return names[static_cast<size_t>(s)];
}

// A save asked for and not yet made: what the window showed, where to.
struct Asked {
  Work work;
  std::optional<std::string> owner;  // the project the window's work was
  bool confirmed = false;            // the user agreed to replace what is there
  uint64_t model_work = 0;
};

// One window and its folder, driven step by step.
struct Session : AppFixture {
  test::TempDir dir;
  FakeCommandGui gui;
  FakeShell shell;
  std::string base = dir.file("base/base.korvane");
  std::string alt = dir.file("alt/alt.korvane");
  std::string wav, sample_copy = dir.file("saved/copy.wav");
  std::optional<ProjectFolderLock> other_window;
  // The microphone a take is recorded from.
  std::shared_ptr<TestAudioHost> host = std::make_shared<TestAudioHost>("System");
  std::string trail;  // the steps so far, for the failure's message

  // The model: which project the window's work belongs to, and for each
  // undo and redo entry the project before it and whether it was an open.
  std::optional<std::string> owner;
  std::vector<std::pair<std::optional<std::string>, bool>> undo_model, redo_model;
  uint64_t model_work = 0;
  std::optional<Asked> pending;
  bool closed = false;

  Session() {
    // Written once (a save flushes every file to disk), copied for each.
    static const test::TempDir made;
    static const bool written = [] {
      EXPECT_FALSE(
          write_project(made.file("base/base.korvane"), test::project_of({{1, 300}, {2, 200}}, "base")).failed);
      std::vector<float> ramp(50);
      for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 64.0f;
      EXPECT_FALSE(write_wav(made.file("other.wav"), 44'100, ChannelBuffers{ramp}, 32, true));
      fs::create_directories(made.file("saved"));
      return true;
    }();
    EXPECT_TRUE(written);
    fs::copy(made.path(), dir.path(), fs::copy_options::recursive);
    wav = dir.file("other.wav");
    app.file_dialogs = std::make_unique<SharedDialogs>(gui.dialogs);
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
      case Step::SaveSampleAs:
        gui.dialogs.answers = {fs::path(sample_copy)};
        run(K::SaveSampleAs);
        break;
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
  // project; an open's brings its project back.
  void model_swap(std::vector<std::pair<std::optional<std::string>, bool>>& from,
                  std::vector<std::pair<std::optional<std::string>, bool>>& to) {
    if (from.empty()) return;
    auto [entry_owner, open] = from.back();
    from.pop_back();
    to.emplace_back(owner, open);
    if (!open) return;
    owner = entry_owner;
    ++model_work;
  }

  // One step and every check after it.
  void step(Step s, std::mt19937& rng) {
    trail += std::string(step_name(s)) + ", ";
    SCOPED_TRACE(trail);
    const Files before = files_below(dir.path());
    const Work shown = work_of(app);
    const bool had_wait = save_waits(app);
    const bool confirming = app.dialog && std::holds_alternative<Dialog::Confirm>(app.dialog->kind) &&
                            std::get<Dialog::Confirm>(app.dialog->kind).command.kind == K::SaveProjectTo &&
                            (s == Step::AnswerMiddle || s == Step::AnswerLast);  // "Replace" of two
    const size_t undo_before = app.undo_stack.size();
    const DocPtr top_before = app.undo_stack.empty() ? nullptr : app.undo_stack.back().doc;
    app.status_text.clear();
    act(s, rng);
    const Files after = files_below(dir.path());
    const std::string& status = app.status_text;
    const bool pushed = app.undo_stack.size() > undo_before ||
                        (!app.undo_stack.empty() && app.undo_stack.back().doc != top_before);

    // A save asked for in this step (made at once, or waiting).
    const bool saved_project = status.starts_with("Saved project ");
    if ((saved_project || (save_waits(app) && !had_wait)) && !pending)
      pending = Asked{shown, owner, confirming, model_work};
    if (status.starts_with("Did not save project") || status.starts_with("Gave up waiting")) pending.reset();

    // The model follows what the step did to the window's work.
    if (status.starts_with("Loaded project ")) {
      owner = status == "Loaded project base.korvane" ? base : alt;
      undo_model.clear();
      redo_model.clear();
      ++model_work;
    } else if (status.starts_with("Loaded ")) {
      if (pushed)
        undo_model.emplace_back(owner, true);
      else
        undo_model.clear();
      redo_model.clear();
      owner.reset();
      ++model_work;
    } else if (status.starts_with("Undid ")) {
      model_swap(undo_model, redo_model);
    } else if (status.starts_with("Redid ")) {
      model_swap(redo_model, undo_model);
    } else if (s == Step::Edit && pushed) {
      undo_model.emplace_back(owner, false);
      redo_model.clear();
    } else if (s == Step::Record && pushed) {
      // A take recorded into a window of no project starts work of its own:
      // its entry brings the window's work before it back, as an open's does.
      undo_model.emplace_back(owner, static_cast<bool>(app.undo_stack.back().work));
      redo_model.clear();
    }
    while (undo_model.size() > app.undo_stack.size()) undo_model.erase(undo_model.begin());

    // Files change only by a save made in this step.
    std::set<std::string> changed;
    for (const auto& [f, bytes] : after)
      if (!before.count(f) || before.at(f) != bytes) changed.insert(f);
    for (const auto& [f, bytes] : before)
      if (!after.count(f)) changed.insert(f);
    if (saved_project) {
      ASSERT_TRUE(pending);
      const std::string path = status.starts_with("Saved project base.korvane") ? base : alt;
      const std::string folder = path == base ? "base/" : "alt/";
      // The takes of a linked audio folder are written through it.
      for (const std::string& f : changed)
        EXPECT_TRUE(f.starts_with(folder) || (path == alt && f.starts_with("elsewhere/"))) << f;
      // Written as the window showed it when asked, to a place that was the
      // work's own, new, or agreed to be replaced.
      EXPECT_EQ(work_on_disk(path), pending->work);
      const bool existed = before.count(folder + fs::path(path).filename().string()) > 0;
      EXPECT_TRUE(pending->owner == path || pending->confirmed || !existed) << path;
      if (pending->model_work == model_work) owner = path;
      pending.reset();
    } else if (status.starts_with("Saved ")) {
      for (const std::string& f : changed) EXPECT_TRUE(f.starts_with("saved/")) << f;
    } else {
      EXPECT_TRUE(changed.empty()) << *changed.begin();
    }
    // The window's project is the one its work belongs to.
    EXPECT_EQ(app.project_path ? std::optional(app.project_path->string()) : std::nullopt, owner);
  }

  void run_sequence(uint32_t seed, size_t steps) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < steps && !closed && !::testing::Test::HasFailure(); ++i)
      step(static_cast<Step>(rng() % static_cast<uint32_t>(Step::kCount)), rng);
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
  fs::create_directories(dir.file("elsewhere"));
  fs::create_directories(dir.file("alt"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("alt/Audio Files"));
  for (const char* name : {"notes.txt.korvane.old", "mix.wav.korvane.tmp-1", "mix.wav.korvane.tmp"})
    test::write_text(dir.file(std::string("elsewhere/") + name), "keep me");
  run_fixed({Step::OpenBase, Step::SaveAsAlt, Step::OpenAlt, Step::Edit, Step::CtrlS});
  for (const char* name : {"notes.txt.korvane.old", "mix.wav.korvane.tmp-1", "mix.wav.korvane.tmp"})
    EXPECT_EQ(test::read_text(dir.file(std::string("elsewhere/") + name)), "keep me") << name;
}

// Each run walks fresh sequences; KORVANE_WORK_SEED replays one, and
// KORVANE_WORK_SEQUENCES walks more (every save flushes its files to disk,
// which is most of the time a sequence takes).
TEST_F(WorkSequence, RandomSequencesKeepEveryFile) {
  const char* replay = std::getenv("KORVANE_WORK_SEED");
  const char* more = std::getenv("KORVANE_WORK_SEQUENCES");
  const uint32_t first = replay ? static_cast<uint32_t>(std::strtoul(replay, nullptr, 10)) : std::random_device{}();
  const uint32_t count = replay ? 1 : more ? static_cast<uint32_t>(std::strtoul(more, nullptr, 10)) : 100;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t seed = first + k;
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session one;
    one.run_sequence(seed, 30);
    if (HasFailure()) {
      ADD_FAILURE() << "seed " << seed << " (KORVANE_WORK_SEED=" << seed << " replays it): " << one.trail;
      return;
    }
  }
  std::cerr << count << " sequences of seeds " << first << " to " << first + (count - 1) << " kept every file\n";
}

}  // namespace
}  // namespace korvane
