#include "project/save_journal.h"

#include <atomic>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "io/atomic_file.h"
#include "project/project_file.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::atomic<SaveStepHook> g_step_hook{nullptr};

constexpr std::string_view kTempMark = ".korvane.tmp";
constexpr std::string_view kOldMark = ".korvane.old";  // take files set aside by earlier versions

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Takes written by this program under a name of their own: a whole take file
// waiting for its rename, the piece of one still being written, and a file
// an earlier version set aside while saving.
bool is_leftover_take(std::string_view name) {
  return name.find(kTempMark) != std::string_view::npos || ends_with(name, kOldMark);
}

std::optional<std::vector<std::string>> read_journal(const std::string& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::nullopt;
  std::vector<std::string> takes;
  std::string line;
  for (uint8_t b : bytes.value()) {
    if (b != '\n') {
      line.push_back(static_cast<char>(b));
      continue;
    }
    if (!line.empty()) takes.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) takes.push_back(std::move(line));
  return takes;
}

void remove_leftovers(const std::string& project) {
  std::error_code ec;
  const fs::path folder = fs::path(project).parent_path();
  fs::remove(project_temp_path(project), ec);
  // The project text and journal whose own write stopped before its rename.
  const std::string pieces[] = {fs::path(project_temp_path(project)).filename().string() + ".tmp-",
                                fs::path(project_journal_path(project)).filename().string() + ".tmp-"};
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    for (const std::string& piece : pieces)
      if (name.rfind(piece, 0) == 0 && e.is_regular_file(ec)) fs::remove(e.path(), ec);
  }
  for (const auto& e : fs::directory_iterator(folder / std::string(kAudioFolderName), ec)) {
    if (is_leftover_take(e.path().filename().string()) && e.is_regular_file(ec)) fs::remove(e.path(), ec);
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

std::optional<fs::path> take_path_inside(const fs::path& folder, const std::string& file) {
  if (file.empty() || file.front() == '/') return std::nullopt;
  fs::path joined = folder;
  for (const std::string& piece : take_path_pieces(file)) {
    if (piece == "..") return std::nullopt;
    joined /= piece;
  }
  return joined;
}

std::optional<std::string> commit_save_journal(const std::string& project, const std::vector<std::string>& takes) {
  std::string text;
  for (const std::string& t : takes) text += t + "\n";
  // Written and flushed whole under its own temporary name, so a journal is
  // either complete or absent.
  if (auto err = write_file_atomically(project_journal_path(project), text)) return err;
  save_step_done();
  return std::nullopt;
}

std::optional<std::string> finish_save(const std::string& project, const std::vector<std::string>& takes) {
  const fs::path folder = fs::path(project).parent_path();
  std::error_code ec;
  for (const std::string& stored : takes) {
    auto target = take_path_inside(folder, stored);
    if (!target) continue;  // never written by us
    const fs::path temp = take_temp_path(*target);
    // Gone already when an earlier attempt renamed it.
    if (!fs::exists(fs::symlink_status(temp, ec))) continue;
    fs::rename(temp, *target, ec);
    if (ec) return ec.message();
    save_step_done();
  }
  sync_directory((folder / std::string(kAudioFolderName)).string());
  const std::string temp = project_temp_path(project);
  if (fs::exists(fs::symlink_status(temp, ec))) {
    fs::rename(temp, project, ec);
    if (ec) return ec.message();
    save_step_done();
  }
  sync_directory(folder.string());
  fs::remove(project_journal_path(project), ec);
  if (ec) return ec.message();
  sync_directory(folder.string());
  save_step_done();
  return std::nullopt;
}

std::optional<std::string> settle_project_folder(const std::string& project) {
  const std::string journal = project_journal_path(project);
  std::error_code ec;
  if (fs::is_regular_file(journal, ec)) {
    auto takes = read_journal(journal);
    if (!takes) return "The journal of an earlier save cannot be read";
    if (auto err = finish_save(project, *takes)) return "An earlier save could not be completed: " + *err;
  }
  remove_leftovers(project);
  return std::nullopt;
}

void set_save_step_hook(SaveStepHook hook) { g_step_hook.store(hook); }

void save_step_done() {
  if (SaveStepHook hook = g_step_hook.load()) hook();
}

}  // namespace korvane
