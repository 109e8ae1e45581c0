#include "project/save_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <set>
#include <string_view>
#include <thread>

#include "io/atomic_file.h"
#include "io/file_faults.h"
#include "project/project_file.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempMark = ".korvane.tmp";
constexpr std::string_view kOldMark = ".korvane.old";  // take files set aside by earlier versions
// Where the file system locks only files that are open for writing.
constexpr const char* kLockFileName = ".korvane.lock";
// A journal names one line a take; anything far longer is no journal of ours.
constexpr uint64_t kMaxJournalBytes = 4 << 20;

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Takes written by this program under a name of their own: a whole take file
// waiting for its rename, the piece of one still being written, and a file
// an earlier version set aside while saving.
bool is_leftover_take(std::string_view name) {
  return name.find(kTempMark) != std::string_view::npos || ends_with(name, kOldMark);
}

// The take files a save writes: "Audio Files/Take 3.wav" and
// "Audio Files/Take 3 (2).wav". A journal naming anything else was not
// written by a save, and nothing is renamed for it.
bool is_written_take(const std::string& stored) {
  const std::vector<std::string> pieces = take_path_pieces(stored);
  return pieces.size() == 2 && pieces[0] == kAudioFolderName && pieces[1].starts_with("Take ") &&
         ends_with(pieces[1], ".wav");
}

// A name a save gives its temporary files.
bool is_save_temp_name(std::string_view name) {
  return name.starts_with(kSaveTempPrefix) && name.find('/') == std::string_view::npos;
}

// Journal lines: "{identity}\t{temporary's name}\t{stored path}", the
// project text with an empty path; earlier versions wrote
// "{identity}\t{stored path}", and before that the stored paths of the
// takes alone.
std::string journal_text(const std::vector<JournalFile>& files) {
  std::string text;
  for (const JournalFile& f : files) {
    if (f.identity) text += std::to_string(*f.identity) + "\t";
    if (f.identity && !f.temp.empty()) text += f.temp + "\t";
    text += f.stored + "\n";
  }
  return text;
}

std::optional<JournalFile> journal_line(std::string_view line) {
  JournalFile f;
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    if (line.empty()) return std::nullopt;
    f.stored = std::string(line);
    return f;
  }
  uint64_t identity = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + tab, identity);
  if (ec != std::errc() || end != line.data() + tab) return std::nullopt;
  f.identity = identity;
  std::string_view rest = line.substr(tab + 1);
  // A stored path a save writes holds no tab: a second one follows the
  // temporary's name.
  if (const size_t second = rest.find('\t'); second != std::string_view::npos) {
    f.temp = std::string(rest.substr(0, second));
    rest = rest.substr(second + 1);
  }
  f.stored = std::string(rest);
  return f;
}

Result<std::vector<JournalFile>> read_journal_fd(int fd) {
  auto bytes = read_fd_bytes(fd, kMaxJournalBytes);
  if (!bytes) return Error{bytes.error()};
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::vector<JournalFile> files;
  bool has_project = false;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    if (auto f = journal_line(text.substr(at, nl - at))) {
      has_project |= f->stored.empty();
      files.push_back(std::move(*f));
    }
    at = nl + 1;
  }
  // Earlier versions left the project text out: it was renamed when there.
  if (!has_project) files.push_back({});
  return files;
}

// The failures of a folder that cannot be written, read-only or not ours.
bool is_unwritable(int err) { return err == EROFS || err == EACCES || err == EPERM; }

void pause_before_retry(int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 1 ? 10 : 100)); }

// Moves one file of a committed save into place. None when it is there;
// otherwise what is left, for the user.
std::optional<SaveLeft> rename_into_place(const fs::path& temp, const fs::path& target, const std::string& shown,
                                          const std::optional<uint64_t>& identity) {
  struct stat st;
  if (::lstat(temp.c_str(), &st) == 0) {
    int err = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) pause_before_retry(attempt);
      if (!injected_file_fault(FileCall::Rename) && ::rename(temp.c_str(), target.c_str()) == 0) return std::nullopt;
      err = errno;
      if (err == ENOENT) break;
    }
    return SaveLeft{shown + " is still named " + temp.filename().string() + " (" + system_error_text(err) + ")", false,
                    is_unwritable(err)};
  }
  if (errno != ENOENT) return SaveLeft{shown + " could not be checked (" + system_error_text(errno) + ")"};
  // Gone: renamed by an earlier attempt, when the file in place is the one
  // this save wrote. Journals of earlier versions cannot tell.
  if (!identity) return std::nullopt;
  if (::lstat(target.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_ino) == *identity) return std::nullopt;
  return SaveLeft{"the new " + shown + " is missing", true};
}

std::optional<SaveLeft> remove_journal(const std::string& journal) {
  int err = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) pause_before_retry(attempt);
    if (!injected_file_fault(FileCall::Remove) && ::unlink(journal.c_str()) == 0) return std::nullopt;
    err = errno;
    if (err == ENOENT) return std::nullopt;
  }
  return SaveLeft{"the journal " + fs::path(journal).filename().string() + " is still there (" +
                      system_error_text(err) + ")",
                  false, is_unwritable(err)};
}

// The names in the open folder `dir`, read through a description of its
// own: a duplicate would share, and leave at the end, the folder's position.
std::vector<std::string> names_in(int dir) {
  std::vector<std::string> names;
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  // Closed however the listing ends: a name that cannot be kept for lack of
  // memory ends it with an exception.
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(listing), ::closedir);
  if (!d) {
    ::close(listing);
    return names;
  }
  while (const dirent* e = ::readdir(d.get())) names.emplace_back(e->d_name);
  return names;
}

// Removes the regular files of the open folder `dir` whose names `match`
// takes; links, folders and everything else stay.
template <class Match>
void remove_files_in(int dir, Match&& match) {
  for (const std::string& name : names_in(dir)) {
    struct stat st;
    if (match(std::string_view(name)) && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && !injected_file_fault(FileCall::Remove))
      ::unlinkat(dir, name.c_str(), 0);
  }
}

// The temporaries that journals in the open folder `dir` name: another
// project of the folder may have a save to complete with them.
std::set<std::string> temps_of_journals(int dir) {
  std::set<std::string> named;
  for (const std::string& name : names_in(dir)) {
    if (!ends_with(name, ".korvane.journal")) continue;
    Result<int> opened = open_regular_file_at(dir, name.c_str(), false);
    if (!opened) continue;
    auto files = read_journal_fd(opened.value());
    if (!files) continue;
    for (const JournalFile& f : files.value())
      if (!f.temp.empty()) named.insert(f.temp);
  }
  return named;
}

// The leftovers of stopped saves: regular files under the names saves give
// their temporaries, in the project folder and its audio folder, except
// those a journal still needs. The audio folder may be a link the user
// made (audio kept on another disk, maybe another project's folder or
// nobody's): there only the temporaries marked as this project's, in their
// whole form and made by a process no longer running, are cleared (as a
// sample save clears its own), never a file by a name pattern alone; no
// other link is followed.
void remove_leftovers(const std::string& project) {
  UniqueFd folder(::open(project_folder_of(project).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return;
  const std::set<std::string> needed = temps_of_journals(folder.get());
  const std::string temp = fs::path(project_temp_path(project)).filename().string();
  const std::string journal = fs::path(project_journal_path(project)).filename().string();
  auto ours = [&](std::string_view name) { return is_save_temp_name(name) && !needed.count(std::string(name)); };
  // The project text and journal whose own write stopped before its rename
  // (the names of earlier versions too).
  remove_files_in(folder.get(), [&](std::string_view name) {
    return ours(name) || name == temp || name.starts_with(temp + ".tmp-") || name.starts_with(journal + ".tmp-");
  });
  const std::string audio_name(kAudioFolderName);
  struct stat st;
  const bool linked = ::fstatat(folder.get(), audio_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  const std::string own = marked_temp_prefix(kSaveTempPrefix, project);
  UniqueFd audio(::openat(folder.get(), audio_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (audio.get() < 0) return;
  if (linked)
    remove_files_in(audio.get(), [&](std::string_view name) { return is_dead_temp(name, own) && ours(name); });
  else
    remove_files_in(audio.get(), [&](std::string_view name) { return ours(name) || is_leftover_take(name); });
}

// Takes an advisory lock on `fd` without waiting: 1 taken, 0 held by
// another, -1 when this file cannot be locked so (errno says why).
int try_flock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? 0 : -1;
  }
}

// The same with a POSIX lock of the whole file, owned by the open file as
// flock's is: the lock network file systems offer where flock is refused.
int try_posix_lock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
  }
}

}  // namespace

std::string project_temp_path(const std::string& project) {
  return fs::path(project).replace_extension("korvane.tmp").string();
}

fs::path take_temp_path(const fs::path& target) {
  fs::path p = target;
  p += std::string(kTempMark);
  return p;
}

std::string project_journal_path(const std::string& project) {
  return fs::path(project).replace_extension("korvane.journal").string();
}

fs::path project_folder_of(const std::string& project) {
  fs::path folder = fs::path(project).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::vector<std::string> take_path_pieces(const std::string& file) {
  std::vector<std::string> pieces;
  size_t at = 0;
  for (;;) {
    size_t slash = file.find('/', at);
    std::string piece = file.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return pieces;
}

std::string normal_take_path(const std::string& file) {
  std::string normal;
  for (const std::string& piece : take_path_pieces(file)) {
    if (piece == ".") continue;
    normal += (normal.empty() ? "" : "/") + piece;
  }
  return normal;
}

std::optional<fs::path> take_path_inside(const fs::path& folder, const std::string& file) {
  if (file.empty() || file.front() == '/') return std::nullopt;
  fs::path joined = folder;
  for (const std::string& piece : take_path_pieces(file)) {
    if (piece == "..") return std::nullopt;
    joined /= piece;
  }
  return joined;
}

std::optional<ProjectFolderLock> ProjectFolderLock::try_take(const fs::path& folder) {
  ProjectFolderLock lock;
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return lock;  // the open or save reports the folder itself
  int got = try_flock(dir.get());
  if (got == 1) lock.fd_ = std::move(dir);
  if (got >= 0) return got == 1 ? std::optional(std::move(lock)) : std::nullopt;
  // Locks refused on the folder: a lock file marks it instead.
  UniqueFd file(::openat(dir.get(), kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  struct stat st;
  if (file.get() < 0) {
    lock.refused_ = system_error_text(errno);
    return lock;
  }
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    lock.refused_ = std::string(kNotRegularFile);
    return lock;
  }
  got = try_flock(file.get());
  if (got < 0) got = try_posix_lock(file.get());
  if (got == 0) return std::nullopt;
  if (got < 0)
    lock.refused_ = system_error_text(errno);
  else
    lock.fd_ = std::move(file);
  return lock;
}

Result<ProjectFolderLock> ProjectFolderLock::take(const fs::path& folder, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto lock = try_take(folder)) return std::move(*lock);
    if (std::chrono::steady_clock::now() >= until) return Error{std::string(kFolderBusyText)};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<uint64_t> file_identity(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_ino);
}

std::optional<fs::path> journal_temp_path(const std::string& project, const JournalFile& f) {
  if (!f.temp.empty() && !is_save_temp_name(f.temp)) return std::nullopt;
  if (f.stored.empty())
    return f.temp.empty() ? fs::path(project_temp_path(project)) : project_folder_of(project) / f.temp;
  auto target = take_path_inside(project_folder_of(project), f.stored);
  if (!target || !is_written_take(f.stored)) return std::nullopt;
  return f.temp.empty() ? take_temp_path(*target) : target->parent_path() / f.temp;
}

std::optional<std::string> commit_save_journal(const std::string& project, const std::vector<JournalFile>& files) {
  // Written and flushed whole under its own temporary name, so a journal is
  // either complete or absent.
  return write_file_atomically(project_journal_path(project), journal_text(files),
                               marked_temp_prefix(kSaveTempPrefix, project));
}

std::optional<SaveLeft> finish_save(const std::string& project, const std::vector<JournalFile>& files) {
  const fs::path folder = project_folder_of(project);
  std::optional<SaveLeft> left;
  auto note = [&left](std::optional<SaveLeft> problem) {
    if (!problem) return;
    const bool first = !left;
    if (first) left.emplace();
    left->text += (left->text.empty() ? "" : "; ") + problem->text;
    left->lost |= problem->lost;
    left->unwritable = (first || left->unwritable) && problem->unwritable;
  };
  // The takes first: a project text in place names only takes in place.
  const JournalFile* text = nullptr;
  for (const JournalFile& f : files) {
    if (f.stored.empty()) {
      text = &f;
      continue;
    }
    auto temp = journal_temp_path(project, f);
    if (!temp) continue;  // never written by a save
    note(rename_into_place(*temp, *take_path_inside(folder, f.stored), f.stored, f.identity));
  }
  sync_directory((folder / std::string(kAudioFolderName)).string());
  if (text)
    if (auto temp = journal_temp_path(project, *text))
      note(rename_into_place(*temp, project, fs::path(project).filename().string(), text->identity));
  sync_directory(folder.string());
  if (!left) {
    note(remove_journal(project_journal_path(project)));
    sync_directory(folder.string());
  }
  return left;
}

std::optional<Unsettled> settle_project_folder_to_read(const std::string& project, const ProjectFolderLock& lock) {
  const std::string journal = project_journal_path(project);
  struct stat st;
  if (::stat(journal.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    Result<int> opened = open_regular_file(journal);
    auto files = opened ? read_journal_fd(opened.value()) : Result<std::vector<JournalFile>>(Error{opened.error()});
    if (!files)
      return Unsettled{"The journal of an earlier save, " + journal + ", cannot be read: " + files.error(),
                       std::nullopt};
    if (auto left = finish_save(project, files.value())) {
      Unsettled out{"An earlier save could not be completed: " + left->text, std::nullopt};
      if (left->lost)
        out.text += ". Remove " + fs::path(journal).filename().string() + " to open the project as it is on disk";
      if (left->unwritable && !left->lost) {
        // Whatever is not under its temporary name any more is in place.
        out.journal_files.emplace();
        for (const JournalFile& f : files.value()) {
          auto temp = journal_temp_path(project, f);
          if (temp && ::lstat(temp->c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (*out.journal_files)[normal_take_path(f.stored)] = *temp;
        }
      }
      return out;
    }
  }
  if (lock.held()) remove_leftovers(project);
  return std::nullopt;
}

std::optional<std::string> settle_project_folder(const std::string& project, const ProjectFolderLock& lock) {
  if (auto unsettled = settle_project_folder_to_read(project, lock)) return std::move(unsettled->text);
  return std::nullopt;
}

}  // namespace korvane
