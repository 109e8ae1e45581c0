// Mapping in the reserved room of channels ahead of their writer: the
// mapping threads never disturb a sample already written, every stretch is
// mapped by one thread, and a writer past the room is left to itself.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "doc/sample_reserve.h"

namespace korvane {
namespace {

constexpr std::size_t kStretch = StretchMapper::kStretch;

// Channel c's sample i as the writer writes it.
float value(std::size_t c, std::size_t i) { return static_cast<float>(c * 7 + i % 1009) + 0.5f; }

TEST(StretchMapper, MappingThreadsAheadOfTheWriterLeaveEveryWrittenSampleAsWritten) {
  struct Case {
    const char* name;
    std::size_t channels;
    std::size_t frames;  // reserved, and written
    unsigned mapping_threads;
    std::size_t step;  // samples the writer appends at once
  };
  const Case cases[] = {
      {"stereo, 3.5 stretches, writer in small steps", 2, kStretch * 7 / 2, 3, 1000},
      {"mono, writer in steps across stretch ends", 1, kStretch * 3 + 5, 2, kStretch / 3 + 1},
      {"five channels, no mapping thread", 5, kStretch * 2, 0, 4096},
      {"less than a stretch", 2, 100, 4, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::vector<float>> channels(k.channels);
    std::vector<std::vector<float>*> buffers;
    for (auto& ch : channels) {
      ch.reserve(k.frames);
      buffers.push_back(&ch);
    }
    StretchMapper mapper(buffers, k.frames);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < k.mapping_threads; ++t)
      threads.emplace_back([&] {
        while (mapper.map_next()) {
        }
      });
    std::vector<std::size_t> claimed(k.channels, 0);
    for (std::size_t at = 0; at < k.frames; at += k.step) {
      const std::size_t end = std::min(k.frames, at + k.step);
      for (std::size_t c = 0; c < k.channels; ++c) {
        mapper.claim(c, claimed[c], end - 1);
        for (std::size_t i = at; i < end; ++i) channels[c].push_back(value(c, i));
      }
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(mapper.map_next());
    for (std::size_t c = 0; c < k.channels; ++c) {
      ASSERT_EQ(channels[c].size(), k.frames);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < k.frames; ++i) wrong += channels[c][i] != value(c, i);
      EXPECT_EQ(wrong, 0u) << "channel " << c;
    }
  }
}

TEST(StretchMapper, WriterPastTheRoomAndAfterStopIsLeftToItself) {
  std::vector<float> ch;
  ch.reserve(kStretch + 10);
  StretchMapper mapper({&ch}, kStretch + 10);
  std::size_t claimed = 0;
  mapper.claim(0, claimed, kStretch * 5);  // maps both stretches of the room, then returns
  EXPECT_EQ(claimed, 2u);
  mapper.stop();
  EXPECT_FALSE(mapper.map_next());
  ch.assign(kStretch * 5 + 1, 1.0f);  // moves the buffer: nothing maps it any more
  EXPECT_EQ(ch.back(), 1.0f);
}

// The whole pages within [lo, hi) of the buffer's room.
struct PageSpan {
  std::uintptr_t begin, end, page;
};
PageSpan pages_within(const std::vector<float>& buffer, std::size_t lo, std::size_t hi) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return {(reinterpret_cast<std::uintptr_t>(buffer.data() + lo) + page - 1) & ~(page - 1),
          reinterpret_cast<std::uintptr_t>(buffer.data() + hi) & ~(page - 1), page};
}

// Pages of [lo, hi) of the buffer's room that are in memory.
std::size_t resident_pages(const std::vector<float>& buffer, std::size_t lo, std::size_t hi) {
  const auto [begin, end, page] = pages_within(buffer, lo, hi);
  std::vector<unsigned char> in((end - begin) / page);
  if (::mincore(reinterpret_cast<void*>(begin), end - begin, in.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char b : in) n += b & 1;
  return n;
}

void release_room(std::vector<float>& buffer, std::size_t lo, std::size_t hi) {
  const auto [begin, end, page] = pages_within(buffer, lo, hi);
  ASSERT_EQ(::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED), 0);
}

// A header promising ten stretches of a file that holds one: the mapping
// threads hold in memory only the stretches within their lead of what was
// written, not the whole promise.
TEST(StretchMapper, MappingStaysWithinItsLeadOfTheWriter) {
  std::vector<float> ch;
  ch.reserve(kStretch * 10);
  // The allocator may hand back memory an earlier test left in place: give
  // the room's pages back first, so that only what is mapped here is held.
  release_room(ch, 0, kStretch * 10);
  StretchMapper mapper({&ch}, kStretch * 10, 2);
  std::thread mapping([&] {
    while (mapper.map_next()) {
    }
  });
  std::size_t claimed = 0;
  mapper.claim(0, claimed, kStretch - 1);
  ch.assign(kStretch, 1.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mapper.stop();
  mapping.join();
  EXPECT_GT(resident_pages(ch, kStretch, kStretch * 3), 0u);
  EXPECT_EQ(resident_pages(ch, kStretch * 4, kStretch * 10), 0u);
}

TEST(TouchReserved, MapsOnlyTheRoomPastTheSizeAndChangesNoSample) {
  std::vector<float> ch(3, 2.5f);
  ch.reserve(kStretch * 2);
  touch_reserved(ch, 3, kStretch * 2);
  touch_reserved(ch, kStretch, kStretch * 9);  // clamped to the room
  touch_reserved(ch, 10, 5);                   // empty
  EXPECT_EQ(ch, (std::vector<float>{2.5f, 2.5f, 2.5f}));
}

// Both ways of mapping in, by the kernel's populating where pages are small
// and by writes where huge pages are in effect, bring every page of the
// range into memory (huge pages turned off for this process stand in for a
// system without them).
TEST(TouchReserved, MapsEveryPageWithHugePagesOnAndOff) {
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off ? "huge pages off" : "the system's huge page mode");
    if (off) {
      ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
      EXPECT_FALSE(huge_pages_in_effect());
    }
    std::vector<float> ch;
    reserve_samples(ch, kStretch * 3);
    release_room(ch, 0, kStretch * 3);
    touch_reserved(ch, 0, kStretch * 3);
    const auto [begin, end, page] = pages_within(ch, 0, kStretch * 3);
    EXPECT_EQ(resident_pages(ch, 0, kStretch * 3), (end - begin) / page);
    if (off) ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  }
}

}  // namespace
}  // namespace korvane
