#include "platform/jack_client.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace korvane {

struct JackClientLease::Record {
  jack_client_t* client = nullptr;
  std::atomic<bool> lost{false};
  bool released = false;  // under the registry's lock
  JackShutdownHook on_shutdown;
  std::vector<std::shared_ptr<void>> kept;
};

namespace {

using Record = JackClientLease::Record;

struct Registry {
  std::mutex lock;
  std::vector<Record*> live;
  // Clients libjack took back, with what their callbacks were given: never
  // freed, as libjack's threads may have been inside them.
  std::vector<std::unique_ptr<Record>> released;
  // A client lost its server since the last open looked.
  std::atomic<bool> loss_seen{false};
};

Registry& registry() {
  static Registry* r = new Registry;  // reachable for the life of the process
  return *r;
}

void on_shutdown(jack_status_t, const char* reason, void* arg) {
  auto* r = static_cast<Record*>(arg);
  r->lost.store(true, std::memory_order_release);
  registry().loss_seen.store(true, std::memory_order_release);
  if (r->on_shutdown) r->on_shutdown(reason ? reason : "");
}

// Under the lock, before an open that libjack may begin by deleting every
// client the process still has.
void release_live(Registry& reg) {
  for (Record* r : reg.live) {
    r->released = true;
    r->lost.store(true, std::memory_order_release);
  }
  reg.live.clear();
}

}  // namespace

jack_client_t* JackClientLease::handle() const {
  Record* r = record_.load();
  return r ? r->client : nullptr;
}

bool JackClientLease::lost() const {
  Record* r = record_.load();
  return r && r->lost.load(std::memory_order_acquire);
}

void JackClientLease::keep_alive(std::shared_ptr<void> object) {
  if (Record* r = record_.load()) r->kept.push_back(std::move(object));
}

bool JackClientLease::with_client(const std::function<void(jack_client_t*)>& f) const {
  std::lock_guard g(registry().lock);
  Record* r = record_.load();
  if (!r || r->released) return false;
  f(r->client);
  return true;
}

void JackClientLease::reset() {
  if (!record_.load()) return;
  Registry& reg = registry();
  std::lock_guard g(reg.lock);
  Record* r = record_.exchange(nullptr);
  if (!r) return;
  if (r->released) {
    reg.released.emplace_back(r);
    return;
  }
  // No open has passed since a loss: the handle is still this client's.
  // Closing deactivates it first and ends libjack's threads for it, lost
  // or not, so nothing calls into what it kept after this.
  jack_client_close(r->client);
  std::erase(reg.live, r);
  delete r;
}

AudioResult<JackClientLease> open_jack_client(const std::string& server, const char* name,
                                              JackShutdownHook on_shutdown_hook) {
  auto record = std::make_unique<Record>();
  record->on_shutdown = std::move(on_shutdown_hook);
  Registry& reg = registry();
  std::lock_guard g(reg.lock);
  if (reg.loss_seen.exchange(false, std::memory_order_acq_rel)) release_live(reg);
  jack_status_t status{};
  jack_client_t* c = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                      server.c_str());
  // A loss during the open may have reached libjack before it looked; the
  // flag stays for the next open, which will look again.
  if (reg.loss_seen.load(std::memory_order_acquire)) release_live(reg);
  if (!c) {
    if (status & JackServerFailed)
      return audio_error(AudioErrorKind::HostNotAvailable, "The JACK server \"" + server + "\" is not running");
    return AudioError{AudioErrorKind::BackendError, std::nullopt};
  }
  record->client = c;
  jack_on_info_shutdown(c, &on_shutdown, record.get());
  reg.live.push_back(record.get());
  return JackClientLease(record.release());
}

}  // namespace korvane
