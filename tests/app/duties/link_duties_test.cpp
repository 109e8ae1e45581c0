#include "app/duties/link_duties.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app_update.h"
#include "app/transport.h"
#include "app_fixture.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "link/link_sender.h"
#include "platform/fake_shell.h"
#include "platform/test_audio_host.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kOwnPid = 5000;
constexpr uint32_t kPeerPid = 5001;

// A window with a test output and a link in a registry of its own, next to
// a second window's endpoint. Sends are recorded, not delivered; received
// commands come over the real socket.
struct LinkDuties : ::testing::Test, AppFixture {
  std::shared_ptr<TestAudioHost> host = std::make_shared<TestAudioHost>("System");
  FakeShell shell;
  fs::path dir;
  std::unique_ptr<LinkEndpoint> peer;
  std::vector<std::pair<uint16_t, LinkCommand>> sent;

  void SetUp() override {
    install_audio_hosts([h = host] { return h; }, [] { return AudioHostPtr(); });
    host->add_device({.name = "Out", .output = test_config(2, 48000, SampleFormat::F32)});
    open_output_stream(app.engine);
    ASSERT_NE(out(), nullptr);
    load(2, 48000, 0.25f, 48000);
    char tmpl[] = "/tmp/korvane-link-duties-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    app.link = LinkEndpoint::start(kOwnPid, dir, {});
    peer = LinkEndpoint::start(kPeerPid, dir, {});
    ASSERT_TRUE(app.link && peer);
    app.link_sender = [this](uint16_t port, const LinkCommand& c) { sent.emplace_back(port, c); };
  }
  void TearDown() override {
    app.link.reset();
    peer.reset();
    app.engine.output_stream.reset();
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    fs::remove_all(dir);
  }

  TestStream* out() const { return host->stream(StreamDirection::Output); }
  EngineShared& s() { return app.shared(); }
  void frame() { app_update(app, shell); }
  // The command arrives over loopback; the delivery returns once it is queued.
  void receive(const LinkCommand& c) { ASSERT_TRUE(deliver_link_command(c, app.link->port())); }
  std::pair<uint16_t, LinkCommand> to_peer(const LinkCommand& c) const { return {peer->port(), c}; }
};

TEST_F(LinkDuties, PlayWhileStoppedStartsUnrampedAndAnswersOnceTheOutputStarts) {
  frame();
  s().position = 1000.0;
  receive(LinkCommand::play(kPeerPid));
  frame();
  EXPECT_TRUE(s().playing);
  EXPECT_EQ(s().play_speed.load(), 1.0f);
  EXPECT_FALSE(s().tape_ramp);
  EXPECT_EQ(app.link_return_pos, 1000.0);
  frame();
  EXPECT_TRUE(sent.empty());  // the output has not started yet
  out()->run_output(2 * 256);
  frame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], to_peer(LinkCommand::started(s().play_heard_at)));
  EXPECT_GT(s().play_heard_at.load(), 1.7e9);
  EXPECT_FALSE(app.started_reply);
  // The ramp stays off for a while after the linked start.
  clock->advance(1400ms);
  frame();
  EXPECT_FALSE(s().tape_ramp);
  clock->advance(200ms);
  frame();
  EXPECT_TRUE(s().tape_ramp);
}

TEST_F(LinkDuties, ReplyIsDroppedWhenPlaybackNeverBegins) {
  frame();
  receive(LinkCommand::play(kPeerPid));
  frame();
  clock->advance(1400ms);
  frame();
  EXPECT_TRUE(app.started_reply);
  clock->advance(200ms);
  frame();
  EXPECT_FALSE(app.started_reply);
  out()->run_output(2 * 256);
  frame();
  EXPECT_TRUE(sent.empty());
}

TEST_F(LinkDuties, PlayWhilePlayingDoesNothing) {
  frame();
  play_pause(app, 1.0f);
  s().position = 3000.0;
  receive(LinkCommand::play(kPeerPid));
  frame();
  EXPECT_TRUE(s().playing);
  EXPECT_FALSE(app.started_reply);
  EXPECT_FALSE(app.link_return_pos);
  out()->run_output(2 * 256);
  frame();
  EXPECT_TRUE(sent.empty());
}

TEST_F(LinkDuties, StopReturnsToWhereTheLinkedPlayStarted) {
  frame();
  s().position = 1000.0;
  receive(LinkCommand::play(kPeerPid));
  frame();
  for (int i = 0; i < 20; ++i) out()->run_output(2 * 512);
  EXPECT_GT(s().position.load(), 1000.0 + 9000.0);
  receive(LinkCommand::stop());
  frame();
  EXPECT_TRUE(s().stopping);
  EXPECT_FALSE(app.link_return_pos);
  // The output ramps down, then goes back.
  for (int i = 0; i < 200 && s().playing; ++i) out()->run_output(2 * 512);
  EXPECT_FALSE(s().playing);
  EXPECT_EQ(s().position.load(), 1000.0);
}

TEST_F(LinkDuties, StopAfterTheWindowsOwnStartPauses) {
  frame();
  play_pause(app, 1.0f);
  for (int i = 0; i < 4; ++i) out()->run_output(2 * 512);
  receive(LinkCommand::stop());
  frame();
  EXPECT_TRUE(s().stopping);
  EXPECT_FALSE(s().return_after_stop);
  for (int i = 0; i < 200 && s().playing; ++i) out()->run_output(2 * 512);
  EXPECT_FALSE(s().playing);
  EXPECT_GT(s().position.load(), 0.0);  // paused where it got to, not sent back
}

TEST_F(LinkDuties, WhileRecordingOnlyTheAwaitedStartedAndRewindCount) {
  frame();
  app.recording = true;
  app.auto_scroll = false;
  receive(LinkCommand::play(kPeerPid));
  frame();
  EXPECT_FALSE(s().playing);
  EXPECT_TRUE(sent.empty());
  // A Started nobody asked for changes nothing.
  receive(LinkCommand::started(1734190000.5));
  frame();
  EXPECT_FALSE(app.pending_trim);
  // The recorder's Play to the linked window makes one Started welcome.
  app.linked_playback = true;
  app.linked_peer_pid = kPeerPid;
  send_link_message(app, kPeerPid, LinkCommand::play(kOwnPid));
  EXPECT_EQ(sent.back(), to_peer(LinkCommand::play(kOwnPid)));
  receive(LinkCommand::started(1734190000.5));
  receive(LinkCommand::started(1734190009.0));  // once per Play
  frame();
  EXPECT_EQ(app.pending_trim, 1734190000.5);
  // Stop while playing is ignored as well.
  s().playing = true;
  receive(LinkCommand::stop());
  frame();
  EXPECT_FALSE(s().stopping);
  s().playing = false;
  // Rewind: to the start, view included.
  s().position = 30000.0;
  app.view_len = 10000.0;
  app.view_start = 20000.0;
  receive(LinkCommand::rewind());
  frame();
  EXPECT_EQ(s().position.load(), 0.0);
  EXPECT_EQ(app.view_start, 0.0);
  EXPECT_EQ(app.view_len, 10000.0);
  // Once the recording ends, an answer still owed is no longer taken.
  send_link_message(app, kPeerPid, LinkCommand::play(kOwnPid));
  app.recording = false;
  frame();
  app.recording = true;
  app.pending_trim.reset();
  receive(LinkCommand::started(1734190020.0));
  frame();
  EXPECT_FALSE(app.pending_trim);
}

TEST_F(LinkDuties, RewindWhilePlayingMovesTheReturnPointToo) {
  frame();
  s().position = 1000.0;
  receive(LinkCommand::play(kPeerPid));
  frame();
  receive(LinkCommand::rewind());
  frame();
  EXPECT_EQ(s().position.load(), 0.0);
  EXPECT_EQ(app.link_return_pos, 0.0);
}

TEST_F(LinkDuties, ClosedLinkedWindowRemovesTheLink) {
  app.linked_playback = true;
  app.linked_peer_pid = kPeerPid;
  frame();
  ASSERT_EQ(app.link_peers.size(), 1u);
  EXPECT_TRUE(app.linked_playback);
  peer.reset();
  clock->advance(1000ms);
  frame();
  EXPECT_TRUE(app.linked_playback);  // not listed again yet
  clock->advance(600ms);
  frame();
  EXPECT_FALSE(app.linked_playback);
  EXPECT_EQ(app.status_text, kLinkRemovedStatus);
}

// A window missing from the cached peer list is looked up on the sender's
// thread (the registry and a probe of each port): sending returns while
// that lookup still waits, the command then reaches the window, and a
// window found nowhere switches the link off in a later frame, only when
// it was the linked one.
TEST_F(LinkDuties, ACacheMissIsLookedUpOnTheSenderThread) {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::pair<uint32_t, std::thread::id>> lookups;
  app.link = LinkEndpoint::start(kOwnPid, dir, {}, [&](uint32_t pid) -> std::optional<uint16_t> {
    std::unique_lock<std::mutex> hold(lock);
    lookups.emplace_back(pid, std::this_thread::get_id());
    changed.notify_all();
    changed.wait(hold, [&] { return released; });
    return pid == kPeerPid ? std::optional<uint16_t>(peer->port()) : std::nullopt;
  });
  ASSERT_TRUE(app.link);
  app.peers_refreshed_at = clock->now();  // the frames below list no peers of their own
  app.linked_playback = true;
  app.linked_peer_pid = 4242;

  send_link_message(app, kPeerPid, LinkCommand::stop());
  send_link_message(app, 4243, LinkCommand::stop());
  send_link_message(app, 4242, LinkCommand::stop());
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, 10s, [&] { return !lookups.empty(); }));
    EXPECT_EQ(lookups[0].first, kPeerPid);
    EXPECT_NE(lookups[0].second, std::this_thread::get_id());
    released = true;
  }
  changed.notify_all();
  EXPECT_TRUE(app.linked_playback);  // not decided here
  EXPECT_TRUE(sent.empty());

  std::vector<LinkCommand> got;
  for (int i = 0; i < 500 && got.empty(); ++i) {
    got = peer->drain();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, std::vector<LinkCommand>{LinkCommand::stop()});
  // 4243 is missing too, but it is not the linked window.
  for (int i = 0; i < 500 && app.linked_playback; ++i) {
    frame();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(app.linked_playback);
  EXPECT_EQ(app.status_text, kLinkRemovedStatus);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(lookups.size(), 3u);
    for (const auto& [pid, thread] : lookups) EXPECT_EQ(thread, lookups[0].second) << pid;
  }
  app.link.reset();  // before the lookup's state goes
}

TEST_F(LinkDuties, ToStartSendsRewindToTheLinkedWindow) {
  frame();
  app.commands.push_back(CommandKind::ToStart);
  frame();
  EXPECT_TRUE(sent.empty());
  app.linked_playback = true;
  app.linked_peer_pid = kPeerPid;
  app.commands.push_back(CommandKind::ToStart);
  frame();
  EXPECT_EQ(sent, (std::vector{to_peer(LinkCommand::rewind())}));
}

TEST_F(LinkDuties, WindowWithoutLinkNeitherSendsNorLists) {
  app.link.reset();
  app.linked_playback = true;
  app.linked_peer_pid = kPeerPid;
  frame();
  send_link_message(app, kPeerPid, LinkCommand::stop());
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(app.link_peers.empty());
  EXPECT_TRUE(app.linked_playback);
}

TEST_F(LinkDuties, RealSendReachesThePeer) {
  app.link_sender = nullptr;
  frame();
  send_link_message(app, kPeerPid, LinkCommand::play(kOwnPid));
  std::vector<LinkCommand> got;
  for (int i = 0; i < 500 && got.empty(); ++i) {
    got = peer->drain();
    if (got.empty()) std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(got, std::vector{LinkCommand::play(kOwnPid)});
}

struct LinkedPlaybackSwitch : AppFixture, ::testing::Test {};

TEST_F(LinkedPlaybackSwitch, LinkedPlaybackChoosesTheRememberedWindowWhileItIsThere) {
  app.link_peers = {LinkPeer{"a", {}, {}, 300, 1}, LinkPeer{"b", {}, {}, 200, 2}};
  app.last_linked_pid = 200;
  linked_playback_click(app);
  EXPECT_TRUE(app.linked_playback);
  EXPECT_EQ(app.linked_peer_pid, 200u);
  linked_playback_click(app);
  EXPECT_FALSE(app.linked_playback);
  EXPECT_EQ(app.last_linked_pid, 200u);  // kept while off
  app.link_peers.pop_back();             // that window went away
  linked_playback_click(app);
  EXPECT_EQ(app.linked_peer_pid, 300u);
  EXPECT_EQ(app.last_linked_pid, 300u);
}

}  // namespace
}  // namespace korvane
