#include "doc/edits_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>

namespace korvane {
namespace {

using Buf = std::vector<float>;

// Two channels, the second shorter, of values that no edit leaves alone.
SampleDoc two_channels(size_t len0, size_t len1) {
  SampleDoc doc = new_sample_doc();
  doc.channels = {Buf(len0), Buf(len1)};
  for (auto& ch : doc.channels.write_all())
    for (size_t i = 0; i < ch.size(); ++i) ch[i] = std::sin(static_cast<float>(i) * 0.37f) * 0.4f + 0.05f;
  doc.channels.write(1)[7] = -0.8f;  // the peak
  for (auto& ch : doc.channels.write_all()) ch.shrink_to_fit();
  return doc;
}

std::vector<uint32_t> bits(const Buf& b) {
  std::vector<uint32_t> out;
  for (float x : b) out.push_back(std::bit_cast<uint32_t>(x));
  return out;
}

// Each edit against its formula written out plainly, over spans that start
// off a vector boundary and cross the blocks the writing pass works in,
// written in place, into an empty buffer (new memory), into a spare buffer
// longer than the channel and into one a little shorter: always the same
// samples, bit for bit, and the whole channel.
TEST(ValueEdits, WrittenAnywhereTheyEqualTheirFormula) {
  const SampleDoc doc = two_channels(10'000, 6'000);
  using Formula = std::function<float(size_t c, float x, uint64_t i, uint64_t n)>;  // i of n in the span
  double sums[2] = {0, 0};
  const uint64_t s = 3, e = 9'001;
  for (size_t c = 0; c < 2; ++c)
    for (uint64_t i = s; i < std::min<uint64_t>(e, doc.channels[c].size()); ++i) sums[c] += doc.channels[c][i];
  const float means[2] = {static_cast<float>(sums[0] / 8'998.0), static_cast<float>(sums[1] / 5'997.0)};
  const struct {
    const char* what;
    ValueEdit edit;
    Formula want;
  } cases[] = {
      {"reverse polarity", reverse_polarity_edit(doc, s, e), [](size_t, float x, uint64_t, uint64_t) { return -x; }},
      {"gain per channel", gain_edit(doc, s, e, [](size_t c) { return c == 0 ? 0.5f : 3.0f; }),
       [](size_t c, float x, uint64_t, uint64_t) { return x * (c == 0 ? 0.5f : 3.0f); }},
      {"fade in", fade_in_edit(doc, s, e),
       [](size_t, float x, uint64_t i, uint64_t n) { return x * (static_cast<float>(i) / static_cast<float>(n)); }},
      {"fade out", fade_out_edit(doc, s, e),
       [](size_t, float x, uint64_t i, uint64_t n) {
         return x * (1.0f - static_cast<float>(i) / static_cast<float>(n));
       }},
      {"normalize", normalize_edit(doc, s, e), [](size_t, float x, uint64_t, uint64_t) { return x * (1.0f / 0.8f); }},
      {"center", center_edit(doc, s, e), [&](size_t c, float x, uint64_t, uint64_t) { return x - means[c]; }},
  };
  const struct {
    const char* what;
    std::function<Buf(size_t len)> out;  // empty function: in place
  } targets[] = {
      {"in place", {}},
      {"new memory", [](size_t) { return Buf(); }},
      {"a longer spare buffer", [](size_t len) { return Buf(len + 5'000, 9.0f); }},
      {"a slightly shorter spare buffer", [](size_t len) {
         Buf b(len - 3, 9.0f);
         b.reserve(len);
         return b;
       }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.edit.block) << c.what;
    for (const auto& t : targets) {
      for (size_t ch = 0; ch < 2; ++ch) {
        const Buf& in = doc.channels[ch];
        Buf want = in;
        for (uint64_t i = s; i < std::min<uint64_t>(e, in.size()); ++i) want[i] = c.want(ch, in[i], i - s, e - s);
        Buf got;
        if (t.out) {
          got = t.out(in.size());
          write_value_edit(c.edit, ch, in, got);
        } else {
          got = in;
          write_value_edit(c.edit, ch, got, got);
        }
        EXPECT_EQ(bits(got), bits(want)) << c.what << ", " << t.what << ", channel " << ch;
      }
      SampleDoc whole = doc;
      apply_value_edit(whole, c.edit);
      for (size_t ch = 0; ch < 2; ++ch) {
        Buf one = doc.channels[ch];
        write_value_edit(c.edit, ch, one, one);
        EXPECT_EQ(bits(whole.channels[ch]), bits(one)) << c.what;
      }
    }
  }
}

// Long audio is split across a pool's threads, into a spare buffer, in place
// or into fresh memory: the same samples, bit for bit, and the same peak
// wherever it lies.
TEST(ValueEdits, SplitAcrossThreadsTheyWriteTheSame) {
  const size_t len = (size_t{1} << 20) * 3 + 17;
  SampleDoc doc = two_channels(len, 40);
  doc.channels.write(0)[len - 2] = -0.9f;
  ThreadPool pool(3);
  const struct {
    const char* what;
    ValueEdit edit;
    ValueEdit split;
  } cases[] = {
      {"fade in", fade_in_edit(doc, 5, len - 7), fade_in_edit(doc, 5, len - 7)},
      {"normalize", normalize_edit(doc, 5, len), normalize_edit(doc, 5, len, &pool)},
  };
  EXPECT_EQ(span_peak(doc, 0, len, &pool), 0.9f);
  for (const auto& c : cases) {
    const Buf& in = doc.channels[0];
    Buf want(len), spare(len + 3, 9.0f), in_place = in, fresh;
    write_value_edit(c.edit, 0, in, want);
    write_value_edit(c.split, 0, in, spare, &pool);
    write_value_edit(c.split, 0, in_place, in_place, &pool);
    write_value_edit(c.split, 0, in, fresh, &pool);
    EXPECT_EQ(bits(spare), bits(want)) << c.what;
    EXPECT_EQ(bits(fresh), bits(want)) << c.what;
    EXPECT_EQ(bits(in_place), bits(want)) << c.what;
  }
}

// An edit that changes nothing (silence to normalize, an empty span to
// center) copies the channel as it is; a span past a short channel's end
// leaves that channel alone.
TEST(ValueEdits, NothingToChange) {
  SampleDoc quiet = new_sample_doc();
  quiet.channels = {Buf(50, 1e-10f)};
  const SampleDoc doc = two_channels(100, 30);
  const struct {
    const char* what;
    const SampleDoc& doc;
    ValueEdit edit;
    bool changes;
  } cases[] = {
      {"silence", quiet, normalize_edit(quiet, 0, 50), false},
      {"empty span", doc, center_edit(doc, 40, 40), false},
      {"span past the end", doc, gain_edit(doc, 200, 300, [](size_t) { return 2.0f; }), true},
      {"span past the short channel", doc, reverse_polarity_edit(doc, 40, 100), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<bool>(c.edit.block), c.changes) << c.what;
    const Buf& last = c.doc.channels.back();
    Buf out(last.size() + 10, 5.0f);
    write_value_edit(c.edit, c.doc.channels.size() - 1, last, out);
    EXPECT_EQ(bits(out), bits(last)) << c.what;
  }
}

}  // namespace
}  // namespace korvane
