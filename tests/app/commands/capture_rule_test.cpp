#include "app/commands/capture_rule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <numeric>

#include "app/app_update.h"
#include "app/commands/undo_redo.h"
#include "app/dialogs/document_dialogs.h"
#include "app/dialogs/marker_dialogs.h"
#include "app/dialogs/message_box_texts.h"
#include "app/record/punch_in_control.h"
#include "command_fixture.h"
#include "platform/fake_shell.h"
#include "recorder_fixture.h"

namespace korvane {
namespace {

using K = CommandKind;

constexpr uint32_t kRate = 44100;

std::vector<float> ramp(size_t n, float from = 0.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Everything a refused command must leave as it was.
struct Seen {
  DocPtr doc;
  uint64_t revision = 0;
  std::vector<std::pair<std::string, DocPtr>> undo, redo;
  bool modified = false;
  Selection selection;
  std::optional<uint64_t> selected_item;
  double view_start = 0.0, view_len = 0.0, position = 0.0;
  bool recording = false, triggered = false, punching = false;
  uint64_t write_pos = 0, spliced_to = 0, punch_samples = 0;
  std::optional<uint64_t> append_start;
  bool input_open = false;
  float bpm = 0.0f, varispeed = 0.0f;
  std::vector<uint32_t> takes;
  std::optional<std::filesystem::path> project_path;
  bool dialog = false;

  static std::vector<std::pair<std::string, DocPtr>> entries(const std::vector<UndoEntry>& stack) {
    std::vector<std::pair<std::string, DocPtr>> out;
    for (const UndoEntry& e : stack) out.emplace_back(e.label, e.doc);
    return out;
  }
  explicit Seen(const AppState& app)
      : doc(app.doc),
        revision(app.doc->revision),
        undo(entries(app.undo_stack)),
        redo(entries(app.redo_stack)),
        modified(app.modified),
        selection(app.selection),
        selected_item(app.selected_item),
        view_start(app.view_start),
        view_len(app.view_len),
        position(app.engine.shared->position.load()),
        recording(app.recording),
        triggered(app.triggered),
        punching(app.punch_in.has_value()),
        write_pos(app.record_write_pos),
        spliced_to(app.punch_in ? app.punch_in->spliced_to : 0),
        punch_samples(app.punch_in ? app.punch_in->samples.size() : 0),
        append_start(app.append_start),
        input_open(static_cast<bool>(app.engine.input_stream)),
        bpm(app.bpm),
        varispeed(app.varispeed),
        project_path(app.project_path),
        dialog(app.dialog.has_value()) {
    for (const Take& t : app.takes) takes.push_back(t.number);
  }
  bool operator==(const Seen&) const = default;
};

enum class Capture { Recording, WaitingForTrigger, PunchIn };

struct CaptureRuleTest : RecorderTest {
  test::ConfigHome config;
  test::TempDir dir;
  FakeCommandGui gui;

  CaptureRuleTest() { input(1, kRate); }

  std::string other_wav;

  void run(const Command& c) { dispatch_command(app, c, gui); }

  // A mono second of 0.2 with a marker, a region, a loop, a kept take,
  // a clipboard, a project path, one undo and one redo step; every file
  // dialog would answer.
  void window_with_work() {
    SampleDoc& d = load(1, kRate, 0.2f, kRate);
    d.markers = {plain_marker(100), region_marker(1000, 5000, "Kick")};
    d.loops.push_back({0, 8000});
    app.takes.push_back(kept_take(std::make_shared<SampleDoc>(d), 1));
    app.current_take = app.take_counter = 2;
    app.clipboard = ChannelBuffers{std::vector<float>(500, 0.7f)};
    app.project_path = dir.file("work.korvane");
    push_undo_snapshot(app, "Normalize");
    app.redo_stack.push_back(UndoEntry{"Fade in", std::make_shared<SampleDoc>(d), std::nullopt});
    app.bpm = 100.0f;
    app.varispeed = 1.5f;
    other_wav = dir.file("other.wav");
    EXPECT_FALSE(write_wav(other_wav, kRate, ChannelBuffers{std::vector<float>(100, 0.9f)}, 32, true));
    for (int i = 0; i < 8; ++i) gui.dialogs.answers.push_back(dir.file("chosen" + std::to_string(i) + ".wav"));
  }
  void select_work() {
    app.selection = SampleRange{100, 2000};
    app.selected_item = 1;
  }
  // A punch-in over [10000, 30000) without pre-roll that has recorded 0.1 s
  // of counting values and is heard from its first frame on.
  void punch_in_heard() {
    app.selection = SampleRange{10000, 30000};
    app.preroll_value = 0.0;
    start_punch_in(app);
    ASSERT_TRUE(app.punch_in);
    feed(ramp(4410));
    advance_punch_in(app);
    EngineShared& e = app.shared();
    e.play_start_count = e.play_start_count.load() + 1;
    e.play_heard_at = 1000.0;
    e.capture_at = 1000.0;
  }
  // The window with work in it, capturing; a range and an item selected.
  // A punch-in has spliced what it heard and plays on at kPlayingAt.
  void capture_with_work(Capture capture) {
    window_with_work();
    if (capture == Capture::PunchIn) {
      punch_in_heard();
      advance_punch_in(app);
      ASSERT_GT(app.punch_in->spliced_to, 10000u);
      app.shared().position = kPlayingAt;
    } else {
      app.rec_append = true;
      app.rec_mode = capture == Capture::Recording ? RecStartMode::Now : RecStartMode::OnInput;
      start_recording(app);
      ASSERT_TRUE(app.recording);
      feed_level(4410, capture == Capture::Recording ? 0.5f : 0.0f);
      poll_recorder(app);
      ASSERT_EQ(app.triggered, capture == Capture::Recording);
    }
    select_work();
  }
  static constexpr double kPlayingAt = 12'345.0;
  // Ends a capture still running, keeping nothing, and forgets what
  // window_with_work put in.
  void end_capture_and_forget_work() {
    if (app.punch_in) finish_punch_in(app, false);
    if (app.recording) stop_recording(app);
    app.takes.clear();
    app.undo_stack.clear();
    app.redo_stack.clear();
    app.dialog.reset();
    app.compact = false;
  }

  size_t file_dialogs_asked() const {
    return gui.dialogs.save_requests.size() + gui.dialogs.open_requests.size() + gui.dialogs.folder_requests.size();
  }
};

// A command of `kind` whose payload names something the window holds: the
// kept take, the region, the marker, the loop, a file to open.
Command sample_command(CommandKind kind, const std::string& other_wav) {
  switch (kind) {
    case K::OpenFile: return Command::open_file(other_wav);
    case K::SaveProjectTo: return Command::save_project_to("/tmp/never.korvane", false, 0);
    case K::QuickRename: return Command::quick_rename("Snare", 1);
    case K::SetPurpose: return Command::set_purpose(1, 1);
    case K::DeleteTake: return Command::with_index(kind, 1);  // the kept take's number
    case K::EditMarker:
    case K::EditMarkerInfo:
    case K::CloneAsRegion:
    case K::TurnIntoMarker: return Command::with_index(kind, 1);
    case K::SetSpectrumBands: return Command::with_index(kind, 1024);
    case K::SetDisplay: return Command::with_option(kind, 1);
    default: return Command::with_index(kind, 0);
  }
}

std::vector<CommandKind> every_command() {
  std::vector<CommandKind> out;
  for (size_t n = 0; n < kCommandCount; ++n) out.push_back(static_cast<CommandKind>(n));
  return out;
}

bool allowed_in(Capture capture, CommandKind kind) {
  const CaptureDecision d = capture_decision(kind);
  return capture == Capture::PunchIn ? d.punch_in : d.recording;
}

TEST_F(CaptureRuleTest, RefusedCommandsLeaveDocumentHistoryAndRecorderAlone) {
  for (Capture capture : {Capture::Recording, Capture::WaitingForTrigger, Capture::PunchIn}) {
    SCOPED_TRACE(static_cast<int>(capture));
    capture_with_work(capture);

    for (CommandKind kind : every_command()) {
      if (allowed_in(capture, kind)) continue;
      const Command c = sample_command(kind, other_wav);
      SCOPED_TRACE(std::string(command_name(c.kind)));
      app.status_text.clear();
      const Seen before(app);
      run(c);
      EXPECT_TRUE(Seen(app) == before);
      EXPECT_EQ(app.status_text, kStopRecordingFirst);
      EXPECT_EQ(file_dialogs_asked(), 0u);
    }
    // A drag on the canvas changes the recording itself, not the history.
    const Seen before_drag(app);
    begin_undoable_edit(app, "Move marker");
    EXPECT_EQ(Seen::entries(app.undo_stack), before_drag.undo);

    // The recording ends whole, still one step to undo.
    const uint64_t recorded = capture == Capture::PunchIn ? 0 : app.doc->length();
    run(capture == Capture::PunchIn ? K::Stop : K::Record);
    EXPECT_FALSE(capturing_input(app));
    ASSERT_FALSE(app.undo_stack.empty());
    EXPECT_EQ(app.undo_stack.back().label, capture == Capture::PunchIn ? "Punch in" : "Record");
    if (capture == Capture::Recording) {
      EXPECT_EQ(app.doc->length(), recorded);
    }
    EXPECT_EQ(app.bpm, 100.0f);
    EXPECT_EQ(app.varispeed, 1.5f);
    app.takes.clear();
    app.undo_stack.clear();
    app.redo_stack.clear();
    app.selection.reset();
  }
}

// Every command of the set, through the queue the window empties each
// frame, during each kind of capture: a refused one leaves everything as it
// was and says why; an allowed one leaves the history under the capture's
// own step alone, opens no dialog whose answer would edit the document,
// and, while the punch-in goes on, keeps the play position on its timeline.
// A command that ended the capture (keeping it) gets a fresh one after it.
TEST_F(CaptureRuleTest, EveryCommandIsRefusedLeavingEverythingOrKeepsTheCapture) {
  static constexpr const char* kCapture[] = {"recording", "waiting for the trigger", "punch-in"};
  for (Capture capture : {Capture::Recording, Capture::WaitingForTrigger, Capture::PunchIn}) {
    SCOPED_TRACE(kCapture[static_cast<int>(capture)]);
    auto still_in_it = [&] { return capture == Capture::PunchIn ? app.punch_in.has_value() : app.recording; };
    for (CommandKind kind : every_command()) {
      SCOPED_TRACE(std::string(command_name(kind)));
      ASSERT_FALSE(command_name(kind).empty());
      if (!still_in_it()) {
        end_capture_and_forget_work();
        capture_with_work(capture);
      }
      const Command c = sample_command(kind, other_wav);
      select_work();  // as the earlier commands may have left it
      app.status_text.clear();
      app.dialog.reset();
      const Seen before(app);
      const size_t asked = file_dialogs_asked();
      CommandQueue queue{c};
      dispatch_queue(app, queue, gui);
      EXPECT_TRUE(queue.empty());

      if (!allowed_in(capture, kind)) {
        EXPECT_TRUE(Seen(app) == before);
        EXPECT_EQ(app.status_text, kStopRecordingFirst);
        EXPECT_EQ(file_dialogs_asked(), asked);
        continue;
      }
      if (app.dialog) {
        const auto& d = app.dialog->kind;
        EXPECT_TRUE(std::holds_alternative<Dialog::About>(d) || std::holds_alternative<Dialog::Preferences>(d) ||
                    std::holds_alternative<Dialog::SoftwareUpdate>(d) ||
                    std::holds_alternative<Dialog::SaveBeforeQuit>(d))
            << d.index();
      }
      if (!still_in_it()) continue;  // a transport or recording key ended it, keeping it
      // The capture's own step stays on top of the history it started
      // with; a new take starts a history of its own.
      if (kind != K::NewTake) {
        EXPECT_EQ(Seen::entries(app.undo_stack), before.undo);
      }
      if (capture == Capture::PunchIn) {
        EXPECT_EQ(app.shared().position.load(), before.position);
        EXPECT_EQ(app.punch_in->play_from, 10000.0);
      }
    }
    end_capture_and_forget_work();
  }
}

// The decisions the window depends on: nothing that opens a dialog whose
// answer edits the document, nothing that moves the play position of a
// punch-in, no punch-in over a recording; the keys that end a capture work.
TEST(CaptureDecisions, DialogsPositionsAndTheTransport) {
  struct Case {
    CommandKind kind;
    bool recording, punch_in;
  };
  const Case cases[] = {
      {K::EditProperties, false, false}, {K::OpenInsertSilence, false, false}, {K::OpenAmp, false, false},
      {K::EditMarker, false, false},     {K::EditMarkerInfo, false, false},    {K::RenameAll, false, false},
      {K::QuickRenameAll, false, false}, {K::OpenTriggerNotes, false, false},  {K::ExportRegionWav, false, false},
      {K::GoToNextRegion, true, false},  {K::GoToPreviousRegion, true, false}, {K::ToStart, true, false},
      {K::AddMarker, true, false},       {K::PunchIn, false, true},            {K::Play, true, true},
      {K::PlayLooped, true, true},       {K::Stop, true, true},                {K::Record, true, true},
      {K::CancelRecording, true, true},  {K::CloseWindow, true, true},         {K::SelectNextRegion, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(command_name(c.kind)));
    EXPECT_EQ(capture_decision(c.kind).recording, c.recording);
    EXPECT_EQ(capture_decision(c.kind).punch_in, c.punch_in);
  }
}

// A dialog opened before the capture (keys act while it is shown) answers
// with "Stop recording first" and changes nothing: no tempo, no selection,
// no name, no step along its walk, no file.
TEST_F(CaptureRuleTest, DialogAnswersDuringACaptureChangeNothing) {
  const std::string exported = dir.file("region.wav");
  for (Capture capture : {Capture::Recording, Capture::PunchIn}) {
    SCOPED_TRACE(static_cast<int>(capture));
    capture_with_work(capture);
    Dialog::RenameAll one_by_one;
    one_by_one.indices = {0, 1};
    Dialog::RenameAll batch = one_by_one;
    batch.mode = 2;
    batch.added_text = "x_";
    Dialog::TriggerNotes notes;
    notes.indices = {0, 1};
    MarkerOpening opening{1, app.doc->markers[1], app.modified};
    app.edit_text = "Kick";
    FakeShell shell;
    // Each answer; false when it moved on or wrote anyway.
    const std::vector<std::pair<const char*, std::function<bool()>>> answers = {
        {"Properties OK",
         [&] {
           accept_sample_properties(app, {"Take", "notes", "take.wav", 48000, 8, 90, false, true});
           return true;
         }},
        {"Insert silence",
         [&] {
           insert_silence_from_dialog(app, {1.0, 2});
           return true;
         }},
        {"Amp Apply",
         [&] {
           apply_amp(app, {2.0f, 2.0f, 2.0f});
           return true;
         }},
        {"Rename all", [&] {
           rename_all_at_once(app, batch);
           return true;
         }},
        {"Rename one by one", [&] { return rename_and_advance(app, one_by_one, "Snare") && one_by_one.position == 0; }},
        {"Trigger note Next", [&] { return trigger_note_next(app, notes, 40) && notes.position == 0; }},
        {"Marker dialog",
         [&] {
           const Marker r = app.doc->markers[1];
           Marker w = r;
           w.name = "Hat";
           write_marker_dialog_edit(app, 1, opening, w, r);
           return true;
         }},
        {"Replace the exported region",
         [&] {
           answer_message_box(app, shell, Dialog{Dialog::ReplaceExport{"Replace it?", exported, 100, 2000}}, 1);
           return !std::filesystem::exists(exported);
         }},
    };
    for (const auto& [name, answer] : answers) {
      SCOPED_TRACE(name);
      app.status_text.clear();
      const Seen before(app);
      EXPECT_TRUE(answer());
      EXPECT_TRUE(Seen(app) == before);
      EXPECT_EQ(app.edit_text, "Kick");
      EXPECT_EQ(app.status_text, kStopRecordingFirst);
    }
    // The walks' dialogs leave the selection to the user meanwhile.
    const Seen before(app);
    show_current_slice(app, 0, true);
    EXPECT_TRUE(Seen(app) == before);
    end_capture_and_forget_work();
  }
}

TEST_F(CaptureRuleTest, FreeCommandsStillWorkWhileRecording) {
  window_with_work();
  start_recording(app);
  feed_level(4410, 0.5f);
  poll_recorder(app);
  select_work();
  run(K::Copy);
  EXPECT_EQ(app.status_text, "Copied");
  run(K::AddMarker);
  EXPECT_EQ(app.status_text, "Marker added");
  const double len = app.view_len;
  run(K::ZoomIn);
  EXPECT_LT(app.view_len, len);
  EXPECT_TRUE(app.recording);
  EXPECT_EQ(app.undo_stack.back().label, "Record");
}

// A refusal stays readable for as long as the status row shows it: input
// lost meanwhile is told after it (and at Stop), not over it.
TEST_F(CaptureRuleTest, ARefusalStaysReadableWhenInputIsLost) {
  window_with_work();
  start_recording(app);
  feed_level(4410, 0.5f);
  poll_recorder(app);
  run(K::Undo);
  ASSERT_EQ(app.status_text, "Stop recording first");
  app.engine.block_sender.channel->note_lost(441);
  feed_level(441, 0.5f);
  clock->advance(std::chrono::seconds(5));
  poll_recorder(app);
  EXPECT_EQ(app.status_text, "Stop recording first");
  app.engine.block_sender.channel->note_lost(441);
  feed_level(441, 0.5f);
  clock->advance(std::chrono::seconds(2));
  poll_recorder(app);
  EXPECT_NE(app.status_text.find("of input was lost while recording"), std::string::npos) << app.status_text;
  stop_recording(app);
  EXPECT_NE(app.status_text.find("; 0.02 s of input was lost and kept as silence"), std::string::npos)
      << app.status_text;
}

// Closing during a recording or punch-in keeps what was recorded and then
// asks, as closing unsaved audio always does.
TEST_F(CaptureRuleTest, CloseStopsTheRecordingKeepingItThenAsks) {
  enum class Close { Button, CtrlW, Command };
  for (Close how : {Close::Button, Close::CtrlW, Close::Command}) {
    SCOPED_TRACE(static_cast<int>(how));
    FakeShell shell;
    load(1, 0, 0.0f, kRate);
    app.modified = false;
    app.dialog.reset();
    start_recording(app);
    feed_level(4410, 0.5f);
    poll_recorder(app);
    feed_level(2205, 0.5f);  // not yet polled: the stop takes it
    if (how == Close::Button) {
      shell.frame_events.push(CloseRequest{});
      app_update(app, shell);
      EXPECT_EQ(shell.logged("cancel_close"), std::vector<std::string>{"cancel_close"});
    } else if (how == Close::CtrlW) {
      shell.frame_events.push(KeyEvent{'w', 26, Modifiers{.ctrl = true}, true, false});
      app_update(app, shell);
    } else {
      run(K::CloseWindow);
      EXPECT_EQ(gui.closes, 0);
    }
    EXPECT_FALSE(app.recording);
    EXPECT_TRUE(shell.logged("close").empty());
    EXPECT_EQ(app.doc->length(), 6615u);
    EXPECT_EQ(app.undo_stack.back().label, "Record");
    ASSERT_TRUE(app.dialog);
    EXPECT_TRUE(std::holds_alternative<Dialog::SaveBeforeQuit>(app.dialog->kind));
    app.undo_stack.clear();
  }
}

// Keys act while "Save before quitting?" is shown: a recording started
// meanwhile is stopped, kept, before the project is saved.
TEST_F(CaptureRuleTest, SavingFromTheQuitQuestionStopsARecordingStartedMeanwhile) {
  load(1, 0, 0.0f, kRate);
  app.project_path = dir.file("quit.korvane");
  start_recording(app);
  feed_level(4410, 0.5f);
  FakeShell shell;
  answer_message_box(app, shell, Dialog{Dialog::SaveBeforeQuit{}}, 2);
  EXPECT_FALSE(app.recording);
  EXPECT_EQ(app.doc->length(), 4410u);
  EXPECT_FALSE(app.modified);
  EXPECT_TRUE(app.close_after_save);
}

TEST_F(CaptureRuleTest, ClosePunchInFinishesItWithTheSplice) {
  load(1, kRate, 0.2f, kRate);
  punch_in_heard();
  ASSERT_EQ(app.punch_in->spliced_to, 10000u);  // nothing written yet
  run(K::CloseWindow);
  EXPECT_FALSE(app.punch_in);
  EXPECT_EQ(app.status_text, "Punched in 0.10 s (undo with Ctrl+Z)");
  EXPECT_EQ(app.doc->channels[0][12000], 2000.0f);
  ASSERT_TRUE(app.dialog);
  EXPECT_TRUE(std::holds_alternative<Dialog::SaveBeforeQuit>(app.dialog->kind));
}

// Keys act while the question is shown: the take it names is the one
// deleted, whatever moved in the list meanwhile.
TEST_F(CaptureRuleTest, DeleteTakeConfirmationNamesTheTakeByNumber) {
  auto take_doc = [] {
    auto d = std::make_shared<SampleDoc>(new_sample_doc());
    d->channels.assign(1, std::vector<float>(10, 0.1f));
    return d;
  };
  auto numbers = [&] {
    std::vector<uint32_t> n;
    for (const Take& t : app.takes) n.push_back(t.number);
    return n;
  };
  auto confirmed = [&] { return std::get<Dialog::Confirm>(app.dialog->kind).command; };

  // Take 1 on the timeline, takes 2 and 3 kept.
  load(1, 10, 0.3f);
  app.takes = {kept_take(take_doc(), 2), kept_take(take_doc(), 3)};
  app.current_take = 1;
  app.take_counter = 3;
  run(Command::with_index(K::AskDeleteTake, 0));
  ASSERT_TRUE(app.dialog);
  const Command held = confirmed();
  run(K::NewTake);  // take 1 joins the list in front of take 2
  ASSERT_EQ(numbers(), (std::vector<uint32_t>{1, 2, 3}));
  run(held);
  EXPECT_EQ(numbers(), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(app.status_text, "Deleted take 2");

  // The take named is gone when confirmed (loaded onto the timeline).
  run(Command::with_index(K::AskDeleteTake, 1));
  const Command held3 = confirmed();
  run(Command::with_index(K::LoadTake, 1));
  ASSERT_EQ(app.current_take, 3u);
  const std::vector<uint32_t> kept = numbers();
  run(held3);
  EXPECT_EQ(numbers(), kept);
  EXPECT_EQ(app.current_take, 3u);
}

// A recording keeps the duration limit it started with: turning the limit
// off after its ring wrapped leaves the audio in the order it was made.
TEST_F(CaptureRuleTest, DurationLimitIsFixedWhenTheRecordingStarts) {
  load(1, 0, 0.0f, kRate);
  app.rec_duration = {RecDurationLimit::Kind::Megabytes, 0.0084f};  // about 2,200 frames
  const uint64_t limit = recording_limit_frames(app.rec_duration, kRate, 1).value();
  ASSERT_LT(limit, 6u * 441);
  start_recording(app);
  for (int b = 0; b < 10; ++b) {
    feed_level(441, static_cast<float>(b));
    poll_recorder(app);
    if (b == 6) app.rec_duration = {};  // no limit, for the next recording
  }
  stop_recording(app);
  const auto& ch = app.doc->channels[0];
  ASSERT_EQ(ch.size(), limit);
  EXPECT_TRUE(std::is_sorted(ch.begin(), ch.end()));
  EXPECT_EQ(ch.back(), 9.0f);
  app.undo_stack.clear();
  start_recording(app);
  for (int b = 0; b < 12; ++b) feed_level(441, 1.0f);
  stop_recording(app);
  EXPECT_EQ(app.doc->length(), 12u * 441);
}

}  // namespace
}  // namespace korvane
