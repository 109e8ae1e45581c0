#include "project/project_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "io/atomic_file.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"
#include "project/legacy_project.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

bool has_audio(const SampleDoc& doc) { return !doc.channels.empty() && !doc.channels[0].empty(); }

// A take file being written: its temporary name, where it goes, and where
// the file it replaces waits until the project file is in place.
struct PendingFile {
  fs::path temp;
  fs::path target;
  fs::path backup;
  bool had_old = false;
  bool placed = false;
};

void remove_all_pending(const std::vector<PendingFile>& files) {
  std::error_code ec;
  for (const PendingFile& f : files) fs::remove(f.temp, ec);
}

// Puts every take file that was replaced back in its place and removes the
// new ones, so that the previous project still finds its audio.
void restore_old_takes(std::vector<PendingFile>& files) {
  std::error_code ec;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->placed && !it->had_old) fs::remove(it->target, ec);
    if (it->had_old) fs::rename(it->backup, it->target, ec);
  }
  remove_all_pending(files);
}

// Moves each take file into place, keeping the file it replaces aside.
std::optional<std::string> place_takes(std::vector<PendingFile>& files) {
  std::error_code ec;
  for (PendingFile& f : files) {
    f.backup = f.target;
    f.backup += ".korvane.old";
    if (fs::exists(fs::symlink_status(f.target, ec))) {
      fs::rename(f.target, f.backup, ec);
      if (ec) return ec.message();
      f.had_old = true;
    }
    fs::rename(f.temp, f.target, ec);
    if (ec) return ec.message();
    f.placed = true;
  }
  return std::nullopt;
}

}  // namespace

std::string project_temp_path(const std::string& path) {
  return fs::path(path).replace_extension("korvane.tmp").string();
}

std::string take_file_text(uint32_t number, uint32_t repeat) {
  std::string name = std::string(kAudioFolderName) + "/Take " + std::to_string(number);
  if (repeat > 1) name += " (" + std::to_string(repeat) + ")";
  return name + ".wav";
}

std::optional<std::string> write_project(const std::string& path, const ProjectSave& save) {
  std::vector<ProjectTake> takes = save.kept_takes;
  takes.push_back(save.current);
  std::stable_sort(takes.begin(), takes.end(),
                   [](const ProjectTake& a, const ProjectTake& b) { return a.number < b.number; });

  const fs::path project(path);
  if (project.empty() || !project.has_filename()) return "There is no folder to save the project in";
  const fs::path folder = project.parent_path();
  std::error_code ec;
  fs::create_directories(folder / std::string(kAudioFolderName), ec);
  if (ec) return "Could not create the project folder: " + ec.message();

  ProjectV2 record;
  record.format = std::string(kProjectFormat);
  record.version = kProjectVersion;
  record.current = save.current.number;
  record.take_count = save.take_counter;
  record.shared_markers = save.shared_markers;
  record.settings = save.settings;

  // Every take is written under a temporary name; nothing replaces an older
  // file until all of them and the project text are on disk.
  std::vector<PendingFile> pending;
  std::map<uint32_t, uint32_t> repeats;
  for (const ProjectTake& take : takes) {
    const SampleDoc empty;
    const SampleDoc& doc = take.doc ? *take.doc : empty;
    TakeEntry entry;
    entry.no = take.number;
    entry.meta = make_doc_meta(doc);
    if (has_audio(doc)) {
      std::string stored = take_file_text(take.number, ++repeats[take.number]);
      PendingFile file;
      file.temp = folder / (stored + ".korvane.tmp");
      file.target = folder / stored;
      bool is_float = doc.depth == SampleDepth::Float32;
      if (auto err = write_wav(file.temp.string(), doc.rate, doc.channels, is_float ? 32 : 16, is_float)) {
        remove_all_pending(pending);
        return "Could not save take " + std::to_string(take.number) + ": " + *err;
      }
      pending.push_back(std::move(file));
      entry.file = std::move(stored);
    }
    record.takes.push_back(std::move(entry));
  }

  AtomicFile out;
  std::optional<std::string> err = out.open(path, project_temp_path(path));
  if (!err) err = out.write(json_pretty_text(project_json(record)));
  if (err) {
    remove_all_pending(pending);
    return err;
  }
  // Nothing of the previous project changes unless all of it is replaced:
  // on any failure the old take files go back to their places.
  err = place_takes(pending);
  if (!err) err = out.commit();
  if (err) {
    restore_old_takes(pending);
    return err;
  }
  for (const PendingFile& f : pending)
    if (f.had_old) fs::remove(f.backup, ec);
  return std::nullopt;
}

Result<std::vector<uint8_t>> read_file_bytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{system_error_text(errno)};
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Error{system_error_text(e)};
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
  }
  ::close(fd);
  return bytes;
}

namespace {

constexpr std::string_view kNotAProject = "This is not a Korvane project file";
constexpr std::string_view kNewerVersion = "This project was made by a newer version of Korvane";

// The take's file inside the project folder. Pieces that would leave the
// folder ("..", an absolute path) are refused.
std::optional<fs::path> take_path_inside(const fs::path& folder, const std::string& file) {
  if (file.empty() || file.front() == '/') return std::nullopt;
  fs::path joined = folder;
  size_t at = 0;
  for (;;) {
    size_t slash = file.find('/', at);
    std::string piece = file.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (piece == "..") return std::nullopt;
    if (!piece.empty()) joined /= piece;
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return joined;
}


Result<LoadedProject> read_json_project(const std::string& path, std::string_view text) {
  std::string error;
  auto record = read_json_text(text, read_project_v2_json, error);
  if (!record) return Error{"The project file is damaged: " + error};
  ProjectV2& p = *record;
  if (p.format != kProjectFormat || p.version >= 3) return Error{std::string(kNewerVersion)};

  fs::path folder = fs::path(path).parent_path();
  LoadedProject out;
  std::optional<SampleDoc> timeline;
  for (TakeEntry& entry : p.takes) {
    SampleDoc doc;
    doc.channels.assign(2, {});
    doc.rate = entry.meta.rate;
    if (entry.file) {
      auto file = take_path_inside(folder, *entry.file);
      if (!file)
        return Error{"Take " + std::to_string(entry.no) + " is missing its audio file (" + *entry.file +
                     "): the path leads outside the project folder"};
      auto bytes = read_file_bytes(file->string());
      if (!bytes)
        return Error{"Take " + std::to_string(entry.no) + " is missing its audio file (" + file->string() +
                     "): " + bytes.error()};
      auto wav = read_wav_bytes(bytes.value());
      if (!wav) return Error{"Could not read " + file->string() + ": " + wav.error()};
      doc.channels = std::move(wav->channels);
      if (wav->rate != 0) doc.rate = wav->rate;
    }
    apply_doc_meta(doc, std::move(entry.meta));
    doc.revision = next_revision();
    if (entry.no == p.current) {
      // A second take with the timeline's number takes its place; the first
      // is kept with the other takes rather than lost.
      if (timeline) out.takes.push_back({entry.no, std::move(*timeline)});
      timeline = std::move(doc);
    } else {
      out.takes.push_back({entry.no, std::move(doc)});
    }
  }
  if (!timeline) return Error{"The project file is damaged: the take on the timeline is missing"};
  out.doc = std::move(*timeline);
  out.settings = p.settings;
  out.shared_markers = std::move(p.shared_markers);
  out.current = p.current;
  out.max_take = std::max(p.take_count, p.current);
  for (const LoadedTake& t : out.takes) out.max_take = std::max(out.max_take, t.no);
  out.current_form = true;
  return out;
}

}  // namespace

Result<LoadedProject> load_project(const std::string& path, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return Error{std::string(kNotAProject)};
  if (bytes[0] == '{')
    return read_json_project(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (is_legacy_project(bytes)) return read_legacy_project(bytes);
  return Error{std::string(kNotAProject)};
}

}  // namespace korvane
