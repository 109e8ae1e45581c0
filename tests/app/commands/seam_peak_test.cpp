// Click-free edits join loud waves without going past them: every sample the
// smoothing corrects stays within the peak of the audio on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "app/commands/audio_edits.h"
#include "app_fixture.h"
#include "support/channel_vectors.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kSide = 64;  // the longest fade on each side of a seam

// A sine, or a chord of three, reaching `peak`.
std::vector<float> wave(size_t len, double hz, double phase, double peak, bool chord) {
  std::vector<float> out(len);
  const double w = 2 * std::numbers::pi * hz / kRate;
  for (size_t i = 0; i < len; ++i) {
    const double t = w * static_cast<double>(i) + phase;
    const double v = chord ? (std::sin(t) + std::sin(t * 1.26) + std::sin(t * 1.5)) / 3 : std::sin(t);
    out[i] = static_cast<float>(peak * v);
  }
  if (chord) {  // scale the chord so its own peak is the one asked for
    float top = 0;
    for (float v : out) top = std::max(top, std::abs(v));
    for (float& v : out) v = static_cast<float>(v * peak / top);
  }
  return out;
}

float peak_of(const std::vector<float>& ch, uint64_t from, uint64_t to) {
  float p = 0;
  for (uint64_t i = from; i < std::min<uint64_t>(to, ch.size()); ++i) p = std::max(p, std::abs(ch[i]));
  return p;
}

struct SeamPeaks : AppFixture, ::testing::Test {
  // Runs one edit on `audio` with smoothing off and on; returns both results.
  std::pair<ChannelVectors, ChannelVectors> both(const ChannelVectors& audio, const std::function<void(bool)>& edit) {
    load(ChannelBuffers(audio), kRate);
    edit(false);
    ChannelVectors raw(app.doc->channels.begin(), app.doc->channels.end());
    load(ChannelBuffers(audio), kRate);
    edit(true);
    return {std::move(raw), ChannelVectors(app.doc->channels.begin(), app.doc->channels.end())};
  }
};

TEST_F(SeamPeaks, NoCorrectedSamplePassesThePeaksItJoins) {
  const unsigned seed = 6801;
  std::mt19937 rng(seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  const double hz[] = {50, 110, 330, 1000, 2500, 5000, 10000};
  auto pick = [&](uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };

  enum Op { Delete, Cut, PasteInsert, PasteReplace, Trim, OpCount };
  const char* names[] = {"Delete", "Cut", "Paste insert", "Paste replace", "Trim"};
  size_t seams = 0, rounds = 0;
  for (; seams < 1000; ++rounds) {
    const Op op = static_cast<Op>(rounds % OpCount);
    const bool chord = rounds % 7 == 3;
    const double f = hz[pick(0, std::size(hz) - 1)];
    const double phase = real(0, 2 * std::numbers::pi);
    const size_t len = 6000;
    ChannelVectors audio = {wave(len, f, phase, 0.99, chord), wave(len, f, phase + 1.3, 0.99, chord)};
    const ChannelBuffers clip = {wave(pick(200, 1500), hz[pick(0, std::size(hz) - 1)], real(0, 6), real(0.3, 0.99),
                                      chord)};
    const uint64_t a = pick(kSide, len - 2000);
    const uint64_t b = a + pick(1, 1500);
    std::vector<uint64_t> at;  // the seams, in the edited audio
    std::function<void(bool)> edit;
    switch (op) {
      case Delete:
      case Cut:
        edit = [&](bool smooth) { (op == Delete ? edit_delete : edit_cut)(app, a, b, smooth); };
        at = {a};
        break;
      case PasteInsert:
        edit = [&](bool smooth) { edit_paste_insert(app, a, clip, smooth); };
        at = {a, a + clip[0].size()};
        break;
      case PasteReplace:
        edit = [&](bool smooth) { edit_paste_replace(app, a, clip, smooth); };
        at = {a, a + clip[0].size()};
        break;
      case Trim:
        edit = [&](bool fade) { edit_trim(app, a, b, fade); };
        break;
      case OpCount: break;
    }
    const auto [raw, smoothed] = both(audio, edit);
    ASSERT_EQ(raw.size(), smoothed.size());
    SCOPED_TRACE(testing::Message() << names[op] << " " << f << " Hz, phase " << phase << ", at " << a << ".." << b
                                    << (chord ? ", chord" : ""));
    for (size_t c = 0; c < raw.size(); ++c) {
      ASSERT_EQ(raw[c].size(), smoothed[c].size());
      for (uint64_t s : at) {
        const float larger = std::max(peak_of(raw[c], s - kSide, s), peak_of(raw[c], s, s + kSide));
        for (uint64_t i = s - kSide; i < std::min<uint64_t>(s + kSide, raw[c].size()); ++i) {
          ASSERT_LE(std::abs(smoothed[c][i]), larger) << "channel " << c << " sample " << i << " of seam " << s;
        }
        if (s + 2 <= raw[c].size()) {
          EXPECT_NEAR(smoothed[c][s - 1], smoothed[c][s], 1e-6f) << "the seam's two samples meet";
        }
      }
      const float whole = peak_of(raw[c], 0, raw[c].size());
      for (uint64_t i = 0; i < raw[c].size(); ++i) {
        // A trim only fades; elsewhere nothing outside the seams' windows changes.
        const bool near = std::any_of(at.begin(), at.end(), [&](uint64_t s) { return i + kSide >= s && i < s + kSide; });
        if (op == Trim) {
          ASSERT_LE(std::abs(smoothed[c][i]), whole) << "channel " << c << " sample " << i;
        } else if (!near) {
          ASSERT_EQ(raw[c][i], smoothed[c][i]) << "channel " << c << " sample " << i;
        }
      }
    }
    seams += at.size();
  }
}

// The shape a seam takes where the audio leaves room: a step still fades
// linearly into the mean from both sides.
TEST_F(SeamPeaks, AStepStillFadesIntoTheMean) {
  ChannelVectors audio(1, std::vector<float>(1000, 0.2f));
  std::fill(audio[0].begin() + 300, audio[0].end(), -0.6f);
  load(ChannelBuffers(audio), kRate);
  edit_delete(app, 200, 300, true);
  EXPECT_FLOAT_EQ(ch(0)[199], -0.2f);
  EXPECT_FLOAT_EQ(ch(0)[200], -0.2f);
  EXPECT_FLOAT_EQ(ch(0)[198], 0.2f - 0.4f * (1.0f - 1.0f / 64.0f));
  EXPECT_FLOAT_EQ(ch(0)[201], -0.6f + 0.4f * (1.0f - 1.0f / 64.0f));
  EXPECT_EQ(ch(0)[135], 0.2f);
  EXPECT_EQ(ch(0)[264], -0.6f);
}

}  // namespace
}  // namespace korvane
