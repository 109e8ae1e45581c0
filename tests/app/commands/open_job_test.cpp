// Opening off the window's thread: the frame never waits for a read, input
// made while the file is read never reaches the document that arrives,
// Escape leaves the window as it was, and a read that never ends holds
// nothing of the window's.
#include "app/commands/open_job.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/app_update.h"
#include "app/commands/dropped_files.h"
#include "app/commands/open_file.h"
#include "app_fixture.h"
#include "engine/audio_system.h"
#include "io/audio_loader.h"
#include "io/io_test_support.h"
#include "io/read_progress.h"
#include "io/wav_writer.h"
#include "platform/fake_shell.h"
#include "platform/keys.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kRate = 1000;

PointerEvent pointer(PointerEvent::Kind kind, Vec2 pos, int button = 1, Vec2 wheel = {}) {
  PointerEvent e;
  e.kind = kind;
  e.pos = pos;
  e.button = button;
  e.wheel = wheel;
  return e;
}

struct OpenJobFixture : ::testing::Test, AppFixture {
  OpenJobFixture() {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    app.open_in_background = true;
    app.wake = [this] { woken.fetch_add(1); };
    EXPECT_FALSE(write_wav(dir.file("one.wav"), kRate, {std::vector<float>(kRate, 0.5f)}, 32, true));
    EXPECT_FALSE(write_wav(dir.file("half.wav"), kRate, {std::vector<float>(kRate / 2, 0.25f)}, 32, true));
  }

  // One frame with these events.
  void frame(std::vector<ShellEvent> events = {}) {
    for (auto& e : events) shell.frame_events.push(std::move(e));
    app_update(app, shell);
    shell.frame_events.clear();
  }
  // Frames until the open ends, a click and a key press in each.
  void frames_until_opened() {
    for (int i = 0; i < 2000 && app.open_job; ++i) {
      frame({pointer(PointerEvent::Kind::Press, {400, 200}),
             pointer(PointerEvent::Kind::Release, {400, 200}), KeyEvent{' ', 0, {}}});
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(app.open_job) << "the open never ended";
  }

  // An open whose read waits until `release` is set, as a file system that
  // does not answer; it then brings a document titled "late".
  void start_held_open(std::shared_future<void> release) {
    start_open_job(app, {dir.file("held.wav"), "held.wav", {}, [release](const std::atomic<bool>&) -> OpenApply {
                           release.wait();
                           return [](AppState& app) {
                             auto doc = std::make_shared<SampleDoc>(new_sample_doc());
                             doc->title = "late";
                             app.doc = doc;
                           };
                         }});
  }

  test::TempDir dir;
  FakeShell shell;
  std::atomic<int> woken{0};
};

TEST_F(OpenJobFixture, TheWindowPaintsWhileItReadsAndDropsInputMadeMeanwhile) {
  SampleDoc& before = load(1, 3 * kRate, 0.1f, kRate);
  app.shared().position = 1234.0;
  open_file(app, dir.file("one.wav"));
  // Nothing changed yet: the read runs on its own thread.
  ASSERT_TRUE(app.open_job);
  EXPECT_EQ(app.doc.get(), &before);
  EXPECT_EQ(app.status_text, "Opening one.wav: 0 s (Esc cancels)");

  // Keys, clicks, wheels, text and drops are taken from the frame before
  // anything acts on them; a move only shows where the pointer is.
  for (ShellEvent e : {ShellEvent{KeyEvent{'z', 0, {.ctrl = true}}}, ShellEvent{TextEvent{"a"}},
                       ShellEvent{pointer(PointerEvent::Kind::Press, {1, 1})},
                       ShellEvent{pointer(PointerEvent::Kind::Wheel, {1, 1}, 0, {0, 1})},
                       ShellEvent{DropEvent{dir.file("half.wav")}}})
    shell.frame_events.push(e);
  shell.frame_events.push(pointer(PointerEvent::Kind::Move, {2, 2}, 0));
  open_job_step(app, shell.events());
  for (size_t i = 0; i + 1 < shell.frame_events.entries().size(); ++i)
    EXPECT_TRUE(shell.frame_events.entries()[i].consumed) << i;
  EXPECT_FALSE(shell.frame_events.entries().back().consumed);
  shell.frame_events.clear();

  frames_until_opened();
  EXPECT_EQ(app.doc->title, "one");
  EXPECT_EQ(app.doc->length(), kRate);
  // The clicks and keys made meanwhile were taken by no one: no play, no
  // play position from a click.
  EXPECT_EQ(app.shared().position.load(), 0.0);
  EXPECT_FALSE(app.shared().playing.load());
  EXPECT_EQ(app.status_text, "Loaded one.wav");
  EXPECT_GE(woken.load(), 1) << "the window was not woken when the read ended";
  // Input reaches the window again once the open has ended.
  shell.frame_events.push(KeyEvent{' ', 0, {}});
  open_job_step(app, shell.events());
  EXPECT_FALSE(shell.frame_events.entries().back().consumed);
  shell.frame_events.clear();
}

TEST_F(OpenJobFixture, EscapeLeavesTheWindowAsItWasWhileTheReadNeverAnswers) {
  SampleDoc& before = load(1, 3 * kRate, 0.1f, kRate);
  app.selection = SampleRange{10, 20};
  std::promise<void> release;
  start_held_open(release.get_future().share());
  // The frames go on while the read waits.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) frame({pointer(PointerEvent::Kind::Press, {10, 10})});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(app.open_job);
  EXPECT_EQ(app.status_text, "Opening held.wav: 0 s (Esc cancels)");
  clock->advance(3s);
  frame();
  EXPECT_EQ(app.status_text, "Opening held.wav: 3 s (Esc cancels)");

  frame({KeyEvent{keys::kEscape, 0, {}}});
  EXPECT_FALSE(app.open_job);
  EXPECT_EQ(app.doc.get(), &before);
  EXPECT_EQ(app.selection, (SampleRange{10, 20}));
  EXPECT_EQ(app.status_text, "Opening held.wav cancelled");
  // The read answers after all: what it brings is dropped.
  release.set_value();
  std::this_thread::sleep_for(50ms);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(app.doc.get(), &before);
}

// Escape while a long file is decoded stops the decoder within the packet
// it holds: counted in packets decoded after the key, not by a timer. The
// decoder waits at its 50th packet for the key, so that a loaded machine
// cannot let it read the whole file before the key is pressed.
TEST_F(OpenJobFixture, EscapeStopsTheDecodingWithinAPacket) {
  SampleDoc& before = load(1, kRate, 0.1f, kRate);
  test::make_fixtures(dir.path(), {{"long.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=120:r=44100"},
                                    {"-c:a", "libmp3lame", "-b:a", "64k"}}});
  const std::string path = dir.file("long.mp3");
  // Shared with the job's thread, which may outlive a failed check.
  struct Decoding {
    std::atomic<int> packets{0};
    std::atomic<bool> escaped{false};
    std::promise<std::string> ended;
  };
  auto decoding = std::make_shared<Decoding>();
  std::future<std::string> result = decoding->ended.get_future();
  start_open_job(app, {path, "long.mp3", {}, [path, decoding](const std::atomic<bool>& given_up) -> OpenApply {
                         const KeepReading wanted = keep_while_wanted(given_up);
                         AudioFileRead read = read_audio_file(path, nullptr, false, [&] {
                           if (decoding->packets.load() == 50)
                             for (int i = 0; i < 60'000 && !decoding->escaped.load(); ++i)
                               std::this_thread::sleep_for(1ms);
                           if (!wanted()) return false;
                           ++decoding->packets;
                           return true;
                         });
                         decoding->ended.set_value(read.doc ? "read whole" : read.doc.error());
                         return {};
                       }});
  for (int i = 0; i < 5000 && decoding->packets.load() < 50; ++i) {
    frame();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GE(decoding->packets.load(), 50) << "the decoding never got going";
  frame({KeyEvent{keys::kEscape, 0, {}}});
  const int at_escape = decoding->packets.load();
  decoding->escaped = true;
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready) << "the decoding never stopped";
  EXPECT_EQ(result.get(), kReadGivenUp);
  EXPECT_LE(decoding->packets.load() - at_escape, 1) << "packets decoded after Escape";
  EXPECT_EQ(app.doc.get(), &before);
  EXPECT_EQ(app.status_text, "Opening long.mp3 cancelled");
}

TEST_F(OpenJobFixture, TheFilesOfOneDropAreEachPutInPlaceInTurn) {
  load(1, 2 * kRate, 0.1f, kRate);
  shell.window.mods = Modifiers{.shift = true};
  frame({DropEvent{dir.file("one.wav")}, DropEvent{dir.file("half.wav")}});
  frames_until_opened();
  ASSERT_EQ(app.doc->length(), 2 * kRate + kRate + kRate / 2);
  ASSERT_EQ(app.doc->markers.size(), 2u);
  EXPECT_EQ(app.doc->markers[0].name, "one");
  EXPECT_EQ(app.doc->markers[0].pos, 2 * kRate);
  EXPECT_EQ(app.doc->markers[1].name, "half");
  EXPECT_EQ(app.doc->markers[1].pos, 3 * kRate);
}

// A drop that put its audio in says what it did, and nothing of a failure.
TEST_F(OpenJobFixture, ADropThatWorkedSaysWhatItDid) {
  load(1, 2 * kRate, 0.1f, kRate);
  shell.window.mods = Modifiers{.shift = true};
  frame({DropEvent{dir.file("one.wav")}});
  frames_until_opened();
  EXPECT_EQ(app.doc->length(), 3 * kRate);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.status_text, "Appended one.wav (1.00 s)");

  shell.window.mods = Modifiers{.alt = true};
  app.selection = SampleRange{kRate, kRate};
  frame({DropEvent{dir.file("half.wav")}});
  frames_until_opened();
  EXPECT_EQ(app.doc->length(), 3 * kRate);
  EXPECT_EQ(app.doc->channels[0][kRate], 0.25f);
  EXPECT_EQ(app.status_text, "Inserted half.wav (0.50 s) in place of the audio there");
}

TEST_F(OpenJobFixture, AFailedReadSaysSoAsAnOpenDoesAndChangesNothing) {
  SampleDoc& before = load(1, kRate, 0.1f, kRate);
  test::write_bytes(dir.file("bad.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
  open_file(app, dir.file("bad.wav"));
  frames_until_opened();
  EXPECT_EQ(app.doc.get(), &before);
  ASSERT_TRUE(app.dialog);
  EXPECT_NE(std::get<Dialog::Error>(app.dialog->kind).message.find("bad.wav"), std::string::npos);
  // No progress stays behind in the status.
  EXPECT_EQ(app.status_text, "Could not open bad.wav");
}

TEST(OpeningStatus, SaysTheNameAndHowFar) {
  EXPECT_EQ(opening_status_text("song.flac", 0.357, 9), "Opening song.flac: 35 % (Esc cancels)");
  EXPECT_EQ(opening_status_text("song.flac", std::nullopt, 9), "Opening song.flac: 9 s (Esc cancels)");
  EXPECT_EQ(waiting_status_text("song.korvane", 12), "Opening song.korvane: waiting 12 s for another Korvane window (Esc cancels)");
}

TEST(ReadProgress, TheOffsetOfADescriptorOnTheFileTellsHowFarItWasRead) {
  test::TempDir dir;
  const std::string path = dir.file("data.bin");
  test::write_bytes(path, std::vector<uint8_t>(4000, 7));
  const std::optional<FileIdentity> file = file_identity(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size, 4000u);
  EXPECT_FALSE(read_fraction(*file)) << "nothing has it open";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(read_fraction(*file)) << "open, not read";
  char buffer[1000];
  ASSERT_EQ(::read(fd, buffer, sizeof buffer), 1000);
  EXPECT_EQ(read_fraction(*file), 0.25);
  ::close(fd);
  EXPECT_FALSE(file_identity(dir.file("missing.bin")));
}

}  // namespace
}  // namespace korvane
