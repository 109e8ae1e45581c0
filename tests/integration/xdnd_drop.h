/*
 * Drives an XDND drop of one file onto a target window from a 1×1 window this code creates and
 * owns. Enter and Position go out first. The first XdndStatus reply triggers XdndDrop. Any
 * SelectionRequest for XdndSelection is answered with the file's URI list, and the drop counts as
 * done only when XdndFinished arrives. The source window is destroyed whether or not that happens
 * within the wait.
 */
#pragma once
// A file dropped on a window as a file manager drops it.
#include "integration/window_harness.h"

namespace korvane::window_test {

inline Atom xdnd_atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Drops `path` on `target` the way a file manager does: XDND version 5
// with one "text/uri-list" entry, answered from a window of our own.
// True once the target reported the drop finished.
inline bool xdnd_drop(Window target, const fs::path& path) {
  Display* d = g_x.display;
  const Window root = DefaultRootWindow(d);
  const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom selection = xdnd_atom(d, "XdndSelection"), uri_list = xdnd_atom(d, "text/uri-list");
  // Owning XdndSelection makes the target's request for the dragged data come to this connection
  // as a SelectionRequest.
  XSetSelectionOwner(d, selection, source, CurrentTime);
  // Every XDND message carries the source window in l[0]. It is flushed at once, so the target
  // sees it before the wait begins.
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = target;
    ev.xclient.message_type = xdnd_atom(d, type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(source);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &ev);
    XFlush(d);
  };
  const Geometry g = geometry(target);
  // The protocol version goes in the top byte of l[1], and the one offered type goes in l[2].
  send("XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
  // The point is the middle of the target's geometry, with x in the high 16 bits and y in the low.
  // For example, x=100, w=200, y=50, h=100 gives (200 << 16) | 100.
  send("XdndPosition", 0, ((g.x + g.w / 2) << 16) | (g.y + g.h / 2), CurrentTime,
       static_cast<long>(xdnd_atom(d, "XdndActionCopy")));
  bool dropped = false, finished = false;
  const std::string uris = "file://" + path.string() + "\r\n";
  wait_for(
      [&] {
        while (XPending(d)) {
          XEvent ev;
          XNextEvent(d, &ev);
          // The `dropped` flag keeps later status replies from sending a second drop.
          if (ev.type == ClientMessage && ev.xclient.message_type == xdnd_atom(d, "XdndStatus") && !dropped) {
            send("XdndDrop", 0, CurrentTime, 0, 0);
            dropped = true;
          } else if (ev.type == ClientMessage && ev.xclient.message_type == xdnd_atom(d, "XdndFinished")) {
            finished = true;
          } else if (ev.type == SelectionRequest) {
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            // The list is written as 8-bit data into whatever property and type the requestor
            // named, and it is then told through SelectionNotify.
            XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
            XEvent n{};
            n.xselection.type = SelectionNotify;
            n.xselection.requestor = r.requestor;
            n.xselection.selection = r.selection;
            n.xselection.target = r.target;
            n.xselection.property = r.property;
            n.xselection.time = r.time;
            XSendEvent(d, r.requestor, False, NoEventMask, &n);
            XFlush(d);
          }
        }
        return finished;
      },
      20s);
  XDestroyWindow(d, source);
  XFlush(d);
  return finished;
}

}  // namespace korvane::window_test
