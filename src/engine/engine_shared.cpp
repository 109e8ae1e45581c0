#include "engine/engine_shared.h"

namespace korvane {

namespace {

// 120 BPM at 44,100 Hz, origin 0, 4 beats per bar, no events.
TempoMapPtr initial_tempo_map() {
  return std::make_shared<const TempoMap>(build_tempo_map(120.0f, 44100, 0.0, 4, {}));
}

template <class Ptr>
void publish(EngineShared& shared, TryGuarded<Ptr>& slot, Ptr next) {
  slot.with([&](Ptr& held) { held.swap(next); });
  // `next` now holds the previous reference; it may still be in use by the
  // buffer being rendered, so it is retired rather than dropped.
  shared.retired.retire(std::move(next));
  shared.retired.collect();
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
      play_along_takes(std::make_shared<const PlayAlongList>()) {}

std::shared_ptr<EngineShared> make_engine_shared() { return std::make_shared<EngineShared>(); }

void publish_document_to_engine(EngineShared& shared, DocPtr doc) { publish(shared, shared.doc, std::move(doc)); }

void publish_tempo_map_to_engine(EngineShared& shared, TempoMapPtr map) {
  publish(shared, shared.tempo_map, std::move(map));
}

void publish_play_along_list_to_engine(EngineShared& shared, PlayAlongListPtr list) {
  publish(shared, shared.play_along_takes, std::move(list));
}

void collect_retired(EngineShared& shared) { shared.retired.collect(); }

void clear_monitor_frames(EngineShared& shared) {
  shared.monitor_frames.with([](MonitorQueue& q) { q.clear(); });
}

DocPtr engine_document(EngineShared& shared) {
  return shared.doc.with([](const DocPtr& d) { return d; });
}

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
