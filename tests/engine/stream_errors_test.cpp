/*
 * Checks how audio stream errors become lines on standard error and messages for the window.
 * ErrorLineLimit passes one line per kind and text per gap, counting those held back.
 * ErrorDebounce folds a burst into its newest error once a quiet time passes. The callbacks from
 * make_stream_error_callback write the line and post the text to the shared StreamErrorSlot, which
 * cuts it to its room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/stream_errors.h"

namespace korvane {
namespace {

using Clock = ErrorDebounce::Clock;
using std::chrono::milliseconds;

// Distinct texts let a test tell which error of a burst was the one reported.
AudioError numbered(int n) { return audio_error(AudioErrorKind::BackendError, "driver error " + std::to_string(n)); }

// A message is printed after the prefix; an error without one prints its kind's sentence instead.
TEST(StreamErrorLine, MessageOrSentenceAsOneLine) {
  ErrorLineLimit limit;
  ::testing::internal::CaptureStderr();
  write_stream_error_line(audio_error(AudioErrorKind::DeviceBusy, "card unplugged"), limit);
  write_stream_error_line(AudioError{AudioErrorKind::BufferXrun, std::nullopt}, limit);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio stream error: card unplugged\n"
            "audio stream error: A buffer underrun or overrun occurred.\n");
}

// An hour of a stream running late is a thousand errors of one kind: a
// line now and then, never a line each.
TEST(StreamErrorLine, AThousandXrunsWriteAFewLines) {
  ::testing::internal::CaptureStderr();
  // All 1000 arrive within one gap, so at most two lines may come out.
  for (int i = 0; i < 1000; ++i) audio_stream_error_callback(AudioError{AudioErrorKind::BufferXrun, std::nullopt});
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

// Ten repeats 400 ms apart are all held back, and the first line after the gap reports that 10
// were skipped. Limits are kept per kind and text, so a new kind or a new text passes at once with
// nothing counted.
TEST(ErrorLineLimit, OneLineATextEveryFewSecondsCountingThoseBetween) {
  using std::chrono::seconds;
  const ErrorLineLimit::Clock::time_point t0{seconds(100)};
  const AudioError xrun{AudioErrorKind::BufferXrun, std::nullopt};
  ErrorLineLimit limit;
  uint64_t over = 99;
  ASSERT_TRUE(limit.take(xrun, t0, over));
  EXPECT_EQ(over, 0u);
  for (int i = 1; i <= 10; ++i) EXPECT_FALSE(limit.take(xrun, t0 + milliseconds(400 * i), over));
  // Another kind, or another text of the kind, is not held back.
  EXPECT_TRUE(limit.take(audio_error(AudioErrorKind::DeviceNotAvailable, "gone"), t0 + seconds(1), over));
  EXPECT_EQ(over, 0u);
  ASSERT_TRUE(limit.take(xrun, t0 + ErrorLineLimit::kGap, over));
  EXPECT_EQ(over, 10u);
  ASSERT_TRUE(limit.take(audio_error(AudioErrorKind::BufferXrun, "late by 3 periods"), t0 + seconds(6), over));
  EXPECT_EQ(over, 0u);
  // Nothing was held back since the last line, so the count is zero again.
  ASSERT_TRUE(limit.take(xrun, t0 + 3 * ErrorLineLimit::kGap, over));
  EXPECT_EQ(over, 0u);
}

// Each arrival restarts a 500 ms quiet time. The third error, at 200 ms, makes the burst due at
// 700; it reports that newest error once and then clears.
TEST(ErrorDebounce, BurstReportsItsNewestErrorOnceItsQuietTimeIsOver) {
  const Clock::time_point t0{};
  ErrorDebounce d;
  d.arrive(numbered(1), t0);
  EXPECT_FALSE(d.due(t0 + milliseconds(99)));
  d.arrive(numbered(2), t0 + milliseconds(100));
  d.arrive(numbered(3), t0 + milliseconds(200));
  EXPECT_FALSE(d.due(t0 + milliseconds(699)));
  auto e = d.due(t0 + milliseconds(700));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(), "driver error 3");
  EXPECT_FALSE(d.due(t0 + milliseconds(5000)));
}

// A burst of xruns is reported as one line that counts every xrun in it,
// not one for the burst.
TEST(ErrorDebounce, ALineCountsTheErrorsOfItsBurst) {
  const Clock::time_point t0{};
  const AudioError xrun{AudioErrorKind::BufferXrun, std::nullopt};
  ErrorDebounce d;
  // The 3000 errors are spread over 0 to 299 ms, well within one quiet time, so they form a single
  // burst.
  for (int i = 0; i < 3000; ++i) d.arrive(xrun, t0 + milliseconds(i / 10));
  ASSERT_TRUE(d.due(t0 + milliseconds(1000)));
  EXPECT_EQ(d.due_count(), 3000u);
  ErrorLineLimit limit;
  const ErrorLineLimit::Clock::time_point at{std::chrono::seconds(100)};
  uint64_t over = 0;
  // The burst count includes the error the line itself reports: 3000 becomes 2999 more.
  ASSERT_TRUE(limit.take(xrun, at, over, d.due_count()));
  EXPECT_EQ(over, 2999u);
  // The next burst within the gap gets no line; its xruns join the next one.
  for (int i = 0; i < 40; ++i) d.arrive(xrun, t0 + milliseconds(2000));
  ASSERT_TRUE(d.due(t0 + milliseconds(3000)));
  EXPECT_FALSE(limit.take(xrun, at + std::chrono::seconds(1), over, d.due_count()));
  ASSERT_TRUE(limit.take(xrun, at + ErrorLineLimit::kGap, over));
  // The second burst's 40 were held back and are reported by the next line after the gap.
  EXPECT_EQ(over, 40u);
  ::testing::internal::CaptureStderr();
  ErrorLineLimit fresh;
  // A count above one is written as the number of others after the message.
  write_stream_error_line(xrun, fresh, 3000);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio stream error: A buffer underrun or overrun occurred. (2999 more since the last)\n");
}

// A gap longer than 500 ms ends the burst, so each error gets its own report.
TEST(ErrorDebounce, ErrorsFurtherApartThanTheQuietTimeEachReport) {
  const Clock::time_point t0{};
  ErrorDebounce d;
  d.arrive(numbered(1), t0);
  ASSERT_TRUE(d.due(t0 + milliseconds(500)));
  d.arrive(numbered(2), t0 + milliseconds(600));
  auto e = d.due(t0 + milliseconds(1100));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(), "driver error 2");
}

// After close nothing is pending: there is no deadline and nothing becomes due.
TEST(ErrorDebounce, ClosingDropsThePendingError) {
  const Clock::time_point t0{};
  ErrorDebounce d;
  d.arrive(numbered(1), t0);
  d.close();
  EXPECT_FALSE(d.deadline());
  EXPECT_FALSE(d.due(t0 + milliseconds(1000)));
}

// Without coalescing, the line is written at once and the text is posted to the slot; taking it
// empties the slot.
TEST(StreamErrorCallback, ReachesTheWindowAsWellAsStandardError) {
  auto shared = make_engine_shared();
  auto cb = make_stream_error_callback(shared, false);
  ::testing::internal::CaptureStderr();
  cb(audio_error(AudioErrorKind::DeviceNotAvailable, "gone"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: gone\n");
  EXPECT_EQ(shared->stream_error.take(), "gone");
  EXPECT_EQ(shared->stream_error.take(), std::nullopt);
}

// With coalescing, errors 1 and 2 form one burst reported by error 2.
TEST(StreamErrorCallback, CoalescedErrorsArriveOnceAndDropWithTheStream) {
  auto shared = make_engine_shared();
  ::testing::internal::CaptureStderr();
  {
    auto cb = make_stream_error_callback(shared, true);
    cb(numbered(1));
    cb(numbered(2));
    // Polls every 10 ms, for up to two seconds, until the burst's report is posted.
    for (int i = 0; i < 200 && shared->stream_error.posted() == 0; ++i)
      std::this_thread::sleep_for(milliseconds(10));
    cb(numbered(3));  // dropped: the stream goes away within its quiet time
  }
  // The burst's line is its newest error's, counting the one before it.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: driver error 2 (1 more since the last)\n");
  EXPECT_EQ(shared->stream_error.take(), "driver error 2");
}

// A 2000-character text is cut to exactly kTextRoom.
TEST(StreamErrorSlot, LongTextIsCutToItsRoom) {
  StreamErrorSlot slot;
  slot.post(std::string(2000, 'x'));
  EXPECT_EQ(slot.take()->size(), StreamErrorSlot::kTextRoom);
}

}  // namespace
}  // namespace korvane
