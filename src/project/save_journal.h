#pragma once
// A project save changes several files, the takes and the project text, and
// must land as a whole. Every file is first written under its temporary name
// beside its place; then a journal naming the files is written, which is the
// instant the save counts as made; only then are the files renamed into
// place and the journal removed. A save stopped before the journal leaves the
// previous project untouched and some temporary files, which the next open or
// save removes; a save stopped after it is completed by the next open or
// save. Either way the folder opens as one project, never a mix.
//
// Two windows may hold projects of one folder. Each open and save holds the
// folder's lock while it settles, reads or writes it, so one window never
// clears away, or reads half of, a save another is making.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "io/regular_file.h"
#include "io/result.h"

namespace korvane {

// The journal's name: the project's extension replaced by "korvane.journal".
// A save writes its files under short names of its own (kSaveTempPrefix);
// earlier versions wrote the project text under its extension replaced by
// "korvane.tmp" and a take file under its name with ".korvane.tmp" added,
// which a journal of theirs still means.
std::string project_journal_path(const std::string& project);
std::string project_temp_path(const std::string& project);
std::filesystem::path take_temp_path(const std::filesystem::path& target);

// The non-empty pieces of a stored take path between its slashes.
std::vector<std::string> take_path_pieces(const std::string& file);

// The file a stored take path leads to, spelled as a save spells it:
// "./Audio Files//Take 3.wav/" -> "Audio Files/Take 3.wav".
std::string normal_take_path(const std::string& file);

// A stored take path ("Audio Files/Take 3.wav") inside the project folder;
// none when a piece of it ("..", a leading "/") would leave the folder.
std::optional<std::filesystem::path> take_path_inside(const std::filesystem::path& folder, const std::string& file);

// The folder of a project file ("." for a bare name).
std::filesystem::path project_folder_of(const std::string& project);

// The lock of a project folder, held while it lives. It is an advisory lock
// on the folder itself; where the file system refuses that, on a lock file
// in it (flock, then a POSIX lock, as network file systems offer). A folder
// that can be locked by neither way (read-only, say) is not locked: it still
// opens, but no leftovers are cleared from it and no save is made in it.
class ProjectFolderLock {
 public:
  // One attempt without waiting; none while another window holds the folder.
  static std::optional<ProjectFolderLock> try_take(const std::filesystem::path& folder);
  // Waits up to `wait` while another window holds the folder; the text for
  // the user when it still does.
  static Result<ProjectFolderLock> take(const std::filesystem::path& folder,
                                        std::chrono::milliseconds wait = std::chrono::seconds(20));
  bool held() const { return fd_.get() >= 0; }
  // Why a folder that opened could not be locked: the system's text; empty
  // when held, or when the folder itself could not be opened (the open or
  // save reports that).
  const std::string& not_held_reason() const { return refused_; }

 private:
  UniqueFd fd_;
  std::string refused_;
};

// The text for a folder no lock can be taken in, "Another Korvane ..." when
// another window holds it.
inline constexpr std::string_view kFolderBusyText =
    "Another Korvane window is opening or saving this project; try again when it has finished";

// One file of a save: its stored path ("" for the project text), the
// identity of the temporary file that is to take its place and that file's
// name in the folder of its place.
struct JournalFile {
  std::string stored;
  std::optional<uint64_t> identity;  // none in journals of earlier versions
  std::string temp;                  // empty in journals of earlier versions
};

// The temporary file of `f` of a save of `project`; none when the journal
// names a place or a temporary no save writes.
std::optional<std::filesystem::path> journal_temp_path(const std::string& project, const JournalFile& f);

// The identity of a file just written, as finishing a save checks it.
std::optional<uint64_t> file_identity(const std::filesystem::path& path);

// Writes the journal. After it returns without an error the save is made,
// whatever stops it afterwards.
std::optional<std::string> commit_save_journal(const std::string& project, const std::vector<JournalFile>& files);

// What a committed save could not put in place, naming each file.
struct SaveLeft {
  std::string text;
  // A temporary file is gone while the file in its place is not the one
  // the save wrote: the save cannot be completed any more.
  bool lost = false;
  // Every step failed only because the folder cannot be written.
  bool unwritable = false;
};

// Renames the temporary files into place, each tried a few times, and
// removes the journal: the last steps of a save, and of one completed
// later. None when everything is in place; otherwise what is left (the
// journal stays, so the next open or save completes it).
std::optional<SaveLeft> finish_save(const std::string& project, const std::vector<JournalFile>& files);

// Completes a save of the project that was stopped after its journal, then,
// when the folder is locked, removes the temporary files that stopped saves
// left beside the project and in its audio folder. Never follows a link and
// never removes anything outside the project folder. Done, under the
// folder's lock, before every open and save of a project.
std::optional<std::string> settle_project_folder(const std::string& project, const ProjectFolderLock& lock);

// The same for an open, which can read a save that a folder that cannot be
// written (read-only) keeps from being completed: none when the folder is
// settled; otherwise the text, and for such a save the files to read in
// place of those the project names, as the journal says (by their stored
// path as a save spells it, "" for the project text).
struct Unsettled {
  std::string text;
  std::optional<std::map<std::string, std::filesystem::path>> journal_files;
};
std::optional<Unsettled> settle_project_folder_to_read(const std::string& project, const ProjectFolderLock& lock);

}  // namespace korvane
