#include "project/side_file.h"

#include <system_error>

#include "io/atomic_file.h"
#include "project/project_file.h"

namespace korvane {

namespace fs = std::filesystem;
using Absent = JsonField::Absent;

OrderedJson sample_file_json(const SampleFile& f) {
  OrderedJson o = OrderedJson::object();
  o["format"] = f.format;
  o["version"] = f.version;
  o["len"] = f.len;
  o["rate"] = f.rate;
  o["bpm"] = json_f32(f.bpm);
  o["beats_per_bar"] = f.beats_per_bar;
  write_doc_meta_json(o, f.meta);
  return o;
}

SampleFile read_sample_file_json(JsonReader& r) {
  SampleFile f;
  read_json_record(r, "struct SampleFile",
                   {
                       {"format", Absent::Refuse, [&](JsonReader& j) { f.format = read_json_string(j); }},
                       {"version", Absent::Refuse, [&](JsonReader& j) { f.version = read_json_u32(j); }},
                       {"len", Absent::Refuse, [&](JsonReader& j) { f.len = read_json_u64(j); }},
                       {"rate", Absent::Refuse, [&](JsonReader& j) { f.rate = read_json_u32(j); }},
                       {"bpm", Absent::Refuse, [&](JsonReader& j) { f.bpm = read_json_f32_or(j, SampleFile{}.bpm); }},
                       {"beats_per_bar", Absent::Refuse, [&](JsonReader& j) { f.beats_per_bar = read_json_u32(j); }},
                       {"meta", Absent::Refuse, [&](JsonReader& j) { f.meta = read_doc_meta_json(j); }},
                   });
  return f;
}

fs::path side_file_path(const fs::path& audio_path) { return fs::path(audio_path).replace_extension("kor"); }

SampleFile make_sample_file(const SampleDoc& doc, float bpm, uint32_t beats_per_bar) {
  SampleFile f;
  f.format = std::string(kSampleFileFormat);
  f.version = kSampleFileVersion;
  f.len = doc.length();
  f.rate = doc.rate;
  f.bpm = bpm;
  f.beats_per_bar = beats_per_bar;
  f.meta = make_doc_meta(doc);
  return f;
}

std::optional<std::string> write_side_file(const fs::path& audio_path, const SampleFile& file) {
  const std::string path = side_file_path(audio_path).string();
  return write_file_atomically(path, json_pretty_text(sample_file_json(file)), marked_temp_prefix(kTempPrefix, path));
}

std::optional<SideFileOutcome> load_side_file(const fs::path& audio_path, SampleDoc& doc) {
  const fs::path path = side_file_path(audio_path);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  const std::string name = path.filename().string();
  auto bytes = read_file_bytes(path.string());
  if (!bytes) return SideFileLeftOut{"Could not read " + name + ": " + bytes.error()};
  std::string error;
  auto file = read_json_text(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), read_sample_file_json, error);
  if (!file) return SideFileLeftOut{name + " is damaged, so its markers and settings were left out"};
  if (file->format != kSampleFileFormat || file->version >= 2)
    return SideFileLeftOut{name + " was made by a newer version of Korvane, so its markers and settings were left out"};
  if (file->len != doc.length() || file->rate != doc.rate)
    return SideFileLeftOut{name +
                           " does not match this audio any more (it was changed outside Korvane), so its markers "
                           "and settings were left out"};
  DocMeta& meta = file->meta;
  doc.comments = std::move(meta.comments);
  doc.tempo = meta.tempo;
  doc.beats = meta.beats;
  doc.tempo_synced = meta.tempo_synced;
  doc.downbeat = meta.downbeat;
  doc.loops = std::move(meta.loops);
  doc.frozen = meta.frozen;
  doc.markers = std::move(meta.markers);
  stamp_marks_change(doc);
  return SideFileApplied{file->bpm, file->beats_per_bar};
}

}  // namespace korvane
