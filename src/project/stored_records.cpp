/*
 * Converts the project's records (markers, document metadata, window settings, takes, shared
 * markers and the whole version-2 project) to and from JSON. Writers build an OrderedJson object
 * per record and nest one another, as project_json calls take_entry_json, which calls
 * write_doc_meta_json, which calls write_markers_json and marker_json. Each reader mirrors its
 * writer with read_json_record, a table of key, absence rule and lambda that fills a local record,
 * which is then returned by value. On the way in, floats read with a *_or reader fall back to a
 * fresh record's defaults, reversed marker regions are put in order, and non-finite tempos and
 * limits mean none.
 */
#include "project/stored_records.h"

#include <cmath>
#include <utility>

namespace korvane {

using Absent = JsonField::Absent;

namespace {

// A two-element array [a, b], used for loop spans and the selection; read_json_position_pair reads
// the same shape back.
OrderedJson pair_json(uint64_t a, uint64_t b) { return OrderedJson::array({a, b}); }

}  // namespace

// ---- writers ----

OrderedJson marker_json(const Marker& m) {
  // The marker's bpm is written through json_f32 when set and as an explicit null when not;
  // read_marker_record turns null, and any non-finite tempo, back into no tempo.
  OrderedJson o = OrderedJson::object();
  o["pos"] = m.pos;
  o["end"] = json_optional(m.end);
  o["name"] = m.name;
  o["info"] = m.info;
  o["purpose"] = json_enum(m.purpose, kMarkerPurposeNames);
  o["trigger_note"] = json_optional(m.trigger_note);
  o["bpm"] = m.bpm ? json_f32(*m.bpm) : OrderedJson(nullptr);
  o["beats_per_bar"] = json_optional(m.beats_per_bar);
  o["ramp"] = m.ramp;
  return o;
}

// Sets (or replaces) the "markers" member of `object`; an empty vector writes an empty array. Both
// doc_meta_json and shared_markers_json go through here, so markers have one stored form
// everywhere.
void write_markers_json(OrderedJson& object, const std::vector<Marker>& markers) {
  OrderedJson list = OrderedJson::array();
  for (const Marker& m : markers) list.push_back(marker_json(m));
  object["markers"] = std::move(list);
}

// Loops go out as [start, end] pairs rather than objects, matching read_loops_json, and the
// markers are added last under "markers".
OrderedJson doc_meta_json(const DocMeta& meta) {
  OrderedJson o = OrderedJson::object();
  o["title"] = meta.title;
  o["comments"] = meta.comments;
  o["filename"] = meta.filename;
  o["rate"] = meta.rate;
  o["depth"] = json_enum(meta.depth, kSampleDepthNames);
  o["tempo"] = json_f32(meta.tempo);
  o["beats"] = json_f32(meta.beats);
  o["tempo_synced"] = meta.tempo_synced;
  o["downbeat"] = json_optional(meta.downbeat);
  OrderedJson loops = OrderedJson::array();
  for (const LoopSpan& l : meta.loops) loops.push_back(pair_json(l.start, l.end));
  o["loops"] = std::move(loops);
  o["frozen"] = meta.frozen;
  write_markers_json(o, meta.markers);
  return o;
}

// The metadata always sits under the key "meta" of its parent, as read_sample_file_json and the
// TakeEntry reader expect.
void write_doc_meta_json(OrderedJson& object, const DocMeta& meta) { object["meta"] = doc_meta_json(meta); }

OrderedJson snap_json(const Snap& snap) {
  OrderedJson o = OrderedJson::object();
  // If filling the object throws, the partly built object is handed to release_json before the
  // exception goes on to the caller.
  try {
    o["grid"] = snap.grid;
    o["regions"] = snap.regions;
    o["samples"] = snap.samples;
    o["zero"] = snap.zero;
    o["pitch"] = snap.pitch;
  } catch (...) {
    release_json(o);  // the window's preferences are made on its own thread
    throw;
  }
  return o;
}

// The gradient is stored by name through kSpecGradientNames, so a value past the table is written
// as its first name.
OrderedJson spec_settings_json(const SpecSettings& spec) {
  OrderedJson o = OrderedJson::object();
  o["bands"] = spec.bands;
  o["natural_scale"] = spec.natural_scale;
  o["natural_weight"] = spec.natural_weight;
  o["enhanced"] = spec.enhanced;
  o["draft"] = spec.draft;
  o["gradient"] = json_enum(spec.gradient, kSpecGradientNames);
  return o;
}

OrderedJson rec_duration_json(const RecDurationLimit& limit) {
  // Indefinite has no number, so it is written as its bare name; the other kinds become a one-key
  // object, e.g. Megabytes with value 500 gives {"Megabytes": 500}.
  if (limit.kind == RecDurationLimit::Kind::Indefinite) return json_enum(limit.kind, kRecDurationNames);
  OrderedJson o = OrderedJson::object();
  // An index of 3 or more is written under the name at index 1 ("Minutes") rather than reading
  // past the three names.
  o[std::string(kRecDurationNames[static_cast<size_t>(limit.kind) < 3 ? static_cast<size_t>(limit.kind) : 1])] =
      json_f32(limit.value);
  return o;
}

// Keys follow the field order of Settings. The selection is null when there is none, which
// read_settings_json reads back as no selection.
OrderedJson settings_json(const Settings& s) {
  OrderedJson o = OrderedJson::object();
  o["bpm"] = json_f32(s.bpm);
  o["beats_per_bar"] = s.beats_per_bar;
  o["metronome"] = s.metronome;
  o["time_fmt"] = json_enum(s.time_fmt, kTimeFormatNames);
  o["display"] = json_enum(s.display, kDisplayModeNames);
  o["wf_mode"] = json_enum(s.wf_mode, kWaveLayoutNames);
  o["spec"] = spec_settings_json(s.spec);
  o["snap"] = snap_json(s.snap);
  o["show_regions"] = s.show_regions;
  o["show_loop"] = s.show_loop;
  o["smooth"] = s.smooth;
  o["auto_scroll"] = s.auto_scroll;
  o["scroller_above"] = s.scroller_above;
  o["bg_gradient"] = s.bg_gradient;
  o["invert_grid"] = s.invert_grid;
  o["undo_large"] = s.undo_large;
  o["loop_on"] = s.loop_on;
  o["rec_append"] = s.rec_append;
  o["rec_mode"] = json_enum(s.rec_mode, kRecStartModeNames);
  o["rec_duration"] = rec_duration_json(s.rec_duration);
  o["rec_threshold"] = json_f32(s.rec_threshold);
  o["view_start"] = json_f64(s.view_start);
  o["view_len"] = json_f64(s.view_len);
  o["selection"] = s.selection ? pair_json(s.selection->start, s.selection->end) : OrderedJson(nullptr);
  o["playhead"] = json_f64(s.playhead);
  return o;
}

// The file is written as null when the take has none; the reader accepts null or a missing key.
OrderedJson take_entry_json(const TakeEntry& take) {
  OrderedJson o = OrderedJson::object();
  o["no"] = take.no;
  o["file"] = json_optional(take.file);
  write_doc_meta_json(o, take.meta);
  return o;
}

OrderedJson shared_markers_json(const SharedMarkers& shared) {
  OrderedJson o = OrderedJson::object();
  o["rate"] = shared.rate;
  write_markers_json(o, shared.markers);
  return o;
}

// Shared markers are written as an explicit null when absent; read_shared_markers_json turns that
// null back into none.
OrderedJson project_json(const ProjectV2& p) {
  OrderedJson o = OrderedJson::object();
  o["format"] = p.format;
  o["version"] = p.version;
  o["current"] = p.current;
  o["take_count"] = p.take_count;
  OrderedJson takes = OrderedJson::array();
  for (const TakeEntry& t : p.takes) takes.push_back(take_entry_json(t));
  o["takes"] = std::move(takes);
  o["shared_markers"] = p.shared_markers ? shared_markers_json(*p.shared_markers) : OrderedJson(nullptr);
  o["settings"] = settings_json(p.settings);
  return o;
}

// ---- readers ----

Marker read_marker_record(JsonReader& r) {
  // Only the keys marked Refuse are required here; the rest may be missing from older records and
  // then keep the values a fresh Marker has.
  Marker m;
  read_json_record(
      r, "struct Marker",
      {
          {"pos", Absent::Refuse, [&](JsonReader& j) { m.pos = read_json_u64(j); }},
          {"end", Absent::Optional, [&](JsonReader& j) { m.end = read_json_nullable(j, read_json_u64); }},
          {"name", Absent::Refuse, [&](JsonReader& j) { m.name = read_json_string(j); }},
          {"info", Absent::Refuse, [&](JsonReader& j) { m.info = read_json_string(j); }},
          {"purpose", Absent::Refuse,
           [&](JsonReader& j) { m.purpose = read_json_enum<MarkerPurpose>(j, kMarkerPurposeNames); }},
          {"trigger_note", Absent::Optional,
           [&](JsonReader& j) { m.trigger_note = read_json_nullable(j, read_json_u8); }},
          {"bpm", Absent::Default,
           [&](JsonReader& j) {
             // A tempo that is not finite is stored as null and means none.
             m.bpm = read_json_nullable(j, read_json_f32);
             if (m.bpm && !std::isfinite(*m.bpm)) m.bpm.reset();
           }},
          {"beats_per_bar", Absent::Default,
           [&](JsonReader& j) { m.beats_per_bar = read_json_nullable(j, read_json_u32); }},
          {"ramp", Absent::Default, [&](JsonReader& j) { m.ramp = read_json_bool(j); }},
      });
  // A region that ends before it starts covers the audio between the two.
  if (m.end && *m.end < m.pos) std::swap(m.pos, *m.end);
  return m;
}

// Reads a JSON array of markers, each through read_marker_record, so every element gets the same
// region swap and tempo check.
std::vector<Marker> read_marker_json(JsonReader& r) { return read_json_sequence(r, read_marker_record); }

// Each loop is read as a position pair; the two ends are kept in stored order, unlike marker
// regions.
std::vector<LoopSpan> read_loops_json(JsonReader& r) {
  return read_json_sequence(r, [](JsonReader& j) {
    auto [start, end] = read_json_position_pair(j);
    return LoopSpan{start, end};
  });
}

// Tempo and beats fall back to a fresh DocMeta's values when stored as null, so a non-finite float
// written earlier reads as the default. The downbeat is the only key that may be missing.
DocMeta read_doc_meta_json(JsonReader& r) {
  DocMeta m;
  read_json_record(
      r, "struct DocMeta",
      {
          {"title", Absent::Refuse, [&](JsonReader& j) { m.title = read_json_string(j); }},
          {"comments", Absent::Refuse, [&](JsonReader& j) { m.comments = read_json_string(j); }},
          {"filename", Absent::Refuse, [&](JsonReader& j) { m.filename = read_json_string(j); }},
          {"rate", Absent::Refuse, [&](JsonReader& j) { m.rate = read_json_u32(j); }},
          {"depth", Absent::Refuse, [&](JsonReader& j) { m.depth = read_json_enum<SampleDepth>(j, kSampleDepthNames); }},
          {"tempo", Absent::Refuse, [&](JsonReader& j) { m.tempo = read_json_f32_or(j, DocMeta{}.tempo); }},
          {"beats", Absent::Refuse, [&](JsonReader& j) { m.beats = read_json_f32_or(j, DocMeta{}.beats); }},
          {"tempo_synced", Absent::Refuse, [&](JsonReader& j) { m.tempo_synced = read_json_bool(j); }},
          {"downbeat", Absent::Optional, [&](JsonReader& j) { m.downbeat = read_json_nullable(j, read_json_u64); }},
          {"loops", Absent::Refuse, [&](JsonReader& j) { m.loops = read_loops_json(j); }},
          {"frozen", Absent::Refuse, [&](JsonReader& j) { m.frozen = read_json_bool(j); }},
          {"markers", Absent::Refuse, [&](JsonReader& j) { m.markers = read_marker_json(j); }},
      });
  return m;
}

// All five flags are required: a stored Snap lacking any of them is refused as a whole.
Snap read_snap_json(JsonReader& r) {
  Snap s;
  read_json_record(r, "struct Snap",
                   {
                       {"grid", Absent::Refuse, [&](JsonReader& j) { s.grid = read_json_bool(j); }},
                       {"regions", Absent::Refuse, [&](JsonReader& j) { s.regions = read_json_bool(j); }},
                       {"samples", Absent::Refuse, [&](JsonReader& j) { s.samples = read_json_bool(j); }},
                       {"zero", Absent::Refuse, [&](JsonReader& j) { s.zero = read_json_bool(j); }},
                       {"pitch", Absent::Refuse, [&](JsonReader& j) { s.pitch = read_json_bool(j); }},
                   });
  return s;
}

// Bands are read as a full 64-bit count, matching the uint64_t field.
SpecSettings read_spec_settings_json(JsonReader& r) {
  SpecSettings s;
  read_json_record(
      r, "struct SpecSettings",
      {
          {"bands", Absent::Refuse, [&](JsonReader& j) { s.bands = read_json_u64(j); }},
          {"natural_scale", Absent::Refuse, [&](JsonReader& j) { s.natural_scale = read_json_bool(j); }},
          {"natural_weight", Absent::Refuse, [&](JsonReader& j) { s.natural_weight = read_json_bool(j); }},
          {"enhanced", Absent::Refuse, [&](JsonReader& j) { s.enhanced = read_json_bool(j); }},
          {"draft", Absent::Refuse, [&](JsonReader& j) { s.draft = read_json_bool(j); }},
          {"gradient", Absent::Refuse,
           [&](JsonReader& j) { s.gradient = read_json_enum<SpecGradient>(j, kSpecGradientNames); }},
      });
  return s;
}

// The limit starts as Indefinite, which is kept unless a named kind comes with a finite number.
RecDurationLimit read_rec_duration_json(JsonReader& r) {
  RecDurationLimit limit;
  float value = 0.0f;
  // The mask 0b110u has bits 1 and 2 set, the indices of Minutes and Megabytes in
  // kRecDurationNames. The callback reads their number, and a stored null gives NAN so the check
  // below can tell it apart from a real zero.
  size_t kind = read_json_variant(r, kRecDurationNames, 0b110u, [&](size_t, JsonReader& j) {
    value = read_json_f32_or(j, NAN);
  });
  // A limit whose number was not finite (stored as null) means no limit.
  if (kind != 0 && std::isfinite(value)) {
    // The index returned follows kRecDurationNames, so it maps straight onto the Kind values, e.g.
    // index 2 becomes Kind::Megabytes.
    limit.kind = static_cast<RecDurationLimit::Kind>(kind);
    limit.value = value;
  }
  return limit;
}

// `d` is an untouched Settings whose members serve as the fallbacks for floats stored as null,
// e.g. a null view_len reads as 220500.
Settings read_settings_json(JsonReader& r) {
  Settings s;
  const Settings d;
  // Builds a required boolean field bound to one member of `s` by reference; `s` outlives the
  // read_json_record call, so the reference stays valid while the table is used.
  auto flag = [&](std::string_view key, bool& field) {
    return JsonField{key, Absent::Refuse, [&field](JsonReader& j) { field = read_json_bool(j); }};
  };
  read_json_record(
      r, "struct Settings",
      {
          {"bpm", Absent::Refuse, [&](JsonReader& j) { s.bpm = read_json_f32_or(j, d.bpm); }},
          {"beats_per_bar", Absent::Default, [&](JsonReader& j) { s.beats_per_bar = read_json_u32(j); }},
          flag("metronome", s.metronome),
          {"time_fmt", Absent::Refuse, [&](JsonReader& j) { s.time_fmt = read_json_enum<TimeFormat>(j, kTimeFormatNames); }},
          {"display", Absent::Refuse,
           [&](JsonReader& j) { s.display = read_json_enum<DisplayMode>(j, kDisplayModeNames); }},
          {"wf_mode", Absent::Refuse, [&](JsonReader& j) { s.wf_mode = read_json_enum<WaveLayout>(j, kWaveLayoutNames); }},
          {"spec", Absent::Refuse, [&](JsonReader& j) { s.spec = read_spec_settings_json(j); }},
          {"snap", Absent::Refuse, [&](JsonReader& j) { s.snap = read_snap_json(j); }},
          flag("show_regions", s.show_regions),
          flag("show_loop", s.show_loop),
          flag("smooth", s.smooth),
          flag("auto_scroll", s.auto_scroll),
          flag("scroller_above", s.scroller_above),
          flag("bg_gradient", s.bg_gradient),
          flag("invert_grid", s.invert_grid),
          flag("undo_large", s.undo_large),
          flag("loop_on", s.loop_on),
          flag("rec_append", s.rec_append),
          {"rec_mode", Absent::Refuse,
           [&](JsonReader& j) { s.rec_mode = read_json_enum<RecStartMode>(j, kRecStartModeNames); }},
          {"rec_duration", Absent::Refuse, [&](JsonReader& j) { s.rec_duration = read_rec_duration_json(j); }},
          {"rec_threshold", Absent::Refuse,
           [&](JsonReader& j) { s.rec_threshold = read_json_f32_or(j, d.rec_threshold); }},
          {"view_start", Absent::Refuse, [&](JsonReader& j) { s.view_start = read_json_f64_or(j, d.view_start); }},
          {"view_len", Absent::Refuse, [&](JsonReader& j) { s.view_len = read_json_f64_or(j, d.view_len); }},
          {"selection", Absent::Optional,
           [&](JsonReader& j) {
             // A null or missing selection leaves none. A pair is copied into PositionPair as
             // stored, with no reordering of start and end.
             auto pair = read_json_nullable(j, read_json_position_pair);
             s.selection = pair ? std::optional<PositionPair>(PositionPair{pair->first, pair->second}) : std::nullopt;
           }},
          {"playhead", Absent::Refuse, [&](JsonReader& j) { s.playhead = read_json_f64_or(j, d.playhead); }},
      });
  return s;
}

// Reads the "takes" array; each element is a TakeEntry record whose metadata goes through
// read_doc_meta_json and whose file may be null or missing.
std::vector<TakeEntry> read_take_entry_json(JsonReader& r) {
  return read_json_sequence(r, [](JsonReader& j) {
    TakeEntry t;
    read_json_record(j, "struct TakeEntry",
                     {
                         {"no", Absent::Refuse, [&](JsonReader& k) { t.no = read_json_u32(k); }},
                         {"file", Absent::Optional,
                          [&](JsonReader& k) { t.file = read_json_nullable(k, read_json_string); }},
                         {"meta", Absent::Refuse, [&](JsonReader& k) { t.meta = read_doc_meta_json(k); }},
                     });
    return t;
  });
}

// A stored null gives no shared markers; otherwise the rate and the markers are both required.
std::optional<SharedMarkers> read_shared_markers_json(JsonReader& r) {
  return read_json_nullable(r, [](JsonReader& j) {
    SharedMarkers s;
    read_json_record(j, "struct SharedMarkers",
                     {
                         {"rate", Absent::Refuse, [&](JsonReader& k) { s.rate = read_json_u32(k); }},
                         {"markers", Absent::Refuse, [&](JsonReader& k) { s.markers = read_marker_json(k); }},
                     });
    return s;
  });
}

// Reads the whole version-2 project object. Only shared_markers may be missing; format and version
// are stored as read and not compared with anything here.
ProjectV2 read_project_v2_json(JsonReader& r) {
  ProjectV2 p;
  read_json_record(
      r, "struct ProjectV2",
      {
          {"format", Absent::Refuse, [&](JsonReader& j) { p.format = read_json_string(j); }},
          {"version", Absent::Refuse, [&](JsonReader& j) { p.version = read_json_u32(j); }},
          {"current", Absent::Refuse, [&](JsonReader& j) { p.current = read_json_u32(j); }},
          {"take_count", Absent::Refuse, [&](JsonReader& j) { p.take_count = read_json_u32(j); }},
          {"takes", Absent::Refuse, [&](JsonReader& j) { p.takes = read_take_entry_json(j); }},
          {"shared_markers", Absent::Optional, [&](JsonReader& j) { p.shared_markers = read_shared_markers_json(j); }},
          {"settings", Absent::Refuse, [&](JsonReader& j) { p.settings = read_settings_json(j); }},
      });
  return p;
}

}  // namespace korvane
