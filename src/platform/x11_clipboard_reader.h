#pragma once
// Reads the desktop's clipboard as text on a thread of its own, over a
// connection of its own to the X server, so that the window's thread never
// waits for the clipboard's owner. (SDL's own read waits on the window's
// thread for a second at most, then takes the clipboard over with nothing
// on it: a paste from a busy owner inserted nothing, and the text the user
// copied was gone.)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvane {

struct ClipboardRead {
  std::optional<std::string> text;  // UTF-8; empty when the clipboard is
  std::string error;                // why there is no text
};

class ClipboardReader {
 public:
  // `done` is called on the reader's thread when a read has finished; the
  // owner gets `patience` to answer.
  explicit ClipboardReader(std::function<void()> done,
                           std::chrono::milliseconds patience = std::chrono::seconds(10));
  ~ClipboardReader();
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;

  // Starts a read; a read under way or finished and not taken yet is
  // dropped.
  void request();
  // The finished read, once.
  std::optional<ClipboardRead> take();

 private:
  void run();

  std::function<void()> done_;
  std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false, stop_ = false;
  std::atomic<bool> cancel_ = false;
  std::optional<ClipboardRead> result_;
  std::thread thread_;
};

// The clipboard's text, read over `display` (an X display's name; the
// environment's when empty) within `patience`, unless `cancel` is set.
ClipboardRead read_x11_clipboard(const std::string& display, std::chrono::milliseconds patience,
                                 const std::atomic<bool>* cancel = nullptr);

}  // namespace korvane
