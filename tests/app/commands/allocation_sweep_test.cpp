// Memory running out at any single allocation of an everyday action, tried
// at every allocation in turn: the window lives, and either the action got
// done or the window is as it was and says what failed.
#include <gtest/gtest.h>

#include <memory>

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
  void feed_input(size_t frames) {
    TestStream* in = host->stream(StreamDirection::Input);
    ASSERT_NE(in, nullptr);
    in->run_input_from(std::vector<float>(frames, 0.5f));
  }
};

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

// Stop is the Record key pressed while recording.
TEST_F(Sweep, StoppingARecording) {
  test::sweep_allocations(action(
      [](Window& w) {
        w.run({CommandKind::Record});
        ASSERT_TRUE(w.app.recording);
        w.feed_input(kRate / 10);
        w.run({});
        w.app.commands.push_back(Command{CommandKind::Record});
      },
      [](Window& w) { w.dispatch(); }, [](Window& w) { return !w.app.recording; },
      "Not enough memory to carry out Stop"));
}

}  // namespace
}  // namespace korvane
