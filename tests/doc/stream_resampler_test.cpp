#include "doc/stream_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "doc/buffer_ops.h"

namespace korvane {
namespace {

using Buf = std::vector<float>;

Buf sine(size_t n, double hz, double rate) {
  Buf b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return b;
}

// Feeds `in` through the stream in blocks of the given sizes (cycled), the
// second channel the input negated, and finishes.
ChannelBuffers stream(const Buf& in, double x, const std::vector<size_t>& sizes) {
  StreamResampler r(x, 2);
  ChannelBuffers out(2);
  size_t at = 0;
  for (size_t b = 0; at < in.size(); ++b) {
    const size_t n = std::min(sizes[b % sizes.size()], in.size() - at);
    ChannelBuffers block(2);
    block.write(0).assign(in.begin() + at, in.begin() + at + n);
    for (float v : block[0]) block.write(1).push_back(-v);
    r.push(block, out);
    at += n;
  }
  r.finish(out);
  return out;
}

float max_difference(const Buf& a, const Buf& b) {
  float d = 0.0f;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// A 1 kHz sine resampled in blocks is the whole input resampled at once:
// nothing marks where one block ended and the next began, for ratios up and
// down, blocks of one frame, empty blocks and blocks shorter than the ratio.
TEST(StreamResampler, BlocksLeaveNoSeam) {
  struct Case {
    uint32_t from, to;
    std::vector<size_t> sizes;
  };
  const Case cases[] = {
      {44100, 48000, {512}},
      {48000, 44100, {512}},
      {44100, 48000, {1, 0, 7, 333, 2}},
      {96000, 22050, {3, 512, 1}},
      {8000, 96000, {1, 5, 64}},
  };
  for (const Case& c : cases) {
    const double x = static_cast<double>(c.to) / static_cast<double>(c.from);
    const Buf in = sine(c.from / 4 + 17, 1000.0, c.from);
    const Buf whole = resample_linear(in, x);
    const ChannelBuffers got = stream(in, x, c.sizes);
    // Below a ratio of 1/2 the stream may settle one output more.
    if (x >= 0.5)
      EXPECT_EQ(got[0].size(), whole.size()) << c.from << " -> " << c.to;
    else
      EXPECT_LE(got[0].size() - whole.size(), 1u) << c.from << " -> " << c.to;
    ASSERT_EQ(got[1].size(), got[0].size());
    EXPECT_LT(max_difference(got[0], whole), 1e-4f) << c.from << " -> " << c.to;
    Buf negated = whole;
    for (float& v : negated) v = -v;
    EXPECT_LT(max_difference(got[1], negated), 1e-4f) << c.from << " -> " << c.to;
  }
}

// Silence fed as a count of frames keeps the read position as a block of
// zeros does.
TEST(StreamResampler, SilenceKeepsThePhase) {
  const double x = 48000.0 / 44100.0;
  const Buf in = sine(3000, 1000.0, 44100);
  Buf with_gap = in;
  std::fill(with_gap.begin() + 1000, with_gap.begin() + 1700, 0.0f);
  const Buf whole = resample_linear(with_gap, x);

  StreamResampler r(x, 1);
  ChannelBuffers out(1);
  r.push({Buf(in.begin(), in.begin() + 1000)}, out);
  r.push_silence(700, out);
  r.push({Buf(in.begin() + 1700, in.end())}, out);
  r.finish(out);
  ASSERT_EQ(out[0].size(), whole.size());
  EXPECT_LT(max_difference(out[0], whole), 1e-4f);
}

// An hour of 44.1 kHz stereo in 512-frame blocks comes out at 48 kHz within
// a frame of its length; blocks are counted, not kept.
TEST(StreamResampler, HourKeepsItsLength) {
  const double x = 48000.0 / 44100.0;
  const uint64_t n = uint64_t{3600} * 44100;
  StreamResampler r(x, 2);
  const ChannelBuffers block(2, sine(512, 1000.0, 44100));
  ChannelBuffers out(2);
  uint64_t frames = 0;
  for (uint64_t at = 0; at < n; at += 512) {
    if (n - at < 512)
      r.push({Buf(block[0].begin(), block[0].begin() + static_cast<ptrdiff_t>(n - at)), block[1]}, out);
    else
      r.push(block, out);
    frames += out[0].size();
    EXPECT_EQ(out[1].size(), out[0].size());
    out.write(0).clear();
    out.write(1).clear();
  }
  r.finish(out);
  frames += out[0].size();
  const double want = std::round(static_cast<double>(n) * 48000.0 / 44100.0);
  EXPECT_LE(std::fabs(static_cast<double>(frames) - want), 1.0) << frames;
  EXPECT_EQ(r.frames_in(), n);
}

}  // namespace
}  // namespace korvane
