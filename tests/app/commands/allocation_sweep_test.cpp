// Memory running out at any single allocation of an everyday action, tried
// at every allocation in turn: the window lives, and either the action got
// done or the window is as it was and says what failed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/app_update.h"
#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "app/commands/take_commands.h"
#include "app/dispatcher.h"
#include "app_fixture.h"
#include "command_fixture.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "io/io_test_support.h"
#include "io/wav_writer.h"
#include "platform/fake_shell.h"
#include "platform/test_audio_host.h"
#include "project/project_test_support.h"
#include "support/allocation_sweep.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = 8000;

// A window as the user left it: a short stereo document with a history on
// both sides, a selection, unsaved changes, and a microphone to record from.
struct Window : AppFixture {
  FakeShell shell;
  std::shared_ptr<TestAudioHost> host = std::make_shared<TestAudioHost>("System");

  Window() {
    install_audio_hosts([h = host] { return h; }, [] { return AudioHostPtr(); });
    host->add_device({.name = "Mic", .input = test_config(1, kRate, SampleFormat::F32)});
    load(2, kRate / 4, 0.25f, kRate);
    run({CommandKind::Reverse, CommandKind::ReversePolarity, CommandKind::Undo});
    app.selection = SampleRange{100, 300};
    app.clipboard = ChannelBuffers(2, std::vector<float>(50, 0.5f));
  }
  ~Window() { install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); }); }

  void run(std::initializer_list<CommandKind> kinds) {
    for (CommandKind k : kinds) app.commands.push_back(Command{k});
    app_update(app, shell);
  }
  // The frame's command step alone, as the frame runs it, on the commands
  // queued before.
  void dispatch() { dispatch_queue(app, app.commands, gui); }

  FakeCommandGui gui;
  // One block of input from the microphone.
  void feed_input(size_t frames, float value = 0.5f) {
    TestStream* in = host->stream(StreamDirection::Input);
    ASSERT_NE(in, nullptr);
    in->run_input_from(std::vector<float>(frames, value));
  }
};

// The audio of the window's document, channel by channel.
std::vector<std::vector<float>> audio_of(const Window& w) {
  std::vector<std::vector<float>> out;
  for (size_t c = 0; c < w.app.doc->channels.size(); ++c) out.push_back(w.app.doc->channels[c]);
  return out;
}

// The files the opens read, made once.
struct Files {
  test::TempDir dir;
  std::string wav = dir.file("short.wav");
  std::string project = dir.file("three takes.korvane");

  Files() {
    EXPECT_FALSE(write_wav(wav, kRate, {std::vector<float>(kRate / 8, 0.5f), std::vector<float>(kRate / 8, -0.5f)},
                           16, false));
    Window w;
    for (uint32_t n = 1; n <= 3; ++n) {
      if (n > 1) new_take(w.app);
      w.load(1, n * 100, static_cast<float>(n) / 4, kRate);
      w.app.modified = true;
    }
    w.app.doc->markers.emplace_back().pos = 50;
    // Settings the project brings that differ from the window's.
    w.app.display = DisplayMode::Spectrum;
    w.app.loop_on = w.app.metronome = w.app.rec_append = true;
    w.app.auto_scroll = w.app.undo_large = false;
    w.app.time_fmt = TimeFormat::Samples;
    w.app.bpm = 97.0f;
    save_project(w.app, project, false);
    EXPECT_FALSE(w.app.dialog);
  }
};

const Files& files() {
  static const Files f;
  return f;
}

struct Sweep : ::testing::Test {
  test::ConfigHome config;
  void SetUp() override { files(); }
};

test::SweptAction<Window> action(std::function<void(Window&)> prepare, std::function<void(Window&)> act,
                                 std::function<bool(Window&)> done, std::string words = {}) {
  return {[prepare] {
            auto w = std::make_unique<Window>();
            if (prepare) prepare(*w);
            return w;
          },
          std::move(act), std::move(done), [](Window& w) -> AppState& { return w.app; },
          // The window goes on: its next frame.
          [](Window& w) { w.run({}); }, std::move(words)};
}

std::function<bool(Window&)> undo_grew() {
  return [](Window& w) { return w.app.undo_stack.size() == 2; };
}

TEST_F(Sweep, OpeningAProjectWithThreeTakes) {
  const auto allocations = test::sweep_allocations(action(
      nullptr, [](Window& w) { open_file(w.app, files().project); },
      [](Window& w) { return w.app.takes.size() == 2 && w.app.project_path; }));
  EXPECT_GT(allocations, 20u);
}

TEST_F(Sweep, OpeningAWav) {
  test::sweep_allocations(action(
      nullptr, [](Window& w) { open_file(w.app, files().wav); },
      [](Window& w) { return w.app.doc->length() == kRate / 8; }));
}

TEST_F(Sweep, Normalize) {
  test::sweep_allocations(action([](Window& w) { w.app.commands.push_back(Command{CommandKind::Normalize}); },
                                 [](Window& w) { w.dispatch(); }, undo_grew(),
                                 "Not enough memory to carry out Normalize"));
}

TEST_F(Sweep, Paste) {
  test::sweep_allocations(action([](Window& w) { w.app.commands.push_back(Command{CommandKind::PasteInsert}); },
                                 [](Window& w) { w.dispatch(); }, undo_grew(),
                                 "Not enough memory to carry out Paste insert"));
}

// A recording with input still waiting in the channel: a frame, or Stop (the
// Record key pressed while recording), writes it into the document. Either
// may fail at any allocation; the blocks it had taken are kept for the next
// try, so the recording a later Stop ends with is the same, sample for
// sample, as one where nothing failed: no block lost, doubled or moved.
TEST_F(Sweep, RecordingWithInputWaiting) {
  struct Setup {
    const char* what;
    std::function<void(Window&)> options;
    // Blocks (each of a value of its own, so that one lost, doubled or out
    // of its place shows) written by a frame before, and left waiting.
    std::vector<float> before, waiting;
    // Only Stop writes more than a frame does here.
    bool only_stop = false;
    // Input samples the host lost after the last block.
    size_t lost_after = 0;
    // Stop makes a form of the recording (woven in, stretched), which it
    // may lack the memory for: the recording is kept as recorded then.
    bool has_form = false;
  };
  const Setup setups[] = {
      {"a recording", nullptr, {0.5f, 0.5f}, {0.1f, 0.2f, 0.3f}},
      // The quiet blocks wait for the loud one, which writes them before it.
      {"a recording waiting for loud input", [](Window& w) { w.app.rec_mode = RecStartMode::OnInput; },
       {0.01f, 0.02f}, {0.03f, 0.3f, 0.2f}},
      // The input is resampled to the document's rate; Stop writes what the
      // resampler still holds.
      {"a recording appended at another rate",
       [](Window& w) {
         w.load(2, kRate / 4, 0.25f, 2 * kRate);
         w.app.rec_append = true;
       },
       {0.5f}, {0.1f, 0.2f, 0.3f}, true},
      // Stop keeps the input lost after the last block as silence.
      {"a recording whose input was lost at its end", nullptr, {0.5f}, {0.1f, 0.2f}, true, kRate / 40},
      // Stop stretches the recording, every channel alike, or keeps it as
      // recorded when memory runs out.
      {"a stereo recording stretched",
       [](Window& w) {
         w.host->add_device({.name = "Stereo mic", .input = test_config(2, kRate, SampleFormat::F32)});
         w.app.input_device = "Stereo mic";
         w.app.next_record_stretch = 1.5;
       },
       {0.5f}, {0.1f, 0.2f, 0.3f}, true, 0, true},
      // Stop weaves the recording into the audio it was recorded over.
      {"a recording woven in", [](Window& w) { w.app.disinterleave_armed = true; }, {-0.5f, 0.5f}, {0.1f, -0.2f},
       true, 0, true},
  };
  struct Ending {
    const char* what;
    bool stop;
    std::function<void(Window&)> act;
    std::function<bool(Window&)> done;
    std::string words;
  };
  const Ending endings[] = {
      {"Stop", true, [](Window& w) { w.dispatch(); }, [](Window& w) { return !w.app.recording; },
       "Not enough memory to carry out Stop"},
      {"a frame", false, [](Window& w) { w.run({}); },
       [](Window& w) {
         return w.app.unwritten_blocks.empty() && !w.app.engine.block_receiver.channel->next_block_samples();
       },
       "Not enough memory to keep the recording"},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    const auto recording = [&setup](Window& w) {
      if (setup.options) setup.options(w);
      w.run({CommandKind::Record});
      ASSERT_TRUE(w.app.recording);
      for (float v : setup.before) w.feed_input(kRate / 40, v);
      w.run({});
      ASSERT_TRUE(w.app.unwritten_blocks.empty());
      for (float v : setup.waiting) w.feed_input(kRate / 40, v);
      if (setup.lost_after) w.app.engine.block_receiver.channel->note_lost(setup.lost_after);
    };
    const auto recorded_by = [&](bool form) {
      Window w;
      recording(w);
      if (!form) {
        w.app.record_stretch.reset();
        w.app.ghost_doc = nullptr;
      }
      w.run({CommandKind::Record});
      EXPECT_FALSE(w.app.recording);
      EXPECT_TRUE(w.app.status_text.starts_with("Recorded ")) << w.app.status_text;
      if (setup.lost_after) {
        EXPECT_TRUE(w.app.status_text.ends_with("lost and kept as silence")) << w.app.status_text;
      }
      return audio_of(w);
    };
    const std::vector<std::vector<float>> recorded = recorded_by(true);
    const std::vector<std::vector<float>> as_recorded = setup.has_form ? recorded_by(false) : recorded;
    if (setup.has_form) {
      ASSERT_NE(recorded, as_recorded);
      ASSERT_EQ(recorded.size(), 2u);
    }
    for (const Ending& ending : endings) {
      if (setup.only_stop && !ending.stop) continue;
      SCOPED_TRACE(ending.what);
      const auto prepare = [&](Window& w) {
        recording(w);
        if (ending.stop) w.app.commands.push_back(Command{CommandKind::Record});
      };
      auto a = action(prepare, ending.act, ending.done, ending.words);
      a.settle = [&](Window& w) {
        if (w.app.recording) w.run({CommandKind::Record});
        EXPECT_FALSE(w.app.recording);
        if (w.app.status_text.ends_with("kept as recorded")) {
          EXPECT_TRUE(setup.has_form);
          EXPECT_EQ(audio_of(w), as_recorded) << "audio of the recording was lost, doubled or moved";
        } else {
          EXPECT_EQ(audio_of(w), recorded) << "audio of the recording was lost, doubled or moved";
        }
        EXPECT_EQ(engine_document(w.app.shared()), w.app.doc);
      };
      EXPECT_GT(test::sweep_allocations(a), 5u);
    }
  }
}

// M during a recording puts a marker straight into the recording's
// document, which the window alone holds, with no undo entry: a failure
// later in the command takes the marker out again and leaves the redo
// history, the unsaved mark and the rest as they were.
TEST_F(Sweep, AMarkerAddedDuringARecording) {
  const auto prepare = [](Window& w) {
    w.run({CommandKind::Record});
    ASSERT_TRUE(w.app.recording);
    w.feed_input(kRate / 20);
    w.run({});
    ASSERT_GT(w.app.doc->length(), 0u);
    // A redo entry the marker takes away.
    UndoEntry redo;
    redo.label = "Reverse";
    redo.doc = std::make_shared<SampleDoc>(new_sample_doc());
    w.app.redo_stack.push_back(std::move(redo));
    w.app.modified = false;
    w.app.commands.push_back(Command{CommandKind::AddMarker});
  };
  auto a = action(prepare, [](Window& w) { w.dispatch(); },
                  [](Window& w) { return w.app.doc->markers.size() == 1 && w.app.status_text == "Marker added"; },
                  "Not enough memory to carry out Add marker");
  a.settle = [](Window& w) {
    w.run({CommandKind::Record});
    EXPECT_FALSE(w.app.recording);
  };
  EXPECT_GT(test::sweep_allocations(a), 2u);
}

// Stop during a punch-in: the blocks still waiting are spliced in and the
// punch-in ends, its audio stretched when a stretch was given. A Stop that
// failed leaves the punch-in running with every block it captured: the next
// Stop gives the same audio as one that never failed. Without the memory to
// stretch, the punch-in is kept as recorded.
TEST_F(Sweep, StoppingAPunchIn) {
  const auto punching_in = [](Window& w, std::optional<double> stretch) {
    w.app.selection = SampleRange{100, 1900};
    w.app.preroll_value = w.app.postroll_value = 0.0;
    w.app.next_record_stretch = stretch;
    w.run({CommandKind::PunchIn});
    ASSERT_TRUE(w.app.punch_in);
    w.feed_input(kRate / 20);
    w.run({});
    // Playback is heard from the moment the first input was captured.
    EngineShared& e = w.app.shared();
    e.play_start_count = e.play_start_count.load() + 1;
    e.play_heard_at = 1000.0;
    e.capture_at = 1000.0;
    w.run({});
    ASSERT_TRUE(w.app.punch_in);
    ASSERT_GT(w.app.punch_in->spliced_to, 100u);
    // Input the Stop still has to splice.
    w.feed_input(kRate / 20);
    w.app.commands.push_back(Command{CommandKind::Stop});
  };
  const auto punched_by = [&](std::optional<double> stretch) {
    Window w;
    punching_in(w, stretch);
    w.dispatch();
    EXPECT_FALSE(w.app.punch_in);
    EXPECT_TRUE(w.app.status_text.starts_with("Punched in 0.10 s")) << w.app.status_text;
    return audio_of(w);
  };
  const auto as_recorded = punched_by(std::nullopt);
  for (const std::optional<double> stretch : {std::optional<double>(), std::optional<double>(1.5)}) {
    SCOPED_TRACE(stretch ? "stretched" : "as recorded");
    const auto punched = punched_by(stretch);
    if (stretch) {
      ASSERT_NE(punched, as_recorded);
    }
    auto a = action([&](Window& w) { punching_in(w, stretch); }, [](Window& w) { w.dispatch(); },
                    [](Window& w) { return !w.app.punch_in; }, "Not enough memory to carry out Stop");
    a.settle = [&](Window& w) {
      if (w.app.punch_in) w.run({CommandKind::Stop});
      EXPECT_FALSE(w.app.punch_in);
      const bool kept = w.app.status_text.ends_with("kept as recorded");
      EXPECT_TRUE(!kept || stretch) << w.app.status_text;
      EXPECT_EQ(audio_of(w), kept ? as_recorded : punched) << "audio of the punch-in was lost";
    };
    EXPECT_GT(test::sweep_allocations(a), 5u);
  }
}

}  // namespace
}  // namespace korvane
