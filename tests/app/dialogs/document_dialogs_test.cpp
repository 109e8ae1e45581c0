/*
 * Tests the sums behind the sample properties and insert silence dialogs, then their accept paths
 * on a loaded window. An edit that goes through pushes one labelled undo entry and marks the
 * document changed; while triggered is set, the accept paths change nothing and push no entry.
 */
#include "app/dialogs/document_dialogs.h"

#include <gtest/gtest.h>

#include "window_fixture.h"

namespace korvane {
namespace {

struct DocumentDialogs : WindowTest {};

TEST(PropertiesSums, LimitFoldsIntoEightyToOneSixty) {
  struct Case {
    float in, out;
  };
  // Tempos are halved or doubled into 80 to 160: 50 doubles to 100, 45 to 90, 400 halves twice to
  // 100, 161 halves to 80.5, while 160 and 0 stay as they are.
  for (const Case c : {Case{50, 100}, {45, 90}, {400, 100}, {100, 100}, {0, 0}, {160, 160}, {161, 80.5f}})
    EXPECT_FLOAT_EQ(limit_tempo(c.in), c.out) << c.in;
}

TEST(PropertiesSums, SetTempoNeedsBeatsAndTime) {
  // 8 beats in 4 s is 2 beats a second, 120 BPM; no beats or no time gives no tempo.
  EXPECT_EQ(tempo_from_beats(8, 4), 120.0f);
  EXPECT_FALSE(tempo_from_beats(0, 4));
  EXPECT_FALSE(tempo_from_beats(8, 0));
}

TEST_F(DocumentDialogs, SetTempoCountsTheSelectionElseTheWholeSample) {
  load(1, 44100 * 10);
  // The selection spans 4 s, so 8 beats in it give 120 BPM.
  app.selection = SampleRange{44100, 44100 * 5};
  EXPECT_TRUE(properties_count_selection(app));
  EXPECT_EQ(tempo_from_beats(8, properties_seconds(app)), 120.0f);
  app.selection = SampleRange{100, 100};  // a cursor counts the whole sample
  EXPECT_FALSE(properties_count_selection(app));
  EXPECT_FLOAT_EQ(properties_seconds(app), 10.0f);
}

TEST_F(DocumentDialogs, PropertiesOkSetsWindowAndDocumentInOneStep) {
  SampleDoc& doc = load(1, 44100, 0.25f);
  doc.markers.push_back(plain_marker(22050));
  const uint64_t revision = doc.revision;
  // Fields in order: title, two text fields, rate, a number, tempo, resample off, tempo sync on.
  Dialog::SampleProperties d{"Bass line", "c", "f.wav", 48000, 16, 120.12345f, false, true};
  accept_sample_properties(app, d);
  // The window tempo is rounded to three decimals; the document keeps the full value.
  EXPECT_EQ(app.bpm, 120.123f);
  EXPECT_EQ(app.doc->tempo, 120.12345f);
  EXPECT_EQ(app.doc->title, "Bass line");
  EXPECT_EQ(app.doc->rate, 48000u);
  EXPECT_TRUE(app.doc->tempo_synced);
  EXPECT_EQ(app.doc->channels[0].size(), 44100u) << "the same samples play at the new rate";
  EXPECT_EQ(app.doc->markers[0].pos, 22050u);
  // A new revision and one undo entry cover both changes at once.
  EXPECT_NE(app.doc->revision, revision);
  EXPECT_TRUE(app.modified);
  ASSERT_EQ(app.undo_stack.size(), 1u);
  EXPECT_EQ(app.undo_stack.back().label, "Properties");

  // Resample: the audio gets longer by the ratio, the marker moves with it.
  load(1, 44100, 0.25f).markers.push_back(plain_marker(22050));
  d.resample = true;
  accept_sample_properties(app, d);
  // 44100 samples × 48000 / 44100 give about 48000, and the marker moves from 22050 to 24000 by
  // the same ratio.
  EXPECT_NEAR(static_cast<double>(app.doc->channels[0].size()), 48000, 2);
  EXPECT_EQ(app.doc->markers[0].pos, 24000u);
}

// The click of a take being recorded keeps its tempo.
TEST_F(DocumentDialogs, PropertiesWhileRecordingChangeNothing) {
  load(1, 100);
  app.bpm = 120.0f;
  app.triggered = true;
  // triggered makes the accept refuse with a status message before anything changes.
  accept_sample_properties(app, {"x", "", "", 48000, 0, 90, false, false});
  EXPECT_EQ(app.bpm, 120.0f);
  EXPECT_NE(app.doc->title, "x");
  EXPECT_TRUE(app.undo_stack.empty());
  EXPECT_EQ(app.status_text, "Stop recording first");
}

TEST_F(DocumentDialogs, InsertSilenceLengthsAtTheWindowTempo) {
  struct Case {
    double length;
    uint8_t unit;
    uint64_t samples;
  };
  // Unit 1 counts beats (2 beats at 120 BPM are 44100 samples) and unit 2 seconds (0.5 s is
  // 22050).
  for (const Case c : {Case{4, 0, 352'800}, {2, 1, 44'100}, {0.5, 2, 22'050}}) {
    load(2, 1000);
    app.selection = SampleRange{100, 200};
    insert_silence_from_dialog(app, {c.length, c.unit});
    // Channel 1 is checked so the silence is shown to reach every channel, not just the first.
    EXPECT_EQ(app.doc->channels[1].size(), 1000 + c.samples) << c.length;
    // The inserted span at the selection start becomes the new selection.
    EXPECT_EQ(app.selection, (SampleRange{100, 100 + c.samples}));
    EXPECT_EQ(app.undo_stack.back().label, "Insert silence");
  }
}

TEST_F(DocumentDialogs, InsertSilenceRefusesNothingAndOverAnHour) {
  load(1, 1000);
  insert_silence_from_dialog(app, {0, 1});
  EXPECT_EQ(app.status_text, "Nothing to insert: the length is zero");
  // 61 minutes is past the one-hour limit; neither refusal touches the audio or the undo stack.
  insert_silence_from_dialog(app, {61 * 60, 2});
  EXPECT_EQ(app.status_text, "That is too long: the most that can be inserted is an hour");
  EXPECT_EQ(app.doc->length(), 1000u);
  EXPECT_TRUE(app.undo_stack.empty());
}

TEST_F(DocumentDialogs, InsertSilenceUsesTheTempoInsideARamp) {
  load(1, 44100 * 10);
  // The ramp goes from 120 BPM at 0 to 240 BPM at 4 s, so the selection start at 2 s sits at 180
  // BPM.
  app.doc->markers = {tempo_marker(0, 120, true), tempo_marker(44100 * 4, 240)};
  app.selection = SampleRange{44100 * 2, 44100 * 3};  // halfway: 180 BPM
  insert_silence_from_dialog(app, {1, 1});
  // One beat at 180 BPM is 60 / 180 s, 44100 / 3 = 14700 samples.
  EXPECT_EQ(app.selection->end - app.selection->start, 14'700u);
}

TEST_F(DocumentDialogs, InsertIntoAnEmptyDocumentMakesItsChannels) {
  // An empty document gets one channel because recording is mono, takes the input rate, and the
  // view resets to the whole new length.
  load(0, 0);
  app.record_mono = true;
  app.engine.input_rate = 48000;
  app.view_start = 300;
  app.shared().position = 500.0;
  insert_silence_from_dialog(app, {1, 2});
  ASSERT_EQ(app.doc->channels.size(), 1u);
  EXPECT_EQ(app.doc->rate, 48000u);
  EXPECT_EQ(app.doc->channels[0].size(), 48000u);
  EXPECT_EQ(app.view_start, 0.0);
  EXPECT_EQ(app.view_len, 48000.0);
}

TEST_F(DocumentDialogs, AmpScalesEachChannelByItsGains) {
  load(ChannelBuffers{{0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f}});
  apply_amp(app, {0.5f, 2.0f, 1.0f});
  EXPECT_EQ(ch(0), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(ch(1), (std::vector<float>{0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(app.undo_stack.back().label, "Amp");
  EXPECT_EQ(app.undo_stack.back().doc->channels[1][0], 0.25f) << "the undo entry keeps the old audio";

  // With a selection, only sample 1 of each channel is scaled.
  app.selection = SampleRange{1, 2};
  apply_amp(app, {2.0f, 1.0f, 0.0f});
  EXPECT_EQ(ch(0), (std::vector<float>{0.5f, 1.0f, 0.5f}));
  EXPECT_EQ(ch(1), (std::vector<float>{0.5f, 0.0f, 0.5f}));
}

// A channel shorter than channel 0 is scaled to its own length only.
TEST_F(DocumentDialogs, AmpReadsEachChannelToItsOwnLength) {
  // Channel 1 holds only two samples, so only those two are scaled.
  load(ChannelBuffers{{1, 1, 1, 1}, {1, 1}});
  apply_amp(app, {1.0f, 1.0f, 3.0f});
  EXPECT_EQ(ch(0), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(ch(1), (std::vector<float>{3, 3}));
}

TEST_F(DocumentDialogs, AmpWhileRecordingChangesNothing) {
  load(1, 4, 1.0f);
  app.triggered = true;
  apply_amp(app, {2.0f, 1.0f, 1.0f});
  EXPECT_EQ(ch(0)[0], 1.0f);
  EXPECT_TRUE(app.undo_stack.empty());
}

}  // namespace
}  // namespace korvane
