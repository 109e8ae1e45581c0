#pragma once
// Letting a stream go without holding the window on its audio server. A
// stream's destructor waits for the server (JACK deactivates and closes the
// client), which takes one period normally but may take minutes when the
// server is stalled or the client was thrown out. The stream is destroyed on
// a closer thread of the process; the window waits for that only as long as
// the bound, which a working server meets even on a busy machine, so that a
// reopen right after finds the old stream gone (JACK would otherwise give the
// new client another name).
#include <atomic>
#include <chrono>
#include <memory>

#include "platform/audio_host.h"

namespace korvane {

inline constexpr std::chrono::milliseconds kStreamCloseWait{2000};

// True when the stream was gone within the bound.
bool close_stream(AudioStreamPtr stream, std::chrono::milliseconds bound = kStreamCloseWait);

// Lets the stream go on a thread of its own and returns at once: a stream
// whose server stopped may hold its thread until the server moves again,
// and nothing else waits behind it. The flag is set once it is gone.
std::shared_ptr<const std::atomic<bool>> close_stream_later(AudioStreamPtr stream);

}  // namespace korvane
