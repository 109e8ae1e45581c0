#include "app/duties/link_duties.h"

#include <algorithm>

#include "app/positions.h"
#include "app/transport.h"
#include "app/window_tempo.h"

namespace korvane {

namespace {

using namespace std::chrono_literals;

// A Play's answer is given up when playback has not begun by then.
constexpr auto kStartedReplyWait = 1500ms;
constexpr auto kPeerRefreshEvery = 1500ms;

std::optional<uint16_t> port_of(const std::vector<LinkPeer>& peers, uint32_t pid) {
  auto it = std::find_if(peers.begin(), peers.end(), [pid](const LinkPeer& p) { return p.pid == pid; });
  if (it == peers.end()) return std::nullopt;
  return it->port;
}

void remove_link(AppState& app) {
  app.linked_playback = false;
  set_status(app, kLinkRemovedStatus);
}

void started_reply(AppState& app, Moment now) {
  if (!app.started_reply) return;
  EngineShared& s = app.shared();
  const StartedReply reply = *app.started_reply;
  if (s.play_start_count.load(std::memory_order_acquire) == reply.play_start_count) {
    if (now - reply.at > kStartedReplyWait) app.started_reply.reset();
    return;
  }
  app.started_reply.reset();
  send_link_message(app, reply.pid, LinkCommand::started(s.play_heard_at.load(std::memory_order_relaxed)));
}

void presence_file(AppState& app) {
  std::string name = app.doc->title.empty() ? "Untitled" : app.doc->title;
  std::optional<LinkPosition> pos;
  if (app.window_pos) pos = LinkPosition{app.window_pos->x, app.window_pos->y};
  if (!presence_changed(*app.link, name, app.bpm, pos)) return;
  app.link->name = std::move(name);
  app.link->bpm = app.bpm;
  app.link->position = pos;
  write_presence_file(*app.link);
}

void refresh_link_peers(AppState& app, Moment now) {
  if (now - app.peers_refreshed_at > kPeerRefreshEvery) {
    app.peers_refreshed_at = now;
    app.link_peers = list_linked_windows(*app.link);
  }
  if (app.linked_playback && !port_of(app.link_peers, app.linked_peer_pid)) remove_link(app);
}

void play_from_link(AppState& app, uint32_t pid, Moment now) {
  EngineShared& s = app.shared();
  if (s.playing) return;
  app.linked_play_at = now;
  s.tape_ramp = false;  // the linked start is heard at once, not ramped in
  uint32_t count = s.play_start_count.load(std::memory_order_acquire);
  play_pause(app, 1.0f);
  if (!s.playing) return;
  app.link_return_pos = s.position.load();
  app.started_reply = StartedReply{now, count, pid};
}

void stop_from_link(AppState& app) {
  EngineShared& s = app.shared();
  if (!s.playing) return;
  std::optional<double> back = app.link_return_pos;
  app.link_return_pos.reset();
  if (!back) {
    play_pause(app, 1.0f);  // started here, not by the link: pause
    return;
  }
  s.stop_return_position = *back;
  s.return_after_stop = true;
  s.stopping = true;
}

void rewind_from_link(AppState& app) {
  EngineShared& s = app.shared();
  // A punch-in's take is written where playback was heard: only the view
  // goes back.
  if (!app.punch_in) {
    s.position = 0.0;
    if (s.playing) app.link_return_pos = 0.0;
  }
  if (app.view_start > 0.0) {
    app.view_start = 0.0;
    clamp_view(app);
  }
}

void handle_link_command(AppState& app, const LinkCommand& command, Moment now) {
  switch (command.kind) {
    // On a punch-in, in every phase, they act as the transport keys do:
    // it ends, keeping what was recorded.
    case LinkCommand::Kind::Play:
      if (app.punch_in)
        play_pause(app, 1.0f);
      else if (!app.recording)
        play_from_link(app, command.pid, now);
      break;
    case LinkCommand::Kind::Stop:
      if (app.punch_in)
        stop_transport(app);
      else if (!app.recording)
        stop_from_link(app);
      break;
    case LinkCommand::Kind::Started:
      // Only the answer to this recording's own Play lines the take up, and
      // only once; a stray or repeated Started would shift it.
      if (app.recording && app.started_awaited) {
        app.pending_trim = command.time;
        app.started_awaited = false;
      }
      break;
    case LinkCommand::Kind::Rewind:
      rewind_from_link(app);
      break;
  }
}

}  // namespace

void send_link_message(AppState& app, uint32_t pid, const LinkCommand& command) {
  if (!app.link) return;
  if (command.kind == LinkCommand::Kind::Play && pid == app.linked_peer_pid) app.started_awaited = true;
  const std::optional<uint16_t> port = port_of(app.link_peers, pid);
  if (!port) {
    // Looking the window up waits on the network: the sender's thread does
    // it, and a window it cannot find comes back through the link's channel.
    app.link->send_to_pid(pid, command);
  } else if (app.link_sender) {
    app.link_sender(*port, command);
  } else {
    app.link->send(*port, command);
  }
}

void link_duties(AppState& app, Moment now) {
  if (!app.recording) app.started_awaited = false;
  started_reply(app, now);
  if (!app.link) return;
  presence_file(app);
  std::vector<LinkCommand> received = app.link->drain();
  for (const uint32_t gone : app.link->drain_missing_peers())
    if (app.linked_playback && gone == app.linked_peer_pid) remove_link(app);
  refresh_link_peers(app, now);
  for (const LinkCommand& command : received) handle_link_command(app, command, now);
}

void linked_playback_click(AppState& app) {
  if (app.linked_playback) {
    app.linked_playback = false;
  } else if (!app.link_peers.empty()) {
    uint32_t chosen = app.link_peers.front().pid;
    if (app.last_linked_pid) {
      const uint32_t last = *app.last_linked_pid;
      if (std::any_of(app.link_peers.begin(), app.link_peers.end(), [&](const LinkPeer& p) { return p.pid == last; }))
        chosen = last;
    }
    app.linked_playback = true;
    app.linked_peer_pid = chosen;
    app.last_linked_pid = chosen;
  }
  adopt_linked_window_tempo(app);
}

}  // namespace korvane
