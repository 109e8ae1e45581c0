#include "project/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "io/atomic_file.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"
#include "project/legacy_project.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

bool has_audio(const SampleDoc& doc) { return !doc.channels.empty() && !doc.channels[0].empty(); }

void remove_temps(const fs::path& folder, const std::vector<std::string>& stored) {
  std::error_code ec;
  for (const std::string& s : stored) fs::remove(take_temp_path(folder / s), ec);
}

// A folder where a file is to go makes its rename fail; found before the
// save is committed, it leaves the previous project as it was.
std::optional<std::string> refuse_folder_in_place(const fs::path& target) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(target, ec))) return target.string() + ": " + system_error_text(EISDIR);
  return std::nullopt;
}

}  // namespace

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

  // A save stopped earlier is completed or cleared away first, so that the
  // files of this one are the only temporary ones.
  if (auto err = settle_project_folder(path)) return *err;
  if (auto err = refuse_folder_in_place(project)) return err;

  std::vector<std::string> stored_takes;
  std::map<uint32_t, uint32_t> repeats;
  for (const ProjectTake& take : takes) {
    const SampleDoc empty;
    const SampleDoc& doc = take.doc ? *take.doc : empty;
    TakeEntry entry;
    entry.no = take.number;
    entry.meta = make_doc_meta(doc);
    if (has_audio(doc)) {
      std::string stored = take_file_text(take.number, ++repeats[take.number]);
      const fs::path target = folder / stored;
      std::optional<std::string> err = refuse_folder_in_place(target);
      const bool is_float = doc.depth == SampleDepth::Float32;
      if (!err) err = write_wav(take_temp_path(target).string(), doc.rate, doc.channels, is_float ? 32 : 16, is_float);
      if (err) {
        remove_temps(folder, stored_takes);
        return "Could not save take " + std::to_string(take.number) + ": " + *err;
      }
      save_step_done();
      stored_takes.push_back(stored);
      entry.file = std::move(stored);
    }
    record.takes.push_back(std::move(entry));
  }

  std::optional<std::string> err = write_file_atomically(project_temp_path(path), json_pretty_text(project_json(record)));
  if (!err) {
    save_step_done();
    err = commit_save_journal(path, stored_takes);
  }
  if (err) {
    remove_temps(folder, stored_takes);
    std::error_code ec;
    fs::remove(project_temp_path(path), ec);
    return err;
  }
  // Made: from here a stop is completed by the next open or save.
  return finish_save(path, stored_takes);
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

// A descriptor closed when it goes out of use.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(-1); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

constexpr std::string_view kNotRegular = "Not a regular file";

// Opens a take's file one piece at a time below the project folder, never
// through a symbolic link, and only when it is a regular file: a link to a
// device, a FIFO or a folder would otherwise be read without end or block
// the window. Non-blocking, so that opening a FIFO returns at once.
Result<int> open_take_file(const fs::path& folder, const std::string& file) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Error{system_error_text(errno)};
  std::vector<std::string> pieces = take_path_pieces(file);
  if (pieces.empty()) return Error{std::string(kNotRegular)};
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const int next = ::openat(dir.get(), pieces[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return Error{errno == ELOOP || errno == ENOTDIR ? std::string(kNotRegular) : system_error_text(errno)};
    dir.reset(next);
  }
  Fd fd(::openat(dir.get(), pieces.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return Error{errno == ELOOP ? std::string(kNotRegular) : system_error_text(errno)};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Error{system_error_text(errno)};
  if (!S_ISREG(st.st_mode)) return Error{std::string(kNotRegular)};
  // Reads of a regular file never block; the reader expects blocking reads.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd.release();
}

Result<LoadedProject> read_json_project(const std::string& path, std::string_view text, ThreadPool* pool) {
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
      Result<int> fd = open_take_file(folder, *entry.file);
      const std::string missing =
          "Take " + std::to_string(entry.no) + " is missing its audio file (" + file->string() + "): ";
      if (!fd && fd.error() == kNotRegular) {
        // Not audio that can be read: the take opens without it, and the
        // rest of the project opens as usual.
        out.missing.push_back(missing + fd.error());
      } else if (!fd) {
        return Error{missing + fd.error()};
      } else {
        // Straight into the samples: no copy of the file's bytes is held.
        auto wav = read_wav_fd(fd.value(), pool);
        if (!wav) return Error{"Could not read " + file->string() + ": " + wav.error()};
        doc.channels = std::move(wav->audio.channels);
        if (wav->audio.rate != 0) doc.rate = wav->audio.rate;
      }
    }
    apply_doc_meta(doc, std::move(entry.meta));
    stamp_audio_change(doc);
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

Result<LoadedProject> load_project(const std::string& path, std::span<const uint8_t> bytes, ThreadPool* pool) {
  if (bytes.empty()) return Error{std::string(kNotAProject)};
  if (bytes[0] == '{')
    return read_json_project(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             pool);
  if (is_legacy_project(bytes)) return read_legacy_project(bytes);
  return Error{std::string(kNotAProject)};
}

}  // namespace korvane
