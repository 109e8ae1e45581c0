#include "engine/engine_shared.h"

#include <new>

namespace korvane {

namespace {

// 120 BPM at 44,100 Hz, origin 0, 4 beats per bar, no events.
TempoMapPtr initial_tempo_map() {
  return std::make_shared<const TempoMap>(build_tempo_map(120.0f, 44100, 0.0, 4, {}));
}

// Swaps `next` into the slot and retires the reference it replaces: that
// one may still be in use by the buffer being rendered.
template <class Ptr, class List>
void publish(TryGuarded<Ptr>& slot, Ptr next, List& retired) {
  retired.make_room();
  slot.with([&](Ptr& held) { held.swap(next); });
  retired.retire(std::move(next));
}

// Once something is published, letting go of what no audio pass holds any
// more is only tidying: without the memory for it, the next publish or
// frame does it.
void tidy_retired(EngineShared& shared, std::vector<DocPtr>* released) noexcept {
  try {
    collect_retired(shared, released);
  } catch (const std::bad_alloc&) {
  }
}

template <class Ptr>
Ptr try_take(TryGuarded<Ptr>& slot) noexcept {
  Ptr out;
  slot.try_with([&](const Ptr& held) { out = held; });
  return out;
}

}  // namespace

EngineShared::EngineShared()
    : doc(std::make_shared<SampleDoc>(new_sample_doc())),
      tempo_map(initial_tempo_map()),
      play_along_takes(std::make_shared<const PlayAlongList>()) {
  published_doc = doc.with([](const DocPtr& d) { return d; });
}

std::shared_ptr<EngineShared> make_engine_shared() { return std::make_shared<EngineShared>(); }

void publish_document_to_engine(EngineShared& shared, DocPtr doc, std::vector<DocPtr>* released) {
  std::weak_ptr<SampleDoc> published = doc;
  publish(shared.doc, std::move(doc), shared.retired_docs);
  shared.published_doc = std::move(published);
  tidy_retired(shared, released);
}

void make_room_to_publish(EngineShared& shared) { shared.retired_docs.make_room(); }

void publish_tempo_map_to_engine(EngineShared& shared, TempoMapPtr map) {
  publish(shared.tempo_map, std::move(map), shared.retired);
  tidy_retired(shared, nullptr);
}

void publish_play_along_list_to_engine(EngineShared& shared, PlayAlongListPtr list) {
  publish(shared.play_along_takes, std::move(list), shared.retired);
  tidy_retired(shared, nullptr);
}

void collect_retired(EngineShared& shared, std::vector<DocPtr>* released) {
  // A pass that starts after this reading finds only the current slots.
  const bool unread = shared.audio_passes.load() == 0;
  auto docs = shared.retired_docs.collect(unread);
  if (released)
    for (auto& d : docs) released->push_back(std::move(d));
  shared.retired.collect();  // freed here, on this thread
}

size_t retired_count(const EngineShared& shared) { return shared.retired_docs.size() + shared.retired.size(); }

void clear_monitor_frames(EngineShared& shared) {
  shared.monitor_frames.with([](MonitorQueue& q) { q.clear(); });
}

DocPtr engine_document(const EngineShared& shared) { return shared.published_doc.lock(); }

TempoMapPtr engine_tempo_map(EngineShared& shared) {
  return shared.tempo_map.with([](const TempoMapPtr& m) { return m; });
}

DocPtr try_take_document(EngineShared& shared) noexcept { return try_take(shared.doc); }
TempoMapPtr try_take_tempo_map(EngineShared& shared) noexcept { return try_take(shared.tempo_map); }
PlayAlongListPtr try_take_play_along(EngineShared& shared) noexcept { return try_take(shared.play_along_takes); }

void raise_peak(std::atomic<float>& peak, float value) noexcept {
  float cur = peak.load(std::memory_order_relaxed);
  while (value > cur && !peak.compare_exchange_weak(cur, value, std::memory_order_relaxed)) {
  }
}

float take_peak(std::atomic<float>& peak) noexcept { return peak.exchange(0.0f, std::memory_order_relaxed); }

}  // namespace korvane
