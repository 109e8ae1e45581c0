/*
 * Tells which files in a folder belong to projects, so that a sample, an exported region or a
 * project save can be refused or asked about before it writes over them. Project files are found
 * by extension, and each one's JSON record is read to learn its take files. Files are compared by
 * device and inode, so a link or a hard link counts as the file it reaches. Project files longer
 * than 64 MiB, unreadable ones and those of the older form add no take files. project_stamp
 * records a project file's identity, size and modification time.
 */
#include "project/project_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "project/json_reader.h"
#include "project/project_file.h"
#include "project/utf8_text.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// A project file is a few kilobytes a take; anything far longer is no
// project to look into.
constexpr uint64_t kMostProjectBytes = 64ull << 20;

// Equal for two paths that reach one file, by any spelling or link; the defaulted ordering lets it
// key a std::map.
struct FileId {
  dev_t device;
  ino_t inode;
  auto operator<=>(const FileId&) const = default;
};

// The file a path leads to, links followed; none when nothing is there.
std::optional<FileId> id_of(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Only the file name goes into messages, with bytes that are not UTF-8 replaced.
std::string shown(const fs::path& path) { return utf8_lossy(path.filename().string()); }

bool is_project_extension(const fs::path& file) {
  std::string ext = file.extension().string();
  // Only ASCII letters are lowered, so ".KORV" matches and other bytes stay as they are.
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".korvane" || ext == ".korv";
}

// "A, B and C", the first few of a long list.
std::string listed(const std::vector<std::string>& names) {
  constexpr size_t kShown = 4;
  const size_t n = std::min(names.size(), kShown);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Three names give "A, B and C"; six give "A, B, C, D and 2 more", since with more than four
    // no name is the last one.
    const bool last = i + 1 == n && names.size() <= kShown;
    out += (i == 0 ? "" : last ? " and " : ", ") + names[i];
  }
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

}  // namespace

bool is_project_save_name(std::string_view name) {
  auto has = [&](std::string_view part) { return name.find(part) != std::string_view::npos; };
  // Parts are matched, not whole names, so temporaries with other text around the marker are
  // caught too.
  return name.starts_with(".korvane-") || name == ".korvane.lock" || has(".korvane.tmp") ||
         has(".korvane.journal") || name.ends_with(".korvane.old");
}

std::vector<fs::path> project_files_in(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  // The first error ends the listing with what was found; symlink_status keeps links from counting
  // as regular files.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_project_extension(it->path()) && it->symlink_status(ec).type() == fs::file_type::regular)
      out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<fs::path> take_files_of(const fs::path& project) {
  std::vector<fs::path> out;
  auto bytes = read_file_bytes(project.string(), kMostProjectBytes);
  // An empty file, or one not opening with '{' (the older form), names no take files.
  if (!bytes || bytes->empty() || bytes->front() != '{') return out;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto record = read_json_text(text, read_project_v2_json, error);
  if (!record) return out;
  for (const TakeEntry& take : record->takes)
    if (take.file)
      if (auto file = take_path_inside(project_folder_of(project.string()), *take.file)) out.push_back(*file);
  return out;
}

std::optional<std::string> project_place_problem(const fs::path& target, const std::optional<fs::path>& own) {
  if (is_project_save_name(target.filename().string()))
    return "Korvane keeps this name for a project's own files (its journal, temporary files and lock); choose "
           "another name";
  std::error_code ec;
  // Made absolute so that a bare name still has its real folder; if that fails, the target as
  // given.
  const fs::path whole = fs::absolute(target, ec).lexically_normal();
  const fs::path folder = (ec ? target : whole).parent_path();
  const std::string audio_name(kAudioFolderName);
  auto in_audio_folder = [&](const fs::path& project) {
    return "it would go into the audio folder of the project " + shown(project) +
           ", which holds its takes; choose a place outside it";
  };
  // Refused as soon as the folder is named like an audio folder and its parent holds any project
  // file.
  if (folder.filename() == audio_name)
    if (auto projects = project_files_in(folder.parent_path()); !projects.empty()) return in_audio_folder(projects[0]);

  // The window's project: its audio folder may be a link to a folder of
  // any name, and its takes reached under other names.
  std::vector<fs::path> projects = project_files_in(folder);
  if (own) {
    // Compared by identity, so the own audio folder is found even when it is a link to a folder of
    // another name.
    const auto audio = id_of(own->parent_path() / audio_name);
    if (audio && id_of(folder) == audio) return in_audio_folder(*own);
    projects.insert(projects.begin(), *own);
  }
  const auto here = id_of(target);
  // Nothing is at the target, so nothing can be written over.
  if (!here) return std::nullopt;
  for (const fs::path& project : projects) {
    if (id_of(project) == here) return "it is the project file " + shown(project) + "; choose another name";
    for (const fs::path& take : take_files_of(project))
      if (id_of(take) == here)
        return "it is the audio file of a take of the project " + shown(project) + "; choose another name";
  }
  return std::nullopt;
}

std::vector<FileInTheWay> files_in_the_way(const fs::path& target, const std::vector<std::string>& stored) {
  const fs::path folder = project_folder_of(target.string());
  // Which project of the folder each take file belongs to.
  std::map<FileId, std::string> owners;
  for (const fs::path& project : project_files_in(folder)) {
    // The project being saved is passed over, so that only other projects are named as owners.
    if (project.filename() == target.filename()) continue;
    for (const fs::path& take : take_files_of(project))
      if (auto id = id_of(take)) owners.emplace(*id, shown(project));
  }
  std::vector<FileInTheWay> out;
  for (const std::string& s : stored) {
    const auto file = take_path_inside(folder, s);
    struct stat st;
    // Stored paths outside the folder, paths where nothing is, and paths that are not regular
    // files are skipped.
    if (!file || ::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto owner = owners.find(FileId{st.st_dev, st.st_ino});
    // The owner comes from the first project in name order that names the file; it is empty when
    // no project does.
    out.push_back({shown(*file), owner == owners.end() ? std::string() : owner->second});
  }
  return out;
}

std::string files_in_the_way_question(const std::string& folder, const std::vector<FileInTheWay>& files) {
  std::vector<std::string> names, projects;
  for (const FileInTheWay& f : files) {
    names.push_back(f.file);
    if (!f.project.empty() && std::find(projects.begin(), projects.end(), f.project) == projects.end())
      projects.push_back(f.project);
  }
  if (projects.empty())
    return "Replace the audio files already in \"" + folder + "\"? Its \"" + std::string(kAudioFolderName) +
           "\" holds " + listed(names) + ", which this save would write over.";
  return "Replace the takes of another project? \"" + folder + "\" holds " + listed(projects) +
         ", whose audio files " + listed(names) + " this save would write over.";
}

std::optional<ProjectStamp> project_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
  return ProjectStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                      static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace korvane
