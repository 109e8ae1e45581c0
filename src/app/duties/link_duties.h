#pragma once
// Linked playback on the window's side: sending a command to another
// window, and the frame's link step, which answers a Play once playback has
// really begun, keeps the presence file current, notices a vanished linked
// window and carries out the received commands.
#include <cstdint>

#include "app/app_state.h"
#include "link/link_command.h"

namespace korvane {

// The status shown when the linked window can no longer be found.
inline constexpr const char* kLinkRemovedStatus = "The linked window has closed, so the link was removed";

// Sends `command` to the window with process id `pid`, found in the cached
// peer list or else in a fresh listing of the registry. The listing and the
// line are both done on the window's sender thread; this returns at once,
// without touching the network. When no such window exists and it was the
// linked one, a later frame switches linked playback off with a word on the
// status line. Nothing happens without a link.
void send_link_message(AppState& app, uint32_t pid, const LinkCommand& command);

// The frame's link step, in order: the Started reply, the presence file,
// then, with a link, the received commands, the peer list (refreshed at
// most every 1.5 s) and the handling of the commands.
void link_duties(AppState& app, Moment now);

// The Linked playback switch (the toolbar's button, the Record options
// panel's row): off when on; else on with the remembered window when it is
// still there, otherwise the first one.
void linked_playback_click(AppState& app);

}  // namespace korvane
