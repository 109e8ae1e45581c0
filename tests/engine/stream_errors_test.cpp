#include <gtest/gtest.h>

#include "engine/stream_errors.h"

namespace korvane {
namespace {

using Clock = ErrorDebounce::Clock;
using std::chrono::milliseconds;

AudioError numbered(int n) { return audio_error(AudioErrorKind::BackendError, "driver error " + std::to_string(n)); }

TEST(StreamErrorLine, MessageOrSentenceAsOneLine) {
  ::testing::internal::CaptureStderr();
  audio_stream_error_callback(audio_error(AudioErrorKind::DeviceBusy, "card unplugged"));
  audio_stream_error_callback(AudioError{AudioErrorKind::BufferXrun, std::nullopt});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio stream error: card unplugged\n"
            "audio stream error: A buffer underrun or overrun occurred.\n");
}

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

TEST(ErrorDebounce, ClosingDropsThePendingError) {
  const Clock::time_point t0{};
  ErrorDebounce d;
  d.arrive(numbered(1), t0);
  d.close();
  EXPECT_FALSE(d.deadline());
  EXPECT_FALSE(d.due(t0 + milliseconds(1000)));
}

TEST(StreamErrorCallback, ReachesTheWindowAsWellAsStandardError) {
  auto shared = make_engine_shared();
  auto cb = make_stream_error_callback(shared, false);
  ::testing::internal::CaptureStderr();
  cb(audio_error(AudioErrorKind::DeviceNotAvailable, "gone"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: gone\n");
  EXPECT_EQ(shared->stream_error.take(), "gone");
  EXPECT_EQ(shared->stream_error.take(), std::nullopt);
}

TEST(StreamErrorCallback, CoalescedErrorsArriveOnceAndDropWithTheStream) {
  auto shared = make_engine_shared();
  ::testing::internal::CaptureStderr();
  {
    auto cb = make_stream_error_callback(shared, true);
    cb(numbered(1));
    cb(numbered(2));
    for (int i = 0; i < 200 && shared->stream_error.posted() == 0; ++i)
      std::this_thread::sleep_for(milliseconds(10));
    cb(numbered(3));  // dropped: the stream goes away within its quiet time
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: driver error 2\n");
  EXPECT_EQ(shared->stream_error.take(), "driver error 2");
}

TEST(StreamErrorSlot, LongTextIsCutToItsRoom) {
  StreamErrorSlot slot;
  slot.post(std::string(2000, 'x'));
  EXPECT_EQ(slot.take()->size(), StreamErrorSlot::kTextRoom);
}

}  // namespace
}  // namespace korvane
