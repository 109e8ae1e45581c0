/*
 * Tests the state shared between the window thread and the audio thread. The window publishes
 * documents, tempo maps and play-along lists, and the audio side takes them with a try that
 * returns empty while the lock is held. A replaced value that may still be referenced goes onto a
 * retire list, and collect_retired later frees it on the calling thread; the tests check that the
 * audio thread never frees a document. Peak meters, the play-end rule and the bounded monitor
 * queue are covered as well.
 */
#include "engine/engine_shared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace korvane {
namespace {

// A document whose destruction records the thread that freed it.
DocPtr tracked_doc(std::atomic<std::thread::id>* freed_on) {
  // The deleter records which thread freed the document, so a test can tell whether the last
  // reference dropped on the audio thread or on the window thread.
  return DocPtr(new SampleDoc(new_sample_doc()), [freed_on](SampleDoc* d) {
    freed_on->store(std::this_thread::get_id());
    delete d;
  });
}

TEST(EngineShared, StartsWithFreshDocumentAndDefaults) {
  auto shared = make_engine_shared();
  DocPtr doc = engine_document(*shared);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->channels.size(), 2u);
  EXPECT_EQ(doc->length(), 0u);
  EXPECT_EQ(doc->rate, 44100u);
  TempoMapPtr map = engine_tempo_map(*shared);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->rate, 44100.0);
  // At 120 bpm a beat lasts 60 / 120 = 0.5 s, which is 44100 * 0.5 = 22050 samples per beat at
  // position 0.
  EXPECT_DOUBLE_EQ(samples_per_beat_at(*map, 0.0), 44100.0 * 60.0 / 120.0);
  auto takes = try_take_play_along(*shared);
  ASSERT_TRUE(takes);
  EXPECT_TRUE(takes->empty());
  EXPECT_EQ(shared->input_gain.load(), 1.0f);
  EXPECT_EQ(shared->input_rate.load(), 44100u);
  EXPECT_EQ(shared->monitor_prefill.load(), 160u);
  EXPECT_EQ(shared->bpm.load(), 120.0f);
  EXPECT_EQ(shared->beats_per_bar.load(), 4u);
  EXPECT_TRUE(shared->tape_ramp.load());
  EXPECT_FALSE(shared->playing.load());
}

TEST(EngineShared, AudioSideGetsNothingWhileWindowHoldsTheLock) {
  auto shared = make_engine_shared();
  publish_document_to_engine(*shared, std::make_shared<SampleDoc>(new_sample_doc()));
  {
    // Holding the document mutex here stands in for a window that is mid-publish;
    // try_take_document on another thread must come back empty rather than block.
    std::lock_guard hold(shared->doc.mutex());
    DocPtr got;
    std::thread audio([&] { got = try_take_document(*shared); });
    audio.join();
    EXPECT_FALSE(got);
  }
  EXPECT_TRUE(try_take_document(*shared));
}

TEST(EngineShared, PublishReplacesTheDocument) {
  auto shared = make_engine_shared();
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  stamp_audio_change(*doc);
  publish_document_to_engine(*shared, doc);
  EXPECT_EQ(try_take_document(*shared), doc);
}

TEST(EngineShared, ReplacedDocumentIsNeverFreedOnTheAudioThread) {
  auto shared = make_engine_shared();
  std::atomic<std::thread::id> freed_on{};
  publish_document_to_engine(*shared, tracked_doc(&freed_on));

  // The audio thread takes its reference for a buffer, the window publishes a
  // new document meanwhile, then the buffer ends and drops its reference.
  auto pass = std::make_unique<AudioPass>(*shared);
  // This is the audio side's reference for one buffer. The pass is still alive when the new
  // document is published, so the old one is retired instead of freed.
  DocPtr in_render = try_take_document(*shared);
  ASSERT_TRUE(in_render);
  publish_document_to_engine(*shared, std::make_shared<SampleDoc>(new_sample_doc()));
  std::thread audio([&] {
    in_render.reset();
    pass.reset();
  });
  audio.join();
  // Both references were dropped on the audio thread, yet the deleter must not have run: the
  // retire list still holds the old document.
  EXPECT_EQ(freed_on.load(), std::thread::id{}) << "freed by the audio thread";

  // collect_retired frees the retired document on this thread once no pass is running, which
  // leaves the list empty.
  collect_retired(*shared);
  EXPECT_EQ(freed_on.load(), std::this_thread::get_id());
  EXPECT_EQ(retired_count(*shared), 0u);
}

TEST(EngineShared, UnusedOldDocumentIsFreedAtPublish) {
  auto shared = make_engine_shared();
  std::atomic<std::thread::id> freed_on{};
  publish_document_to_engine(*shared, tracked_doc(&freed_on));
  publish_document_to_engine(*shared, std::make_shared<SampleDoc>(new_sample_doc()));
  // With no AudioPass alive, publishing frees the replaced document at once, on the publishing
  // thread.
  EXPECT_EQ(freed_on.load(), std::this_thread::get_id());
}

TEST(EngineShared, TheWindowsOwnReferencesLeaveTheRetireListOnceNoAudioPassRuns) {
  auto shared = make_engine_shared();
  DocPtr kept = std::make_shared<SampleDoc>(new_sample_doc());  // as an undo entry holds it
  publish_document_to_engine(*shared, kept);
  {
    AudioPass pass(*shared);
    publish_document_to_engine(*shared, std::make_shared<SampleDoc>(new_sample_doc()));
    // The two references are the caller's and the retire list's, which is kept because a pass is
    // running.
    EXPECT_EQ(kept.use_count(), 2) << "a running pass may hold it";
  }
  collect_retired(*shared);
  EXPECT_EQ(kept.use_count(), 1) << "nobody but the window holds it: the next change needs no copy";
  EXPECT_EQ(retired_count(*shared), 0u);
}

TEST(EngineShared, ADocumentRetiredTwiceIsFreedOnTheWindowThread) {
  auto shared = make_engine_shared();
  std::atomic<std::thread::id> freed_on{};
  DocPtr a = tracked_doc(&freed_on);
  auto b = std::make_shared<SampleDoc>(new_sample_doc());
  // An audio pass runs throughout, holding the newest document (as take
  // switching publishes A, B, A, C while playing).
  AudioPass pass(*shared);
  // A is retired twice, so it sits on the list twice; the collect below must still free it on this
  // thread.
  publish_document_to_engine(*shared, a);
  publish_document_to_engine(*shared, b);
  publish_document_to_engine(*shared, a);
  a.reset();
  b.reset();
  publish_document_to_engine(*shared, std::make_shared<SampleDoc>(new_sample_doc()));
  DocPtr in_render = try_take_document(*shared);
  collect_retired(*shared);
  EXPECT_EQ(freed_on.load(), std::this_thread::get_id());
}

TEST(EngineShared, RetiredTempoMapAndTakeListWaitForTheAudioThread) {
  auto shared = make_engine_shared();
  TempoMapPtr cached = try_take_tempo_map(*shared);
  PlayAlongListPtr list = try_take_play_along(*shared);
  publish_tempo_map_to_engine(*shared, std::make_shared<const TempoMap>());
  publish_play_along_list_to_engine(*shared, std::make_shared<const PlayAlongList>());
  // The taken copies are still held here, so each publish retires its old value rather than
  // dropping it, giving one tempo map and one list.
  EXPECT_EQ(retired_count(*shared), 2u);
  cached.reset();
  list.reset();
  collect_retired(*shared);
  EXPECT_EQ(retired_count(*shared), 0u);
}

TEST(EngineShared, PeaksAreTakenOnce) {
  auto shared = make_engine_shared();
  raise_peak(shared->output_peaks[0], 0.25f);
  raise_peak(shared->output_peaks[0], 0.75f);
  raise_peak(shared->output_peaks[0], 0.5f);
  // raise_peak keeps the largest value it is given, 0.75, and take_peak returns it and resets the
  // peak to 0.
  EXPECT_EQ(take_peak(shared->output_peaks[0]), 0.75f);
  EXPECT_EQ(take_peak(shared->output_peaks[0]), 0.0f);
}

TEST(EngineShared, PlayEndZeroOrPastLengthMeansTheEnd) {
  struct Case {
    uint64_t play_end, length, expect;
  } cases[] = {{0, 1000, 1000}, {1000, 1000, 1000}, {5000, 1000, 1000}, {400, 1000, 400}};
  for (const auto& c : cases) EXPECT_EQ(effective_play_end(c.play_end, c.length), c.expect) << c.play_end;
}

TEST(MonitorQueue, KeepsOrderAndDropsOldestWhenFull) {
  MonitorQueue q(4);
  StereoFrame in[6];
  for (int i = 0; i < 6; ++i) in[i] = {float(i), -float(i)};
  q.push_back(in, 3);
  // With a capacity of 4, the second push drops the two oldest frames, 0 and 1.
  q.push_back(in + 3, 3);  // 6 into room for 4: frames 2..5 stay
  ASSERT_EQ(q.size(), 4u);
  StereoFrame out[4];
  ASSERT_EQ(q.pop_front(out, 4), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].left, float(i + 2));
  q.push_back(in, 3);
  // The queue now holds frames 0, 1 and 2, and keep_newest(1) leaves only frame 2.
  q.keep_newest(1);
  ASSERT_EQ(q.pop_front(out, 4), 1u);
  EXPECT_EQ(out[0].left, 2.0f);
  q.clear();
  EXPECT_TRUE(q.empty());
}

TEST(MonitorQueue, ClosingTheInputEmptiesTheEnginesQueue) {
  auto shared = make_engine_shared();
  const StereoFrame in[3] = {{1, 1}, {2, 2}, {3, 3}};
  shared->monitor_frames.with([&](MonitorQueue& q) { q.push_back(in, 3); });
  clear_monitor_frames(*shared);
  EXPECT_TRUE(shared->monitor_frames.with([](MonitorQueue& q) { return q.empty(); }));
}

}  // namespace
}  // namespace korvane
