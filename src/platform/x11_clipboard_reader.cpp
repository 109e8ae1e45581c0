/*
 * Reads the X clipboard's text over a display connection of its own and delivers it from a worker
 * thread. read_x11_clipboard opens a Connection for one call, which asks the clipboard's owner for
 * UTF8_STRING and then STRING, and collects the reply from a property on its own window, in pieces
 * when the owner uses INCR. ClipboardReader's thread waits for request(), runs that read without
 * holding the mutex, stores the result for take() and then calls done. The destructor sets stop
 * and cancel so that a read under way gives up.
 */
#include "platform/x11_clipboard_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

// One connection to the X server with a window of its own to receive the
// clipboard's text.
class Connection {
 public:
  Connection(const std::string& name, const std::atomic<bool>* cancel)
      : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())), cancel_(cancel) {
    // When the display cannot be opened nothing else is set up; read reports it and the destructor
    // does nothing.
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // PropertyChangeMask delivers the PropertyNotify events that announce each INCR piece in
    // property_text.
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    incr_ = XInternAtom(display_, "INCR", False);
    property_ = XInternAtom(display_, "KORVANE_CLIPBOARD", False);
  }
  ~Connection() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ClipboardRead read(Clock::time_point deadline) {
    if (!display_) return {std::nullopt, "there is no connection to the display"};
    // With no owner the clipboard is empty: an empty string and no error, not a failure.
    if (XGetSelectionOwner(display_, clipboard_) == None) return {std::string(), {}};
    // UTF8_STRING is tried first; if the owner refuses it, STRING follows, which is Latin-1 and is
    // converted below.
    for (Atom target : {utf8_, Atom(XA_STRING)}) {
      XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
      XEvent e;
      // Only the SelectionNotify addressed to window_ ends the wait; any other event read
      // meanwhile is dropped.
      if (!next_event(deadline, e, [&](const XEvent& ev) {
            return ev.type == SelectionNotify && ev.xselection.requestor == window_;
          }))
        return {std::nullopt, "the program that holds it did not answer"};
      if (e.xselection.property == None) continue;  // no text of this kind
      std::optional<std::string> text = property_text(deadline);
      if (!text) return {std::nullopt, "the program that holds it did not send all of it"};
      return {target == utf8_ ? std::move(*text) : latin1_to_utf8(*text), {}};
    }
    return {std::nullopt, "it holds no text"};
  }

 private:
  // Waits for an event that `wanted` accepts, until `deadline`.
  // Gives up early when `cancel` is set, looking at it every tenth of a
  // second.
  template <class Wanted>
  bool next_event(Clock::time_point deadline, XEvent& e, const Wanted& wanted) {
    // Flushing sends the queued conversion request before the wait begins.
    XFlush(display_);
    while (true) {
      while (XPending(display_)) {
        XNextEvent(display_, &e);
        if (wanted(e)) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0 || (cancel_ && cancel_->load())) return false;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      // Waits for the socket to become readable, but for at most 100 ms, so cancel_ is seen soon;
      // with 250 ms left the waits are 100, 100 and then 50.
      poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  }

  // The property's value, taken (deleted) from the window; a large one
  // comes in pieces, each announced by a new value of the property.
  std::optional<std::string> property_text(Clock::time_point deadline) {
    Atom type = None;
    std::string value = take_property(type);
    // A value not of type INCR is the whole text; taking the INCR marker deletes it, which under
    // the ICCCM tells the owner to send the first piece.
    if (type != incr_) return value;
    std::string whole;
    while (true) {
      XEvent e;
      if (!next_event(deadline, e, [&](const XEvent& ev) {
            return ev.type == PropertyNotify && ev.xproperty.window == window_ && ev.xproperty.atom == property_ &&
                   ev.xproperty.state == PropertyNewValue;
          }))
        return std::nullopt;
      const std::string piece = take_property(type);
      if (piece.empty()) return whole;
      whole += piece;
    }
  }

  std::string take_property(Atom& type) {
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    // Asks for up to LONG_MAX/4 32-bit units, which is all of it, and deletes the property once
    // read; the INCR exchange relies on that deletion.
    if (XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      // Only 8-bit data is kept; any other format yields an empty string, and in an INCR transfer
      // that also ends it.
      if (format == 8) out.assign(reinterpret_cast<const char*>(data), items);
      XFree(data);
    }
    return out;
  }

  // Latin-1 bytes are their own code points, so each byte of 0x80 and up becomes two bytes: 0xE9
  // becomes 0xC3 0xA9.
  static std::string latin1_to_utf8(const std::string& latin1) {
    std::string out;
    for (unsigned char c : latin1) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

  Display* display_;
  const std::atomic<bool>* cancel_;
  ::Window window_ = 0;
  Atom clipboard_ = None, utf8_ = None, incr_ = None, property_ = None;
};

}  // namespace

ClipboardRead read_x11_clipboard(const std::string& display, std::chrono::milliseconds patience,
                                 const std::atomic<bool>* cancel) {
  // The deadline is fixed before the display is opened, so the connection's setup counts against
  // patience.
  const Clock::time_point deadline = Clock::now() + patience;
  return Connection(display, cancel).read(deadline);
}

// thread_ is the last member declared, so run() starts only after done_, patience_ and the mutex
// are built.
ClipboardReader::ClipboardReader(std::function<void()> done, std::chrono::milliseconds patience)
    : done_(std::move(done)), patience_(patience), thread_([this] { run(); }) {}

ClipboardReader::~ClipboardReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // cancel_ makes a read under way stop within about a tenth of a second, so join does not wait
    // out the whole patience.
    cancel_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ClipboardReader::request() {
  {
    std::lock_guard lock(mutex_);
    // Clearing result_ keeps take() from handing back a read that came before this request.
    result_.reset();
    asked_ = true;
  }
  wake_.notify_all();
}

std::optional<ClipboardRead> ClipboardReader::take() {
  std::lock_guard lock(mutex_);
  // The exchange leaves result_ empty, so each read is taken once.
  return std::exchange(result_, std::nullopt);
}

void ClipboardReader::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The predicate covers spurious wakeups and also a request made before the wait started.
    wake_.wait(lock, [&] { return stop_ || asked_; });
    if (stop_) return;
    asked_ = false;
    // The lock is released during the read, so request, take and the destructor never wait on the
    // clipboard's owner.
    lock.unlock();
    ClipboardRead read = read_x11_clipboard({}, patience_, &cancel_);
    lock.lock();
    // Asked again meanwhile: the clipboard is read anew for that.
    if (asked_ || stop_) continue;
    result_ = std::move(read);
    // done_ runs without the lock, so it may call take() without deadlocking.
    lock.unlock();
    if (done_) done_();
    lock.lock();
  }
}

}  // namespace korvane
