#include "project/side_file.h"

#include <functional>
#include <system_error>
#include <vector>

#include "doc/buffer_ops.h"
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

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `ext` (lower case) in every mix of letter case: all lower first, then all
// upper, then the mixes.
std::vector<std::string> case_mixes(std::string_view ext) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < ext.size(); ++i)
    if (is_ascii_letter(ext[i])) letters.push_back(i);
  std::vector<std::string> out;
  const size_t count = size_t{1} << letters.size();
  for (size_t n = 0; n < count; ++n) {
    // 0 is all lower, 1 all upper, then the rest in turn.
    const size_t mask = n == 0 ? 0 : n == 1 ? count - 1 : n - 1;
    std::string mix(ext);
    for (size_t b = 0; b < letters.size(); ++b)
      if (mask & (size_t{1} << b)) mix[letters[b]] = static_cast<char>(mix[letters[b]] - 'a' + 'A');
    out.push_back(std::move(mix));
  }
  return out;
}

bool all_upper(const std::string& s) {
  bool any = false;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') return false;
    any = any || (c >= 'A' && c <= 'Z');
  }
  return any;
}

// The first of `path` with one of `exts` (lower case, in order of choice) in
// any letter case that `found` accepts: lower case first, or upper case
// first for a name whose own extension is upper case, so that "LOOP.WAV"
// goes with "LOOP.KOR" where "LOOP.kor" stands beside it too.
std::optional<fs::path> with_extension_in_any_case(const fs::path& path, std::initializer_list<std::string_view> exts,
                                                   bool upper_first, const std::function<bool(const fs::path&)>& found) {
  for (const std::string_view ext : exts) {
    std::vector<std::string> mixes = case_mixes(ext);
    if (upper_first && mixes.size() > 1) std::swap(mixes[0], mixes[1]);
    for (const std::string& mix : mixes) {
      const fs::path candidate = fs::path(path).replace_extension(mix);
      if (found(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

// Files made on systems that ignore letter case come as "LOOP.WAV" and
// "LOOP.KOR" or any mix; a sample and its side file pair up by the same rule
// whichever of the two is opened, and a save writes over the side file that
// is there rather than leaving a second one beside it.
fs::path side_file_path(const fs::path& audio_path) {
  const bool upper = all_upper(audio_path.extension().string());
  if (auto there = with_extension_in_any_case(audio_path, {"kor"}, upper, regular_file)) return *there;
  return fs::path(audio_path).replace_extension("kor");
}

std::optional<fs::path> side_file_audio(const fs::path& side_path) {
  const bool upper = all_upper(side_path.extension().string());
  for (const bool any : {false, true}) {
    auto found = [any](const fs::path& p) {
      std::error_code ec;
      return any ? fs::exists(fs::symlink_status(p, ec)) : fs::is_regular_file(p, ec);
    };
    if (auto audio = with_extension_in_any_case(side_path, {"wav", "wave"}, upper, found)) return audio;
  }
  return std::nullopt;
}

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
  if (!bytes) return SideFileLeftOut{"Could not read " + name + ": " + bytes.error(), path};
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Editors on some systems put a byte-order mark before the text; it is
  // no part of the record.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string error;
  auto file = read_json_text(text, read_sample_file_json, error);
  if (!file) return SideFileLeftOut{name + " is damaged, so its markers and settings were left out", path};
  if (file->format != kSampleFileFormat || file->version >= 2)
    return SideFileLeftOut{name + " was made by a newer version of Korvane, so its markers and settings were left out",
                           path};
  if (file->len != doc.length() || file->rate != doc.rate)
    return SideFileLeftOut{name +
                           " does not match this audio any more (it was changed outside Korvane), so its markers "
                           "and settings were left out",
                           path};
  DocMeta& meta = file->meta;
  doc.comments = std::move(meta.comments);
  doc.tempo = meta.tempo;
  doc.beats = meta.beats;
  doc.tempo_synced = meta.tempo_synced;
  doc.downbeat = meta.downbeat;
  doc.loops = std::move(meta.loops);
  doc.frozen = meta.frozen;
  doc.markers = std::move(meta.markers);
  // The record gives the audio's length: nothing of it lies past that.
  keep_positions_within(doc, file->len);
  stamp_marks_change(doc);
  return SideFileApplied{file->bpm, file->beats_per_bar, path};
}

}  // namespace korvane
