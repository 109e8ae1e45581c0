#include "spectrum/spectrogram_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "app/positions.h"
#include "spectrum/spectrogram_render.h"
#include "ui/recording_painter.h"

namespace korvane {
namespace {

using testing::RecordingPainter;
using testing::Shape;

struct SpectrogramView : ::testing::Test {
  AppState app;
  RecordingPainter painter;
  UiRect lanes{58, 22, 858, 422};  // 800 × 400 pixels at one pixel a point

  void SetUp() override {
    app.display = DisplayMode::Spectrum;
    app.doc = sine_doc(44'100, 1000.0, 44'100);
    app.view_start = 0;
    app.view_len = 44'100;
  }

  static DocPtr sine_doc(uint32_t rate, double hz, size_t length) {
    auto doc = std::make_shared<SampleDoc>();
    doc->rate = rate;
    stamp_audio_change(*doc);
    doc->channels.assign(1, std::vector<float>(length));
    for (size_t i = 0; i < length; ++i)
      doc->channels.write(0)[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate));
    return doc;
  }

  const testing::RecordedTexture* texture() const {
    auto it = painter.textures.find(kSpectrumTexture);
    return it == painter.textures.end() ? nullptr : &it->second;
  }
  std::vector<const Shape*> images() const {
    std::vector<const Shape*> out;
    for (const Shape& s : painter.shapes)
      if (s.kind == Shape::Kind::Image) out.push_back(&s);
    return out;
  }
  void draw() { draw_spectrogram(app, painter, lanes); }
};

TEST_F(SpectrogramView, LoadsOnceThenReusesThePicture) {
  draw();
  ASSERT_NE(texture(), nullptr);
  EXPECT_EQ(texture()->loads, 1);
  EXPECT_EQ(texture()->replacements, 0);
  EXPECT_EQ(texture()->handle.width, 800u);
  EXPECT_EQ(texture()->handle.height, 400u);

  // Repainting, and a view start moved within the same sample.
  app.view_start = 0.25;
  draw();
  app.view_start = 0.75;
  draw();
  EXPECT_EQ(texture()->loads, 1);
  EXPECT_EQ(texture()->replacements, 0);
  const auto shown = images();
  ASSERT_EQ(shown.size(), 3u);
  for (const Shape* s : shown) {
    EXPECT_EQ(s->rect, lanes);
    EXPECT_EQ(s->texture, texture()->handle);
  }
}

TEST_F(SpectrogramView, EveryPartOfTheKeyComputesAnew) {
  struct Change {
    const char* name;
    std::function<void(SpectrogramView&)> apply;
  };
  const Change changes[] = {
      {"gradient", [](SpectrogramView& t) { t.app.gradient = SpecGradient::Matrix; }},
      {"draft on", [](SpectrogramView& t) { t.app.draft = true; }},
      {"draft off", [](SpectrogramView& t) { t.app.draft = false; }},
      {"audio", [](SpectrogramView& t) { t.app.doc = sine_doc(44'100, 1000.0, 44'100); }},
      {"rate", [](SpectrogramView& t) { make_doc_unique(t.app.doc).rate = 22'050; }},
      {"bands", [](SpectrogramView& t) { t.app.bands = 256; }},
      {"natural scale", [](SpectrogramView& t) { t.app.natural_scale = true; }},
      {"natural weight", [](SpectrogramView& t) { t.app.natural_weight = true; }},
      {"enhanced", [](SpectrogramView& t) { t.app.enhanced = true; }},
      {"view start", [](SpectrogramView& t) { t.app.view_start = 1; }},
      {"view length", [](SpectrogramView& t) { t.app.view_len = 22'050; }},
      {"lanes height", [](SpectrogramView& t) { t.lanes.bottom = 300; }},
  };
  draw();
  int replacements = 0;
  for (const Change& c : changes) {
    c.apply(*this);
    draw();
    draw();  // and then nothing more
    EXPECT_EQ(texture()->replacements, ++replacements) << c.name;
  }
  EXPECT_EQ(texture()->loads, 1);
}

TEST_F(SpectrogramView, DraftHalvesTheColumns) {
  app.draft = true;
  draw();
  EXPECT_EQ(texture()->handle.width, 400u);
  EXPECT_EQ(images().back()->rect, lanes);  // stretched over the lanes
  // The pixel size counts device pixels.
  RecordingPainter sharp({-1e6f, -1e6f, 1e6f, 1e6f}, 2.0f);
  draw_spectrogram(app, sharp, lanes);
  EXPECT_EQ(sharp.textures.at(kSpectrumTexture).handle.width, 800u);
  EXPECT_EQ(sharp.textures.at(kSpectrumTexture).handle.height, 800u);
}

TEST_F(SpectrogramView, PictureIsTheVisiblePartOfTheMix) {
  // Two channels: the mix is their mean, and the view maps onto the columns.
  auto doc = std::make_shared<SampleDoc>(*sine_doc(8000, 1000.0, 8000));
  doc->channels.push_back(doc->channels[0]);
  for (float& s : doc->channels.write(1)) s = -s / 2;  // the mean is a quarter of the first
  stamp_audio_change(*doc);
  app.doc = doc;
  app.view_start = 1500.5;
  app.view_len = 4000.9;  // ends at 5501.4: sample 5501
  draw();
  SpectrogramRequest rq;
  auto mix = std::make_shared<std::vector<float>>(doc->channels[0]);
  for (float& s : *mix) s = s / 2.0f + (-s / 2.0f) / 2.0f;
  rq.mono = mix;
  rq.rate = 8000;
  rq.view_start = 1500;
  rq.view_end = 5501;
  rq.size = {800, 400};
  rq.bands = app.bands;
  ThreadPool pool(2);
  const SpectrogramImage want = render_spectrogram(rq, pool);
  ASSERT_EQ(texture()->rgba.size(), want.pixels.size() * 4);
  EXPECT_EQ(std::memcmp(texture()->rgba.data(), want.pixels.data(), texture()->rgba.size()), 0);
}

TEST_F(SpectrogramView, EmptyDocumentPaintsNothing) {
  auto doc = std::make_shared<SampleDoc>();
  doc->channels.assign(2, {});
  app.doc = doc;
  draw();
  EXPECT_EQ(texture(), nullptr);
  EXPECT_TRUE(painter.shapes.empty());
}

TEST_F(SpectrogramView, MonoMixFollowsChannelZeroAndTheAudio) {
  auto doc = std::make_shared<SampleDoc>();
  stamp_audio_change(*doc);
  doc->channels = {{1, 1, 1, 1}, {1, 1}, {1, 1, 1, 1, 1, 1}};
  app.doc = doc;
  const auto mix = refresh_mono_mix(app);
  // Each channel adds a third; the short one nothing past its end, the long
  // one nothing past channel 0's.
  EXPECT_EQ(*mix, (std::vector<float>{1, 1, 2.0f / 3, 2.0f / 3}));
  EXPECT_EQ(refresh_mono_mix(app), mix);  // kept for the audio
  auto marked = std::make_shared<SampleDoc>(*doc);
  marked->markers.emplace_back().pos = 1;
  stamp_marks_change(*marked);
  app.doc = marked;
  EXPECT_EQ(refresh_mono_mix(app), mix);  // marks are not audio
  auto edited = std::make_shared<SampleDoc>(*doc);
  stamp_audio_change(*edited);
  edited->channels = {{0.5f, 0.5f}};
  app.doc = edited;
  EXPECT_EQ(*refresh_mono_mix(app), (std::vector<float>{0.5f, 0.5f}));
}

// A recording tells the mix from where its audio changed, a punch-in the
// stretch it wrote: the mix grows in place (never past what channel 0
// holds), or takes the changed part again, and equals a mix made whole.
TEST_F(SpectrogramView, MonoMixFollowsARecording) {
  auto doc = std::make_shared<SampleDoc>();
  doc->channels = {std::vector<float>(1000, 0.5f), std::vector<float>(1000, -0.25f)};
  stamp_audio_change(*doc);
  app.doc = doc;
  const std::vector<float>* mix = refresh_mono_mix(app).get();
  // Appends, a ring overwrite, and punch-ins that say where their stretch
  // ends (inside the audio, and past its end).
  struct Step {
    uint64_t at, count;
    bool punched = false;
  };
  float v = 0.0f;
  for (const Step st : {Step{1000, 480}, Step{1480, 100'000}, Step{200, 300}, Step{101'480, 1},
                        Step{5'000, 2'000, true}, Step{101'400, 200, true}}) {
    SampleDoc& d = make_doc_unique(app.doc);
    const uint64_t from = d.audio_generation;
    for (auto& ch : d.channels.write_all()) {
      if (ch.size() < st.at + st.count) ch.resize(st.at + st.count);
      for (uint64_t i = st.at; i < st.at + st.count; ++i) ch[i] = (v += 0.001f);
    }
    stamp_audio_change(d);
    note_audio_change(app.mono_mix_cache.change, from, d.audio_generation, st.at,
                      st.punched ? st.at + st.count : UINT64_MAX);
    const auto now = refresh_mono_mix(app);
    EXPECT_EQ(now.get(), mix) << st.at;
    EXPECT_EQ(*now, mix_to_mono_range(d.channels, 0, d.length())) << st.at;
    EXPECT_LE(now->capacity(), d.channels[0].capacity());
  }
  // A hint that does not start at the mix's audio makes it anew.
  SampleDoc& d = make_doc_unique(app.doc);
  d.channels.write(0)[0] = 1.0f;
  stamp_audio_change(d);
  note_audio_change(app.mono_mix_cache.change, 12345, d.audio_generation, d.length());
  EXPECT_EQ(refresh_mono_mix(app)->front(), (1.0f - 0.25f) / 2);
}

}  // namespace
}  // namespace korvane
