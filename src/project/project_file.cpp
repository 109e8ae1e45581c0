#include "project/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "doc/buffer_ops.h"
#include "doc/sample_rate.h"
#include "io/atomic_file.h"
#include "io/file_faults.h"
#include "io/regular_file.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"
#include "project/legacy_project.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

bool has_audio(const SampleDoc& doc) { return !doc.channels.empty() && !doc.channels[0].empty(); }

// Removes the temporary files of a save that was not made.
void remove_temps(const std::string& project, const std::vector<JournalFile>& written) {
  for (const JournalFile& f : written)
    if (auto temp = journal_temp_path(project, f); temp && !injected_file_fault(FileCall::Remove))
      ::unlink(temp->c_str());
}

// Anything but a regular file where a file is to go (a folder, a FIFO) is
// not replaced; found before the save is committed, it leaves the previous
// project as it was.
std::optional<std::string> refuse_irregular_in_place(const fs::path& target) {
  if (auto problem = target_problem(target.string())) return target.string() + ": " + *problem;
  return std::nullopt;
}

// Keeps the temporary `file` has written for the journal to name.
std::optional<std::string> keep_for_journal(AtomicFile& file, std::string stored, std::vector<JournalFile>& written) {
  Result<std::string> kept = file.keep();
  if (!kept) return kept.error();
  const fs::path temp(kept.value());
  written.push_back({std::move(stored), file_identity(temp), temp.filename().string()});
  return std::nullopt;
}

// Writes every file under its temporary name and commits the journal; the
// files written so far are listed in `written` (the project text last).
std::optional<std::string> write_and_commit(const std::string& path, const ProjectSave& save,
                                            std::vector<JournalFile>& written, ProjectSaveOutcome& out) {
  const fs::path folder = fs::path(path).parent_path();
  // Every temporary carries the project's mark: the only ones cleared
  // through an audio folder that is a link to a folder elsewhere.
  const std::string prefix = marked_temp_prefix(kSaveTempPrefix, path);

  ProjectV2 record;
  record.format = std::string(kProjectFormat);
  record.version = kProjectVersion;
  record.current = save.current.number;
  record.take_count = save.take_counter;
  record.shared_markers = save.shared_markers;
  record.settings = save.settings;

  // A take whose file would be the project file (the audio folder a link
  // back to the project's own folder): one would overwrite the other.
  std::error_code ec;
  const fs::path project_place = fs::weakly_canonical(fs::path(path), ec);
  auto is_project_file = [&](const fs::path& target) {
    std::error_code e;
    return !ec && fs::weakly_canonical(target, e) == project_place && !e;
  };

  for (const auto& [take, file] : takes_to_write(save.kept_takes, save.current)) {
    const SampleDoc empty;
    const SampleDoc& doc = take.doc ? *take.doc : empty;
    TakeEntry entry;
    entry.no = take.number;
    entry.meta = make_doc_meta(doc);
    if (file) {
      const std::string& stored = *file;
      const fs::path target = folder / stored;
      std::optional<std::string> err = refuse_irregular_in_place(target);
      if (!err && is_project_file(target)) err = target.string() + " is the project file itself";
      const bool is_float = doc.depth == SampleDepth::Float32;
      AtomicFile file;
      if (!err)
        err = write_wav_uncommitted(file, target.string(), prefix, doc.rate, doc.channels,
                                    is_float ? 32 : 16, is_float);
      if (!err) err = keep_for_journal(file, stored, written);
      if (err) return "Could not save take " + std::to_string(take.number) + ": " + *err;
      entry.file = stored;
    } else if (!doc.unread_take_file.empty()) {
      entry.file = doc.unread_take_file;
      out.kept_references.push_back(take.number);
    }
    record.takes.push_back(std::move(entry));
  }

  AtomicFile text;
  std::optional<std::string> err = text.open(path, prefix);
  if (!err) err = text.write(json_pretty_text(project_json(record)));
  if (!err) err = keep_for_journal(text, "", written);
  if (err) return err;
  return commit_save_journal(path, written);
}

}  // namespace

std::vector<TakeToWrite> takes_to_write(const std::vector<ProjectTake>& kept, const ProjectTake& current) {
  std::vector<TakeToWrite> out;
  out.reserve(kept.size() + 1);
  for (const ProjectTake& take : kept) out.push_back({take, std::nullopt});
  out.push_back({current, std::nullopt});
  std::stable_sort(out.begin(), out.end(),
                   [](const TakeToWrite& a, const TakeToWrite& b) { return a.take.number < b.take.number; });
  // The files of takes that could not be read are named again, and no take
  // written now takes their files, however the names are spelled: the
  // project would no longer open with two takes naming one file.
  std::set<std::string> kept_files;
  for (const TakeToWrite& t : out)
    if (t.take.doc && !has_audio(*t.take.doc) && !t.take.doc->unread_take_file.empty())
      kept_files.insert(normal_take_path(t.take.doc->unread_take_file));
  std::map<uint32_t, uint32_t> repeats;
  for (TakeToWrite& t : out) {
    if (!t.take.doc || !has_audio(*t.take.doc)) continue;
    std::string stored;
    do stored = take_file_text(t.take.number, ++repeats[t.take.number]);
    while (kept_files.count(stored));
    t.stored = std::move(stored);
  }
  return out;
}

std::string take_file_text(uint32_t number, uint32_t repeat) {
  std::string name = std::string(kAudioFolderName) + "/Take " + std::to_string(number);
  if (repeat > 1) name += " (" + std::to_string(repeat) + ")";
  return name + ".wav";
}

std::optional<std::string> make_project_folder(const std::string& path) {
  const fs::path project(path);
  if (project.empty() || !project.has_filename()) return "There is no folder to save the project in";
  const fs::path audio = project.parent_path() / std::string(kAudioFolderName);
  std::error_code ec;
  // A link the user made to keep the audio elsewhere, leading nowhere now:
  // say so rather than "File exists".
  if (fs::is_symlink(fs::symlink_status(audio, ec)) && !fs::exists(audio, ec)) {
    const fs::path target = fs::read_symlink(audio, ec);
    return "The audio folder " + audio.string() + " is a link to " + target.string() + ", which is not there";
  }
  fs::create_directories(audio, ec);
  if (ec) return "Could not create the project folder: " + ec.message();
  return std::nullopt;
}

ProjectSaveOutcome write_project(const std::string& path, const ProjectSave& save) {
  ProjectSaveOutcome out;
  if (auto err = make_project_folder(path)) {
    out.failed = *err;
    return out;
  }
  auto lock = ProjectFolderLock::take(project_folder_of(path));
  if (!lock) {
    out.failed = lock.error();
    return out;
  }
  return write_project(path, save, lock.value());
}

ProjectSaveOutcome write_project(const std::string& path, const ProjectSave& save, const ProjectFolderLock& lock) {
  ProjectSaveOutcome out;
  const fs::path project(path);
  // Unlocked, another window's save could run into this one and leave a mix.
  if (!lock.not_held_reason().empty()) {
    out.failed = "its folder cannot be locked against another Korvane window saving it at the same time (" +
                 lock.not_held_reason() + ")";
    return out;
  }
  // A save stopped earlier is completed or cleared away first, so that the
  // files of this one are the only temporary ones.
  if (auto err = settle_project_folder(path, lock)) {
    out.failed = *err;
    return out;
  }
  if (auto err = refuse_irregular_in_place(project)) {
    out.failed = *err;
    return out;
  }
  std::vector<JournalFile> written;
  if (auto err = write_and_commit(path, save, written, out)) {
    // Not made: the previous project stands, and this save's files go.
    remove_temps(path, written);
    out.failed = *err;
    out.kept_references.clear();
    return out;
  }
  // Made: from here a stop is completed by the next open or save.
  if (auto left = finish_save(path, written)) out.left_to_tidy = left->text;
  return out;
}

Result<std::vector<uint8_t>> read_file_bytes(const std::string& path, uint64_t limit, const KeepReading& keep) {
  Result<int> opened = open_regular_file(path);
  if (!opened) return Error{opened.error()};
  return read_fd_bytes(opened.value(), limit, keep);
}

Result<std::vector<uint8_t>> read_fd_bytes(int opened, uint64_t limit, const KeepReading& keep) {
  UniqueFd fd(opened);
  std::vector<uint8_t> bytes;
  // Held once, not grown by doubling through twice its size.
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && static_cast<uint64_t>(st.st_size) <= limit)
    bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    if (keep && !keep()) return Error{std::string(kReadGivenUp)};
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{system_error_text(errno)};
    }
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > limit - bytes.size()) return Error{system_error_text(EFBIG)};
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

namespace {

constexpr std::string_view kNotAProject = "This is not a Korvane project file";
constexpr std::string_view kNewerVersion = "This project was made by a newer version of Korvane";

// Opens a take's file one piece at a time below the project folder, and
// only when it is a regular file reached without a link: a link to a
// device, a FIFO or a folder would otherwise be read without end or block
// the window. The one link followed is an audio folder the user made a
// link (audio kept on another disk); the file itself is never a link.
Result<int> open_take_file(const fs::path& folder, const std::string& file) {
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Error{system_error_text(errno)};
  std::vector<std::string> pieces = take_path_pieces(file);
  if (pieces.empty()) return Error{std::string(kNotRegularFile)};
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const bool audio_folder = i == 0 && pieces[0] == kAudioFolderName;
    const int next =
        ::openat(dir.get(), pieces[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (audio_folder ? 0 : O_NOFOLLOW));
    if (next < 0)
      return Error{errno == ELOOP || errno == ENOTDIR ? std::string(kNotRegularFile) : system_error_text(errno)};
    dir.reset(next);
  }
  return open_regular_file_at(dir.get(), pieces.back().c_str(), false);
}

// The file of one take, which already opened: the same file named twice
// (by two spellings, or hard links) would be held twice in memory.
struct FileKey {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FileKey&) const = default;
};

// Reads one take's audio into `doc`; the reason it opens without audio
// otherwise. A file named by an earlier take refuses the whole project.
Result<std::optional<std::string>> read_take_audio(const fs::path& folder, const TakeEntry& entry, SampleDoc& doc,
                                                   std::map<FileKey, uint32_t>& seen, ThreadPool* pool,
                                                   const std::map<std::string, fs::path>* instead,
                                                   const KeepReading& keep) {
  const std::string take = "Take " + std::to_string(entry.no);
  auto file = take_path_inside(folder, *entry.file);
  if (!file)
    return Error{take + " is missing its audio file (" + text_excerpt(*entry.file, 200) +
                 "): the path leads outside the project folder"};
  // The folder is the user's own; of the stored path only a part, should
  // it be long.
  const std::string shown = text_excerpt(file->string(), folder.string().size() + 200);
  const fs::path* written = nullptr;
  if (instead)
    if (auto it = instead->find(normal_take_path(*entry.file)); it != instead->end()) written = &it->second;
  Result<int> opened =
      written ? open_regular_file_at(AT_FDCWD, written->c_str(), false) : open_take_file(folder, *entry.file);
  if (!opened) return std::optional<std::string>(take + " is missing its audio file (" + shown + "): " + opened.error());
  UniqueFd fd(opened.value());
  struct stat st;
  if (::fstat(fd.get(), &st) == 0) {
    auto [at, fresh] = seen.emplace(FileKey{st.st_dev, st.st_ino}, entry.no);
    if (!fresh)
      return Error{"The project file is damaged: takes " + std::to_string(at->second) + " and " +
                   std::to_string(entry.no) + " name the same audio file (" + shown + ")"};
  }
  // Straight into the samples: no copy of the file's bytes is held.
  auto wav = read_wav_fd(fd.release(), pool, {.keep = keep});
  // Given up, the whole project is: no take opens without its audio for it.
  if (!wav && wav.error() == kReadGivenUp) return Error{wav.error()};
  if (!wav) return std::optional<std::string>(take + " could not be read (" + shown + "): " + wav.error());
  // A file without a rate plays at the rate of the take's metadata.
  const uint32_t rate = wav->audio.rate != 0 ? wav->audio.rate : doc.rate;
  if (!sample_rate_in_range(rate))
    return std::optional<std::string>(take + " could not be read (" + shown + "): " + sample_rate_out_of_range_text(rate));
  doc.channels = std::move(wav->audio.channels);
  doc.rate = rate;
  return std::optional<std::string>();
}

Result<LoadedProject> read_json_project(const std::string& path, std::string_view text, ThreadPool* pool,
                                        const std::map<std::string, fs::path>* instead, const KeepReading& keep) {
  std::string error;
  auto record = read_json_text(text, read_project_v2_json, error);
  if (!record) return Error{"The project file is damaged: " + error};
  ProjectV2& p = *record;
  if (p.format != kProjectFormat || p.version >= 3) return Error{std::string(kNewerVersion)};

  const fs::path folder = project_folder_of(path);
  LoadedProject out;
  std::optional<SampleDoc> timeline;
  std::map<FileKey, uint32_t> seen;
  for (TakeEntry& entry : p.takes) {
    SampleDoc doc;
    doc.channels.assign(2, {});
    doc.rate = entry.meta.rate;
    std::optional<std::string> unread;
    if (entry.file) {
      auto read = read_take_audio(folder, entry, doc, seen, pool, instead, keep);
      if (!read) return Error{read.error()};
      unread = std::move(read.value());
      // The take opens without audio, and the rest of the project as usual.
      if (unread) doc.unread_take_file = *entry.file;
    }
    if (!sample_rate_in_range(doc.rate)) {
      // Only a take without audio gets here: it takes the rate of a new
      // document rather than one nothing can play.
      if (!unread) unread = "Take " + std::to_string(entry.no) + " has no usable sample rate: " +
                            sample_rate_out_of_range_text(doc.rate);
      doc.rate = SampleDoc{}.rate;
    }
    if (unread) out.missing.push_back(std::move(*unread));
    apply_doc_meta(doc, std::move(entry.meta));
    // Marks no audio could reach go to the end of the audio read; an unread
    // take keeps its own.
    if (entry.file && !unread) keep_positions_possible(doc);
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
  // Positions at a rate nothing plays cannot be placed: the timeline's own.
  if (out.shared_markers && !sample_rate_in_range(out.shared_markers->rate)) out.shared_markers->rate = out.doc.rate;
  out.current = p.current;
  out.max_take = std::max(p.take_count, p.current);
  for (const LoadedTake& t : out.takes) out.max_take = std::max(out.max_take, t.no);
  out.current_form = true;
  return out;
}

}  // namespace

std::string missing_takes_text(const std::vector<std::string>& missing) {
  if (missing.size() == 1) return missing.front();
  // A few reasons in full; a project of many takes could fill the screen.
  constexpr size_t kShown = 3;
  std::string text = std::to_string(missing.size()) + " takes open without audio: ";
  for (size_t i = 0; i < missing.size() && i < kShown; ++i) text += (i ? "; " : "") + missing[i];
  if (missing.size() > kShown) text += "; and " + std::to_string(missing.size() - kShown) + " more";
  return text;
}

Result<LoadedProject> load_project(const std::string& path, std::span<const uint8_t> bytes, ThreadPool* pool,
                                   const std::map<std::string, fs::path>* instead, const KeepReading& keep) {
  if (bytes.empty()) return Error{std::string(kNotAProject)};
  if (bytes[0] == '{')
    return read_json_project(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                             pool, instead, keep);
  if (is_legacy_project(bytes)) return read_legacy_project(bytes, keep);
  return Error{std::string(kNotAProject)};
}

}  // namespace korvane
