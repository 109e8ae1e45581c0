#include "app/dialogs/document_dialogs.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

#include "app/commands/audio_edits.h"
#include "app/commands/capture_rule.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "app/positions.h"
#include "app/commands/undo_redo.h"
#include "app/window_tempo.h"
#include "doc/buffer_ops.h"
#include "doc/sample_rate.h"

namespace korvane {

namespace {

// A whole hour of silence is the most one Insert adds.
constexpr double kMaxSilenceSeconds = 3600.0;

}  // namespace

float limit_tempo(float bpm) {
  if (!(bpm > 0.0f)) return bpm;
  while (bpm < 80.0f) bpm *= 2.0f;
  while (bpm > 160.0f) bpm /= 2.0f;
  return bpm;
}

std::optional<float> tempo_from_beats(float beats, float seconds) {
  if (!(beats > 0.0f) || !(seconds > 0.0f)) return std::nullopt;
  return beats * 60.0f / seconds;
}

bool properties_count_selection(const AppState& app) { return app.selection && app.selection->start < app.selection->end; }

float properties_seconds(const AppState& app) {
  const SampleDoc& doc = *app.doc;
  const uint64_t span =
      properties_count_selection(app) ? app.selection->end - app.selection->start : doc.length();
  return static_cast<float>(span) / static_cast<float>(doc.rate);
}

void accept_sample_properties(AppState& app, const Dialog::SampleProperties& d) {
  // Before anything, the window's tempo included: the click of a take
  // being recorded keeps its tempo.
  if (refuse_edit_while_capturing(app)) return;
  if (d.resample && d.rate != 0 && app.doc->rate != 0 &&
      !resampled_length(app.doc->length(), static_cast<double>(d.rate) / app.doc->rate, app.doc->channels.size())) {
    set_status(app, kNoMemoryToResampleStatus);
    return;
  }
  // A conversion between two rates is made into fresh channels, read from
  // the document as it is: the edit then copies none of the old audio.
  std::optional<ChannelBuffers> converted;
  if (d.resample && d.rate != 0 && app.doc->rate != 0 && d.rate != app.doc->rate) {
    converted = converted_audio(*app.doc, d.rate, app.pool.get());
    if (!converted) throw std::bad_alloc();
  }
  const WindowTempoBefore before(app);
  app.bpm = tempo_rule(d.bpm);
  const auto body = [&](SampleDoc& doc) {
    doc.title = d.title;
    doc.comments = d.comments;
    doc.filename = d.filename;
    doc.tempo = d.bpm;
    doc.beats = d.beats;
    doc.tempo_synced = d.synced;
    const uint32_t old_rate = doc.rate;
    if (converted)
      finish_rate_conversion(doc, d.rate);
    else if (d.resample) {
      if (!convert_sample_rate(doc, d.rate, app.pool.get())) throw std::bad_alloc();
    }
    else
      doc.rate = d.rate;
    // Another rate is other audio to what is made from it (the spectrogram's
    // frequencies); texts and tempo alone leave the audio as it was.
    if (doc.rate != old_rate)
      stamp_audio_change(doc);
    else
      stamp_marks_change(doc);
  };
  if (converted)
    run_edit_with_audio(app, "Properties", std::move(*converted), body);
  else if (d.resample && d.rate != app.doc->rate)
    run_edit(app, "Properties", body);
  else  // texts, tempo or the rate's label: every sample stays, and is not copied
    run_marks_edit(app, "Properties", body);
  before.keep(app);
}

double silence_samples(double length, uint8_t unit, double tempo, uint32_t beats_per_bar, double rate) {
  double n = 0.0;
  if (unit == 2) {
    n = length * rate;
  } else {
    const double beats = unit == 0 ? length * beats_per_bar : length;
    n = 60.0 / tempo * rate * beats;
  }
  return std::round(n);
}

void insert_silence_from_dialog(AppState& app, const Dialog::InsertSilence& d) {
  if (refuse_edit_while_capturing(app)) return;
  const SampleDoc& doc = *app.doc;
  uint64_t p = properties_count_selection(app) ? app.selection->start : play_position_index(app);
  p = doc.channels.empty() ? 0 : std::min<uint64_t>(p, doc.channels[0].size());
  const bool empty = doc.channels.empty() || doc.channels[0].empty();
  const uint32_t rate = !empty ? doc.rate : app.engine.input_rate == 0 ? 1 : app.engine.input_rate;
  const uint64_t channels =
      app.record_mono ? 1 : std::clamp<uint64_t>(app.engine.input_channels_used, 1, 2);
  const TempoMap map = current_tempo_map(app);
  const double n = silence_samples(d.length, d.unit, tempo_at(map, static_cast<double>(p)),
                                   beats_per_bar_at(map.segments, static_cast<double>(p)), rate);
  if (!(n >= 1.0)) {
    set_status(app, "Nothing to insert: the length is zero");
    return;
  }
  if (n > static_cast<double>(rate) * kMaxSilenceSeconds) {
    set_status(app, "That is too long: the most that can be inserted is an hour");
    return;
  }
  const uint64_t count = static_cast<uint64_t>(n);
  edit_insert_silence_from_dialog(app, empty, rate, channels, p, count);
  app.selection = SampleRange{p, p + count};
  if (empty) {
    app.view_start = 0.0;
    app.view_len = std::max(static_cast<double>(app.doc->length()), 16.0);
  }
}

SampleRange amp_range(const SampleDoc& doc, const Selection& selection) {
  if (selection && selection->start < selection->end) return *selection;
  return {0, doc.length()};
}

void apply_amp(AppState& app, const Dialog::Amp& d) {
  if (refuse_edit_while_capturing(app)) return;
  // Within channel 0's length; each channel to its own length.
  run_value_edit(app, "Amp", [&](const SampleDoc& doc) {
    const SampleRange range = amp_range(doc, app.selection);
    return gain_edit(doc, range.start, range.end, [d](size_t c) { return (c == 0 ? d.left : d.right) * d.both; });
  });
}

}  // namespace korvane
