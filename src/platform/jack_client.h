#pragma once
// Every JACK client of the process opens and closes here.
//
// libjack keeps one list of the clients of a process. Once any of them has
// lost its server, the process's next jack_client_open closes and deletes
// every client still on that list ("Jack server was closed but clients are
// still allocated, cleanup..."), and may hand the new client the address of
// one it deleted. A handle kept across that open points at freed memory or
// at somebody else's client: deactivating or closing it crashes, or closes
// the wrong client. A lease knows: it closes its client as usual while no
// open has passed since a loss; once one has, it never touches the handle
// again, and whatever the client's callbacks were given stays allocated for
// the life of the process (libjack may still have called into it).
#include <jack/jack.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/audio_host.h"

namespace korvane {

class JackClientLease {
 public:
  struct Record;

  JackClientLease() = default;
  explicit JackClientLease(Record* record) : record_(record) {}
  ~JackClientLease() { reset(); }
  JackClientLease(JackClientLease&& other) noexcept : record_(other.record_.exchange(nullptr)) {}
  JackClientLease& operator=(JackClientLease&& other) noexcept {
    if (this != &other) {
      reset();
      record_.store(other.record_.exchange(nullptr));
    }
    return *this;
  }
  JackClientLease(const JackClientLease&) = delete;
  JackClientLease& operator=(const JackClientLease&) = delete;

  explicit operator bool() const { return record_.load() != nullptr; }
  // The handle, for the client's own callbacks (libjack ends them before it
  // deletes the client) and for calls made under with_client.
  jack_client_t* handle() const;
  // The server shut the client down, or libjack took it back.
  bool lost() const;
  // Kept allocated while libjack may call into it: the argument the
  // client's callbacks were given.
  void keep_alive(std::shared_ptr<void> object);
  // Runs `f(handle)` unless libjack has taken the client back; no client
  // opens or closes meanwhile. False when `f` did not run.
  bool with_client(const std::function<void(jack_client_t*)>& f) const;
  // Closes the client (or lets it go, as above) and empties the lease. It
  // may run on another thread than a with_client of the same lease.
  void reset();

 private:
  std::atomic<Record*> record_{nullptr};
};

// Called once, on a thread of libjack's, when the server shuts the client
// down; `reason` may be empty.
using JackShutdownHook = std::function<void(const char* reason)>;

// Opens a client of `server` that never starts one. A server that does not
// run is HostNotAvailable.
AudioResult<JackClientLease> open_jack_client(const std::string& server, const char* name,
                                              JackShutdownHook on_shutdown = {});

}  // namespace korvane
