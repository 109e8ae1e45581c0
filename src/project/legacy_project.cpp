/*
 * Reads the older project format: a magic prefix, an 8-byte little-endian length n at the end of
 * the magic, n bytes of JSON header starting at kLegacyHeadSize, then WAV bytes.
 * read_legacy_header_json reads the header record into a LegacyHeader. read_legacy_project checks
 * the prefix, reads the header, decodes the WAV and then fills a LoadedProject from both.
 */
#include "project/legacy_project.h"

#include <cstring>

#include "doc/buffer_ops.h"
#include "doc/marker_list.h"
#include "doc/sample_rate.h"
#include "io/wav_reader.h"
#include "project/project_file.h"

namespace korvane {

using Absent = JsonField::Absent;

LegacyHeader read_legacy_header_json(JsonReader& r) {
  LegacyHeader h;
  // The order of this table is the key order of the array form. In the object form only downbeat,
  // loop_pts and loops may be left out, and those keep LegacyHeader's defaults. A null or
  // out-of-range tempo or beats takes DocMeta's default value.
  read_json_record(
      r, "struct Header",
      {
          {"version", Absent::Refuse, [&](JsonReader& j) { h.version = read_json_u32(j); }},
          {"title", Absent::Refuse, [&](JsonReader& j) { h.meta.title = read_json_string(j); }},
          {"comments", Absent::Refuse, [&](JsonReader& j) { h.meta.comments = read_json_string(j); }},
          {"filename", Absent::Refuse, [&](JsonReader& j) { h.meta.filename = read_json_string(j); }},
          {"rate", Absent::Refuse, [&](JsonReader& j) { h.meta.rate = read_json_u32(j); }},
          {"depth", Absent::Refuse, [&](JsonReader& j) { h.meta.depth = read_json_enum<SampleDepth>(j, kSampleDepthNames); }},
          {"tempo", Absent::Refuse, [&](JsonReader& j) { h.meta.tempo = read_json_f32_or(j, DocMeta{}.tempo); }},
          {"beats", Absent::Refuse, [&](JsonReader& j) { h.meta.beats = read_json_f32_or(j, DocMeta{}.beats); }},
          {"tempo_synced", Absent::Refuse, [&](JsonReader& j) { h.meta.tempo_synced = read_json_bool(j); }},
          {"downbeat", Absent::Optional, [&](JsonReader& j) { h.meta.downbeat = read_json_nullable(j, read_json_u64); }},
          {"loop_pts", Absent::Optional,
           [&](JsonReader& j) { h.loop_pts = read_json_nullable(j, read_json_position_pair); }},
          {"loops", Absent::Default, [&](JsonReader& j) { h.meta.loops = read_loops_json(j); }},
          {"frozen", Absent::Refuse, [&](JsonReader& j) { h.meta.frozen = read_json_bool(j); }},
          {"markers", Absent::Refuse, [&](JsonReader& j) { h.meta.markers = read_marker_json(j); }},
          {"settings", Absent::Refuse, [&](JsonReader& j) { h.settings = read_settings_json(j); }},
      });
  return h;
}

bool is_legacy_project(std::span<const uint8_t> bytes) {
  // Only the length and the magic are checked here. Whether the rest is well formed is settled
  // while reading.
  return bytes.size() >= kLegacyHeadSize && std::memcmp(bytes.data(), kLegacyMagic.data(), kLegacyMagic.size()) == 0;
}

Result<LoadedProject> read_legacy_project(std::span<const uint8_t> bytes, const KeepReading& keep) {
  if (!is_legacy_project(bytes)) return Error{"This is not a Korvane project file"};
  uint64_t n = 0;
  // The bytes are little-endian: byte i is shifted by 8*i, so 10 01 00 00 00 00 00 00 gives 0x110,
  // which is 272.
  for (size_t i = 0; i < 8; ++i) n |= uint64_t{bytes[kLegacyMagic.size() + i]} << (8 * i);
  // Compared against what is left, so no sum can overflow.
  if (n > bytes.size() - kLegacyHeadSize) return Error{"The project file is damaged"};
  // The header is exactly n bytes long, so whitespace is the only thing read_json_text lets follow
  // the value.
  std::string_view header_text(reinterpret_cast<const char*>(bytes.data() + kLegacyHeadSize), n);
  std::string error;
  auto header = read_json_text(header_text, read_legacy_header_json, error);
  if (!header) return Error{"The project file is damaged: " + error};
  auto wav = read_wav_bytes(bytes.subspan(kLegacyHeadSize + n), nullptr, keep);
  if (!wav) return Error{wav.error()};

  LegacyHeader& h = *header;
  LoadedProject out;
  SampleDoc& doc = out.doc;
  doc.channels = std::move(wav->channels);
  // The WAV's own rate wins. The header's rate is used only when the WAV gives 0.
  doc.rate = wav->rate != 0 ? wav->rate : h.meta.rate;
  // Nothing plays audio at a rate outside the range, the header's included.
  if (!sample_rate_in_range(doc.rate)) return Error{sample_rate_out_of_range_text(doc.rate)};
  apply_doc_meta(doc, std::move(h.meta));
  // The loop pair comes back lower-first from read_json_position_pair. It is inserted after the
  // metadata has been applied.
  if (h.loop_pts) insert_loop(doc, h.loop_pts->first, h.loop_pts->second);
  keep_positions_possible(doc);
  stamp_audio_change(doc);
  out.settings = h.settings;
  // Every legacy file loads with these same fixed values, since the header has no keys for them.
  out.current = 1;
  out.max_take = 1;
  out.current_form = false;
  return out;
}

}  // namespace korvane
