/*
 * Tests the main canvas's painting through a recording painter and a layers double that writes a
 * note into the same log for each layer call, so indices in the log give the painting order of
 * shapes and layers alike. The fixture draws a two-channel, 4,000-sample document of constant 0.25
 * into an 894 by 400 area. It finds shapes by kind, colour or note name. The tests cover
 * rectangles, clips and order in the Waveform, Spectrum and Dual views; the peak and mono-mix
 * caches that AppState keeps across draws; lane labels; the playhead's range; and the
 * empty-document hint.
 */
#include "ui/main_canvas.h"

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>

#include "recording_painter.h"

namespace korvane {
namespace {

// Only the two fields the canvas reads here are set. Shading covers punch_start up to spliced_to,
// so equal values shade nothing.
PunchInSession punch_session(uint64_t start, uint64_t spliced_to) {
  PunchInSession p;
  p.punch_start = start;
  p.spliced_to = spliced_to;
  return p;
}

using testing::RecordingPainter;
using testing::Shape;

// Marks each layer's place in the painter's log.
struct RecordingLayers : CanvasLayers {
  // Notes go into the painter the canvas draws with, so a note's index among the shapes places
  // that layer call in the painting order without any layer drawing.
  RecordingPainter& log;
  explicit RecordingLayers(RecordingPainter& p) : log(p) {}
  void takes_strip(AppState&, Painter&, UiRect, const ThemePalette&) override { log.note("takes"); }
  void handle_pointer(AppState&, PointerFrame&, const TextMeasurer&, UiRect, UiRect) override { log.note("pointer"); }
  // The style number tells the grid passes apart. Style 0 is the whole lanes in Waveform view, and
  // style 2 is each selection or punch-in pass there. Style 1 is used in the Spectrum and Dual
  // views.
  void time_grid(AppState&, Painter&, UiRect, UiRect, const ThemePalette&, int style) override {
    log.note("grid" + std::to_string(style));
  }
  void spectrogram(AppState&, Painter&, UiRect, const ThemePalette&) override { log.note("spectrogram"); }
  void frequency_labels(AppState&, Painter&, const CanvasLayout&, const ThemePalette&) override {
    log.note("frequencies");
  }
  void amp_preview(AppState&, Painter&, UiRect, float, uint64_t, const ThemePalette&) override { log.note("amp"); }
  void markers(AppState&, Painter&, const CanvasLayout&, const ThemePalette&) override { log.note("markers"); }
  void meter(AppState&, Painter&, const CanvasLayout&, const ThemePalette&, PointerFrame&) override {
    log.note("meter");
  }
  void waveform_strip(AppState&, Painter&, UiRect, const ThemePalette&, PointerFrame&) override { log.note("strip"); }
  void scroller(AppState&, Painter&, UiRect, const ThemePalette&, PointerFrame&) override { log.note("scroller"); }
};

struct CanvasFixture : ::testing::Test {
  AppState app;
  RecordingPainter painter{{0, 0, 2000, 2000}};
  RecordingLayers layers{painter};
  // Lanes 58 .. 858 (800 wide), 22 .. 382; 4,000 samples in view, 5 per point.
  UiRect area{0, 0, 894, 400};
  // These are light-theme colours, which the tests compare shape colours against. One test
  // switches to dark and builds its own palette.
  ThemePalette pal = theme_palette(false);
  CanvasColours own = canvas_colours(false);

  // Each test starts from a fresh two-channel, 4,000-sample document, and tests that need another
  // shape replace app.doc.
  void SetUp() override { app.doc = doc_of(2, 4000); }

  // The document is stamped before it is filled, so it carries an audio generation that the caches
  // in AppState can be compared with.
  static DocPtr doc_of(size_t channels, size_t length) {
    auto doc = std::make_shared<SampleDoc>();
    stamp_audio_change(*doc);
    doc->channels.assign(channels, std::vector<float>(length, 0.25f));
    return doc;
  }
  PointerFrame pointer;
  void draw() { draw_main_view(app, painter, area, layers, pointer); }
  // Index of the first shape matching, or npos.
  template <class Pred>
  size_t first(Pred p, size_t from = 0) const {
    // Scanning from `from` finds the next match after an earlier one, as with the two grid2 notes.
    // std::string::npos serves as the not-found index.
    for (size_t i = from; i < painter.shapes.size(); ++i)
      if (p(painter.shapes[i])) return i;
    return std::string::npos;
  }
  size_t note(const std::string& name, size_t from = 0) const {
    return first([&](const Shape& s) { return s.kind == Shape::Kind::Note && s.text == name; }, from);
  }
  // Rectangles are matched by colour alone. When two share a colour, as the background and margin
  // do, pass the first one's index plus one to reach the second.
  size_t rect_in(Rgba c, size_t from = 0) const {
    return first([&](const Shape& s) { return s.kind == Shape::Kind::Rect && s.colour == c; }, from);
  }
  // Meshes are the waveform lanes, one per channel per pass. The returned pointers stay valid only
  // until painter.shapes changes.
  std::vector<const Shape*> meshes() const {
    std::vector<const Shape*> out;
    for (const auto& s : painter.shapes)
      if (s.kind == Shape::Kind::Mesh) out.push_back(&s);
    return out;
  }
  size_t count_notes(const std::string& name) const {
    return std::count_if(painter.shapes.begin(), painter.shapes.end(),
                         [&](const Shape& s) { return s.kind == Shape::Kind::Note && s.text == name; });
  }
};

// At 5 samples a point from x 58, the selection 1000..2000 maps to x 258..458, the punch-in
// 2500..3000 maps to 558..658, and the playhead at sample 500 maps to 158.
TEST_F(CanvasFixture, WaveformPaintingOrder) {
  app.view_len = 4000;
  app.selection = SampleRange{1000, 2000};
  app.punch_in = punch_session(2500, 3000);
  app.shared().position.store(500.0);
  draw();

  const UiRect lanes{58, 22, 858, 382};
  // The draw writes canvas_width as the lanes' width: 858 - 58 = 800.
  EXPECT_EQ(app.canvas_width, 800.0f);
  size_t bg = rect_in(pal.bg);
  ASSERT_NE(bg, std::string::npos);
  EXPECT_EQ(painter.shapes[bg].rect, lanes);
  size_t ruler = rect_in(pal.surface);
  EXPECT_EQ(painter.shapes[ruler].rect, (UiRect{58, 0, 858, 22}));
  // The margin shares the background's colour, so the search starts after bg.
  size_t margin = rect_in(pal.bg, bg + 1);
  EXPECT_EQ(painter.shapes[margin].rect, (UiRect{0, 22, 58, 382}));
  size_t pointer = note("pointer");
  size_t sel_fill = rect_in(pal.accent_soft);
  EXPECT_EQ(painter.shapes[sel_fill].rect, (UiRect{258, 22, 458, 382}));
  size_t punch_fill = rect_in(own.punch_fill);
  EXPECT_EQ(painter.shapes[punch_fill].rect, (UiRect{558, 22, 658, 382}));
  size_t grid0 = note("grid0");
  size_t grid2a = note("grid2");
  size_t grid2b = note("grid2", grid2a + 1);
  EXPECT_EQ(painter.shapes[grid2a].clip, (UiRect{258, 22, 458, 382}));
  EXPECT_EQ(painter.shapes[grid2b].clip, (UiRect{558, 22, 658, 382}));
  // Order is read from log indices. The ruler and margin come first, then pointer handling, the
  // two fills, the plain grid, and one clipped grid for each highlighted range.
  std::vector<size_t> order{ruler, margin, pointer, sel_fill, punch_fill, grid0, grid2a, grid2b};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
  EXPECT_LT(bg, ruler);

  // Lanes: two plain, two in the selection colour clipped to it, two in the
  // punch-in colour clipped to it.
  auto m = meshes();
  // Six meshes means the two channels are drawn in three passes, and each pass begins at an even
  // index.
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0]->colour, pal.text_faint);
  EXPECT_EQ(m[2]->colour, own.selection_wave);
  EXPECT_EQ(m[2]->clip, (UiRect{258, 22, 458, 382}));
  EXPECT_EQ(m[4]->colour, own.punch_wave);
  EXPECT_EQ(m[4]->clip, (UiRect{558, 22, 658, 382}));

  size_t amp = note("amp");
  size_t label = first([](const Shape& s) { return s.kind == Shape::Kind::Text && s.text == "L 0 dB"; });
  size_t markers = note("markers");
  size_t tri = first([](const Shape& s) { return s.kind == Shape::Kind::Triangle; });
  size_t meter = note("meter");
  size_t scroller = note("scroller");
  // The left-edge dashes are told apart from the lane separators by colour: border scaled by 0.8
  // here, against 0.6 for separators in LaneLabels.
  size_t dash = first([&](const Shape& s) { return s.kind == Shape::Kind::Line && s.colour == scale_colour(pal.border, 0.8f); });
  order = {grid2b, amp, label, markers, tri, meter, scroller, dash};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
  // The Waveform view calls neither the waveform-strip layer nor the spectrogram layer.
  EXPECT_EQ(note("strip"), std::string::npos);
  EXPECT_EQ(note("spectrogram"), std::string::npos);

  // Clips: the body to the lanes' right edge; marks over the ruler too;
  // the meter over the whole canvas.
  EXPECT_EQ(painter.shapes[bg].clip, (UiRect{0, 0, 858, 400}));
  // The triangle's clip starts at y 0 so it can reach over the ruler, but it stops at the lanes'
  // left edge and their bottom at 382.
  EXPECT_EQ(painter.shapes[tri].clip, (UiRect{58, 0, 858, 382}));
  EXPECT_EQ(painter.shapes[meter].clip, (UiRect{0, 0, 894, 400}));
  const Shape& t = painter.shapes[tri];
  // The first and last points, (152, 13) and (158, 23), bracket the playhead's x of 58 + 500/5 =
  // 158 and cross the ruler's bottom at y 22.
  EXPECT_EQ(t.points[0], (Pt{152, 13}));
  EXPECT_EQ(t.points[2], (Pt{158, 23}));
  EXPECT_EQ(t.colour, pal.text);
  // Selection edges, 1.5 wide in accent, before the markers.
  size_t edge = first([&](const Shape& s) { return s.kind == Shape::Kind::Line && s.colour == pal.accent; });
  EXPECT_LT(edge, markers);
  EXPECT_FLOAT_EQ(painter.shapes[edge].width, 1.5f);
  // The left edge sits at 58 + 1000/5 = 258.
  EXPECT_FLOAT_EQ(painter.shapes[edge].points[0].x, 258.0f);
  // Dashes down the lanes' left edge, 4 long with gaps of 3.
  EXPECT_FLOAT_EQ(painter.shapes[dash].points[0].y, 0.0f);
  EXPECT_FLOAT_EQ(painter.shapes[dash].points[1].y, 4.0f);
  // Drawing must leave the clip stack at depth 1, so every clip the canvas pushes must be popped.
  EXPECT_EQ(painter.clip_depth(), 1u);
}

// The Spectrum view draws no lane meshes and no Waveform-style fills, and the punch-in gets no
// shading. The selection shows as one fill of accent_soft scaled to 0.35, plus its edges.
TEST_F(CanvasFixture, SpectrumViewShowsSelectionByFillAndEdgesOnly) {
  app.display = DisplayMode::Spectrum;
  app.view_len = 4000;
  app.selection = SampleRange{1000, 2000};
  app.punch_in = punch_session(2500, 3000);
  area = {0, 0, 894, 600};
  draw();
  EXPECT_TRUE(meshes().empty());
  EXPECT_EQ(rect_in(own.punch_fill), std::string::npos);
  EXPECT_EQ(rect_in(pal.accent_soft), std::string::npos);
  size_t spectro = note("spectrogram");
  size_t grid1 = note("grid1");
  size_t freq = note("frequencies");
  size_t fill = rect_in(scale_colour(pal.accent_soft, 0.35f));
  size_t strip = note("strip");
  size_t scroller = note("scroller");
  std::vector<size_t> order{note("pointer"), spectro, grid1, freq, fill, note("markers"), strip, scroller};
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);
  EXPECT_NE(strip, std::string::npos);
  // There is a single style-1 grid pass, so the punch-in gets no grid of its own in this view.
  EXPECT_EQ(count_notes("grid1"), 1u);
}

// The Dual view draws the 0.35 fill twice and the style-1 grid twice, once more than the Spectrum
// view. Its meshes skip the selection pass.
TEST_F(CanvasFixture, DualViewFillsTwiceAndGridsThePunchIn) {
  app.display = DisplayMode::Dual;
  app.view_len = 4000;
  app.selection = SampleRange{1000, 2000};
  app.punch_in = punch_session(2500, 3000);
  draw();
  Rgba soft35 = scale_colour(pal.accent_soft, 0.35f);
  size_t fill1 = rect_in(soft35);
  size_t fill2 = rect_in(soft35, fill1 + 1);
  ASSERT_NE(fill2, std::string::npos);
  EXPECT_EQ(count_notes("grid1"), 2u);
  auto m = meshes();
  ASSERT_EQ(m.size(), 4u);  // plain lanes and punch-in lanes; no selection pass
  // In this view the plain lanes take a fixed colour rather than text_faint.
  EXPECT_EQ(m[0]->colour, (Rgba{24, 30, 45, 204}));
  EXPECT_EQ(m[2]->colour, own.punch_wave);
  EXPECT_EQ(note("frequencies"), std::string::npos);  // labels are the lanes'
}

// With a ghost document, the plain pass draws the 8,000-sample ghost in text_dim scaled to 0.8.
// The selection and punch-in passes follow as usual.
TEST_F(CanvasFixture, GhostLanesUnderTheLiveRecordingAndCacheKept) {
  app.view_len = 4000;
  app.selection = SampleRange{1000, 2000};
  app.punch_in = punch_session(2500, 3000);
  app.ghost_doc = doc_of(2, 8000);
  draw();
  auto m = meshes();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0]->colour, scale_colour(pal.text_dim, 0.8f));
  EXPECT_EQ(m[2]->colour, (Rgba{117, 23, 110, 140}));
  EXPECT_EQ(m[4]->colour, own.punch_wave);
  // The live peak cache is stamped with the live document's generation, and the live document
  // keeps its own 4,000 samples.
  EXPECT_EQ(app.peak_cache.audio_generation, app.doc->audio_generation);
  EXPECT_EQ(app.doc->channels[0].size(), 4000u);
  // The ghost keeps peaks of its own while the live audio changes under it.
  ASSERT_TRUE(app.ghost_peak_cache.lanes);
  EXPECT_EQ(app.ghost_peak_cache.audio_generation, app.ghost_doc->audio_generation);
  const PeakLane* ghost_lane = app.ghost_peak_cache.lanes->data();
  // make_doc_unique gives the test a document it may write to. Stamping it moves only the live
  // generation on.
  SampleDoc& live = make_doc_unique(app.doc);
  live.channels.write(0)[10] = 0.9f;
  stamp_audio_change(live);
  draw();
  // The ghost lanes' storage is the same object as before, so the ghost cache was not rebuilt.
  EXPECT_EQ(app.ghost_peak_cache.lanes->data(), ghost_lane);
  EXPECT_EQ(app.peak_cache.audio_generation, app.doc->audio_generation);
  // Without a ghost its peaks go.
  app.ghost_doc = nullptr;
  draw();
  // Clearing ghost_doc drops the ghost's cached lanes on the next draw.
  EXPECT_FALSE(app.ghost_peak_cache.lanes);
}

// The mono mix is as long as a channel: kept while a view shows the
// spectrogram, let go as soon as the Waveform view is drawn.
TEST_F(CanvasFixture, MonoMixLivesOnlyWithTheSpectrogram) {
  // Each pass plants a current mono mix before drawing. A null afterwards therefore means the draw
  // released it, and a non-null means it was kept.
  for (DisplayMode d : {DisplayMode::Spectrum, DisplayMode::Dual, DisplayMode::Waveform}) {
    app.display = d;
    app.mono_mix_cache.samples = std::make_shared<std::vector<float>>(4000, 0.25f);
    app.mono_mix_cache.audio_generation = app.doc->audio_generation;
    draw();
    EXPECT_EQ(app.mono_mix_cache.samples == nullptr, d == DisplayMode::Waveform) << static_cast<int>(d);
  }
}

// Marking the current revision as disinterleaved colours the lanes with disinterleave_wave. The
// next audio change moves the revision on, and the lanes return to text_faint.
TEST_F(CanvasFixture, DisinterleaveColourUntilTheNextChange) {
  app.view_len = 4000;
  app.disinterleaved_revision = app.doc->revision;
  draw();
  EXPECT_EQ(meshes()[0]->colour, own.disinterleave_wave);
  // The log is cleared so that meshes()[0] comes from the second draw.
  painter.shapes.clear();
  stamp_audio_change(make_doc_unique(app.doc));
  draw();
  EXPECT_EQ(meshes()[0]->colour, pal.text_faint);
}

// At 79 high only the takes layer is called, and canvas_width keeps its earlier 123 rather than
// being set from lanes.
TEST_F(CanvasFixture, TooSmallShowsOnlyTheTakesStrip) {
  app.show_takes = true;
  app.canvas_width = 123.0f;
  area = {0, 0, 700, 79};
  draw();
  ASSERT_EQ(painter.shapes.size(), 1u);
  EXPECT_EQ(painter.shapes[0].text, "takes");
  EXPECT_EQ(app.canvas_width, 123.0f);
}

// Two stacked channels get L and R labels and one separator. A third channel gets a label with no
// side letter and a second separator. The Right, Left and Mono layouts show one label and no
// separator.
TEST_F(CanvasFixture, LaneLabels) {
  struct Case {
    size_t channels;
    WaveLayout layout;
    std::vector<std::string> zero_db;
    size_t separators;
  } cases[] = {
      {2, WaveLayout::Stacked, {"L 0 dB", "R 0 dB"}, 1},
      {3, WaveLayout::Stacked, {"L 0 dB", "R 0 dB", "0 dB"}, 2},
      {1, WaveLayout::Stacked, {"0 dB"}, 0},
      {2, WaveLayout::Right, {"R 0 dB"}, 0},
      {2, WaveLayout::Left, {"L 0 dB"}, 0},
      {2, WaveLayout::Mono, {"0 dB"}, 0},
  };
  for (const Case& c : cases) {
    painter.shapes.clear();
    app.doc = doc_of(c.channels, 4000);
    app.wf_mode = c.layout;
    draw();
    std::vector<std::string> got;
    size_t seps = 0;
    for (const auto& s : painter.shapes) {
      if (s.kind == Shape::Kind::Text && s.text.ends_with("0 dB")) got.push_back(s.text);
      // Separators are the lines in the border colour scaled by 0.6.
      if (s.kind == Shape::Kind::Line && s.colour == scale_colour(pal.border, 0.6f)) ++seps;
    }
    EXPECT_EQ(got, c.zero_db) << int(c.layout);
    EXPECT_EQ(seps, c.separators);
  }
  // Lanes thinner than a pixel (360 points of lanes) are drawn as one block
  // with no labels or borders; at 1.5 pixels a lane each they are labelled.
  for (const auto& [channels, ppp, labelled] : {std::tuple{361u, 1.0f, false}, std::tuple{65'535u, 2.0f, false},
                                                std::tuple{540u, 2.25f, true}}) {
    // ppp is pixels per point. 361 lanes over 360 points at 1 pixel leave each under a pixel, as
    // do 65,535 lanes over 720 pixels. 540 lanes over 360 × 2.25 = 810 pixels get 1.5 each.
    RecordingPainter dense{{0, 0, 2000, 2000}, ppp};
    app.doc = doc_of(channels, 16);
    app.wf_mode = WaveLayout::Stacked;
    draw_main_view(app, dense, area, layers, pointer);
    size_t labels = 0;
    // When lanes are labelled there is one "-inf" label per lane.
    for (const auto& s : dense.shapes) labels += s.kind == Shape::Kind::Text && s.text == "-inf";
    EXPECT_EQ(labels, labelled ? channels : 0u) << channels;
  }
  // Vertically centred at 0.085 of the lane: lane 0 is 22 .. 382 with two
  // channels per 180, text 13 high.
  painter.shapes.clear();
  app.doc = doc_of(2, 4000);
  app.wf_mode = WaveLayout::Stacked;
  draw();
  // The -12 label sits 0.4 of the way down the first 180-point channel: 22 + 72 = 94, less 6.5 for
  // half its height, giving 87.5. Its x of 6 lies in the left margin.
  size_t at = first([](const Shape& s) { return s.kind == Shape::Kind::Text && s.text == "-12"; });
  EXPECT_FLOAT_EQ(painter.shapes[at].points[0].x, 6.0f);
  EXPECT_FLOAT_EQ(painter.shapes[at].points[0].y, 22.0f + 0.4f * 180.0f - 6.5f);
  EXPECT_EQ(painter.shapes[at].colour, pal.text_dim);
}

// At 5 samples a point, positions from -5 to 4005 lie within one point of the lanes and draw the
// triangle, while -6 and 4006 do not.
TEST_F(CanvasFixture, PlayheadWithinOnePointOfTheLanes) {
  struct Case {
    double pos;
    bool drawn;
  } cases[] = {{-5.0, true}, {-6.0, false}, {4005.0, true}, {4006.0, false}, {2000.0, true}};
  app.view_len = 4000;  // 5 samples a point
  for (const Case& c : cases) {
    painter.shapes.clear();
    app.shared().position.store(c.pos);
    draw();
    bool drawn = first([](const Shape& s) { return s.kind == Shape::Kind::Triangle; }) != std::string::npos;
    EXPECT_EQ(drawn, c.drawn) << c.pos;
  }
}

// With the view starting at 10,000, the selection at sample 100 maps to 58 + (100 - 10000)/5 =
// -1922, left of the lanes. The edge is still drawn there, but there is no fill and no selection
// pass, leaving two meshes.
TEST_F(CanvasFixture, SelectionLeftOfTheViewHasEdgesButNoFill) {
  app.view_start = 10'000;
  app.view_len = 4000;
  app.selection = SampleRange{100, 200};
  draw();
  EXPECT_EQ(rect_in(pal.accent_soft), std::string::npos);
  size_t edge = first([&](const Shape& s) { return s.kind == Shape::Kind::Line && s.colour == pal.accent; });
  ASSERT_NE(edge, std::string::npos);
  EXPECT_LT(painter.shapes[edge].points[0].x, 58.0f);
  EXPECT_EQ(meshes().size(), 2u);
}

// The punch-in has spliced nothing yet, so there is no fill and no punch-in mesh pass.
TEST_F(CanvasFixture, PunchInBeforeTheFirstSpliceShadesNothing) {
  app.view_len = 4000;
  app.punch_in = punch_session(2500, 2500);
  draw();
  EXPECT_EQ(rect_in(own.punch_fill), std::string::npos);
  EXPECT_EQ(meshes().size(), 2u);
}

TEST_F(CanvasFixture, EmptyDocumentHintUnlessRecording) {
  const std::string hint = "Press Record, load a sample (Ctrl+O), or drop an audio file here";
  app.doc = std::make_shared<SampleDoc>();
  draw();
  size_t at = first([&](const Shape& s) { return s.kind == Shape::Kind::Text && s.text == hint; });
  ASSERT_NE(at, std::string::npos);
  // Centred on the lanes (458, 202) at 7.5 points a byte, 15 high.
  EXPECT_FLOAT_EQ(painter.shapes[at].points[0].x, 458.0f - hint.size() * 7.5f / 2.0f);
  EXPECT_FLOAT_EQ(painter.shapes[at].points[0].y, 202.0f - 7.5f);
  painter.shapes.clear();
  // Recording hides the hint even though the document is still empty.
  app.recording = true;
  draw();
  EXPECT_EQ(first([&](const Shape& s) { return s.kind == Shape::Kind::Text && s.text == hint; }), std::string::npos);
}

// With a gradient, the first shape is the dark surface and the second is a four-vertex mesh laid
// over it, its corners shading from one colour to another.
TEST_F(CanvasFixture, BackgroundGradientAndInvertedGrid) {
  app.bg_gradient = true;
  app.invert_grid = true;
  app.dark = true;
  draw();
  ThemePalette dark = theme_palette(true);
  EXPECT_EQ(painter.shapes[0].colour, dark.surface);
  const Shape& g = painter.shapes[1];
  ASSERT_EQ(g.kind, Shape::Kind::Mesh);
  ASSERT_EQ(g.mesh.vertices.size(), 4u);
  EXPECT_EQ(g.mesh.vertices[0].colour, (Rgba{10, 10, 10, 10}));
  EXPECT_EQ(g.mesh.vertices[3].colour, (Rgba{0, 0, 0, 50}));
}

}  // namespace
}  // namespace korvane
